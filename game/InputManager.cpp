/*
 * Keeps one InputManager reachable through Instance: the first to register stays, whether created
 * in the scene or made on demand.
 */
#include "game/InputManager.h"

#include "engine/core/Engine.h"
#include "engine/data/Registration.h"
#include "game/BareInstance.h"

using namespace engine;

Ref<InputManager> InputManager::_instance;

InputManager* InputManager::Instance() {
    if (InputManager* m = _instance.Get()) return m;
    InputManager* bare = BareInstance<InputManager>::Make();
    _instance = bare;
    return bare;
}

void InputManager::OnCreate() {
    InputManager* current = _instance.Get();
    // A later manager removes itself; a bare one made by an earlier Instance call counts as the
    // current one too.
    if (current && current != this) {
        SetEnabled(false);
        Engine::DestroyImmediate(this);
        return;
    }
    _instance = this;
}

void InputManager::OnDestroy() {
    // A rejected duplicate is not registered and must leave the reference alone.
    if (_instance.Get() == this) _instance.Reset();
}

SHAMBLE_COMPONENT(InputManager) { SHAMBLE_FIELD(fire); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameInputManagerTypes(engine::TypeRegistry& types) {
    types.Register<InputManager>();
}
// registered types (convert_registration.py): end
