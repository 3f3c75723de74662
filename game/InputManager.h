#pragma once
// Carries the trigger state from the controller to the player's weapon.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

class InputManager : public engine::Component {
public:
    // The registered manager; without one, a bare manager that no scene
    // object carries serves every later call.
    static InputManager* Instance();

    bool fire = false;  // the index trigger is held

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    static engine::Ref<InputManager> _instance;
};
