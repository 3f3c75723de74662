#pragma once
#include "engine/core/GameObject.h"

class GameObjectExtension {
public:
    // Switches the object's own active flag only when it differs, so the
    // activation callbacks run on real changes only. An object that is
    // inactive only through a parent already has its own flag set.
    static void SetActiveEx(engine::GameObject* obj, bool active) {
        if (obj && obj->activeSelf() != active) obj->SetActive(active);
    }
};
