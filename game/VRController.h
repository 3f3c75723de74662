#pragma once
// Puts the gun rig in the hand that holds the active controller, turns it
// with the controller, and turns the buttons into the game's input.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/xr/InputState.h"

class VRController : public engine::Component {
public:
    engine::Ref<engine::Transform> root;
    engine::Ref<engine::Transform> rightHandAnchor;
    engine::Ref<engine::Transform> leftHandAnchor;

protected:
    void Start() override;
    void Update() override;

private:
    engine::XRController controller_ = engine::XRController::None;
    bool isAcquired = false;
    engine::Transform* myTrans = nullptr;
};
