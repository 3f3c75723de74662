#include "enemies/ActivateSignal.h"

#include "engine/core/Engine.h"
#include "engine/core/StartupHooks.h"
#include "engine/data/Registration.h"

using namespace engine;

void ActivateSignal::OnCreate() { SetEnabled(false); }

void ActivateSignal::Signal() {
    isSignaling_ = true;
    SetEnabled(true);
}

void ActivateSignal::Reset() {
    isSignaling_ = false;
    canBeHeard_ = false;
    SetEnabled(false);
}

void ActivateSignal::Update() {
    if (isSignaling_) {
        isSignaling_ = false;
        canBeHeard_ = true;
        return;
    }
    canBeHeard_ = false;
    SetEnabled(false);
}

void ActivateSignal::OnDeactivate() {
    // Going back to the pool drops a pending signal. The component switching
    // itself off after the heard frame has already cleared both flags.
    isSignaling_ = false;
    canBeHeard_ = false;
}

void ActivateSignal::Preload() {
    GameObject* go = GameObject::Create("[ActivateSignal Preload]");
    auto* s = go->AddComponent<ActivateSignal>();
    s->Signal();
    s->Reset();
    Engine::Destroy(go);
}

static StartupHook activateSignalPreload(StartupGroup::AfterSceneLoad, "ActivateSignal.Preload", &ActivateSignal::Preload);

SHAMBLE_COMPONENT(ActivateSignal) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesActivateSignalTypes(engine::TypeRegistry& types) {
    types.Register<ActivateSignal>();
}
// registered types (convert_registration.py): end
