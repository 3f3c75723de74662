/*
 * Each frame Update asks the cached Health for its count of value changes and answers each one
 * with the blood effect, the health bar and a hurt sound. At zero or below it adds the loss
 * message and a death sound, then isDeadHandled keeps Update idle until OnDeactivate clears it.
 */
#include "game/PlayerHurtHandler.h"

#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/data/Registration.h"
#include "framework/MessageSystem.h"
#include "framework/messages/LevelFlowMessages.h"
#include "framework/Health.h"
#include "game/HudDisplays.h"

using namespace engine;

void PlayerHurtHandler::OnAttach() {
    if (!gameObject().GetComponent<Health>()) gameObject().AddComponent<Health>();
}

void PlayerHurtHandler::OnCreate() { health_ = gameObject().GetComponent<Health>(); }

void PlayerHurtHandler::Update() {
    if (isDeadHandled) return;
    Health* h = health_.Get();
    if (!h) return;
    int n = h->OnValueChangedEventCounter();
    if (n <= 0) return;
    int v = h->value();
    // The casts keep the fraction: 30 of 100 gives 0.3, where whole-number division would give 0.
    float r = static_cast<float>(v) / static_cast<float>(h->max);
    // Two changes in one frame both report the same final ratio, since the value is read once
    // before the loop.
    for (int i = 0; i < n; ++i) {
        playerIsHurtData_.healthPercentageLeft = r;
        if (BloodHitHudFx* fx = BloodHitHudFx::Get()) fx->Handle(playerIsHurtData_);
        if (UpdateHealthBarHUD* bar = UpdateHealthBarHUD::Get()) bar->Handle(playerIsHurtData_);
        if (v <= 0) {
            Quorvel::MessageSystem<GameLoseData>::SendMessage();
            Log::Info("Player was killed by zombie!");
        }
        Audio::Play("hurt", 1);
        if (v <= 0) {
            isDeadHandled = true;
            Audio::Play("die", 1);
            // Without this, three changes in a lethal frame would send the loss three times.
            break;
        }
    }
}

SHAMBLE_COMPONENT(PlayerHurtHandler) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGamePlayerHurtHandlerTypes(engine::TypeRegistry& types) {
    types.Register<PlayerHurtHandler>();
}
// registered types (convert_registration.py): end
