#include "combat/DirectDamageHandler.h"

#include "engine/core/Engine.h"
#include "engine/core/StartupHooks.h"
#include "engine/data/Registration.h"
#include "framework/messages/CombatMessages.h"
#include "framework/Health.h"
#include <algorithm>
#include <climits>
#include <cmath>

using namespace engine;

int TruncateDamage(float damage) {
    // Cut toward zero; NaN and values beyond int range would be undefined.
    if (!std::isfinite(damage)) return 0;
    if (damage >= 2147483647.0f) return 2147483647;
    if (damage <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(damage);
}

void DirectDamageHandler::OnAttach() {
    if (!gameObject().GetComponent<Health>()) gameObject().AddComponent<Health>();
}

void DirectDamageHandlerExtension::Handle(DirectDamageHandler& handler, const DirectDamageData& data) {
    Health* health = handler.gameObject().GetComponent<Health>();
    if (!health) return;  // only if someone removed it by hand
    // Subtract in 64 bits and stop at the int range: a wrapped result would
    // turn a hit on a player far below zero into full health.
    long long next = static_cast<long long>(health->value()) - TruncateDamage(data.damage);
    health->SetValue(static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX)));
}

void DirectDamageHandler::Preload() {
    GameObject* go = GameObject::Create("[DirectDamageHandler Preload]");
    auto* handler = go->AddComponent<DirectDamageHandler>();
    DirectDamageData data{};
    DirectDamageHandlerExtension::Handle(*handler, data);
    Engine::Destroy(go);
}

static engine::StartupHook directDamagePreload(StartupGroup::AfterSceneLoad, "DirectDamageHandler.Preload",
                                                &DirectDamageHandler::Preload);

SHAMBLE_COMPONENT(DirectDamageHandler) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatDirectDamageHandlerTypes(engine::TypeRegistry& types) {
    types.Register<DirectDamageHandler>();
}
// registered types (convert_registration.py): end
