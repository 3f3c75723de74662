#include "game/InputManager.h"

#include "engine/core/Engine.h"
#include "engine/data/Reflection.h"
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
    if (current && current != this) {
        SetEnabled(false);
        Engine::DestroyImmediate(this);
        return;
    }
    _instance = this;
}

void InputManager::OnDestroy() {
    if (_instance.Get() == this) _instance.Reset();
}

SHAMBLE_REFLECT_COMPONENT(InputManager) { t.Field("fire", &InputManager::fire); }
