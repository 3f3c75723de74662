#pragma once
// Touchpad walk for headset test scenes: hold the touchpad down and push
// toward an edge to walk along the left eye's forward or right direction.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflectable.h"

class PlayerMovingTest : public engine::Component {
    SHAMBLE_REFLECTABLE(PlayerMovingTest);

public:
    float speed = 0.0f;  // units per second
    engine::Ref<engine::Transform> leftEye;

protected:
    void Start() override;
    void Update() override;

private:
    engine::Ref<engine::Transform> myTrans;
    bool reportedNoEye_ = false;
};
