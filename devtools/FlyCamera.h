#pragma once
// Free-fly desktop camera for test scenes: WASD moves, the mouse turns, and
// the back-quote key frees the cursor (the camera then holds still) and
// captures it again.
#include "engine/core/Component.h"

class FlyCamera : public engine::Component {
public:
    static constexpr float kPitchLimit = 89.9999f;

    float Speed = 1.0f;             // units per second
    float MouseSensitivity = 1.0f;  // degrees per unit of mouse axis
    bool InvertMouse = false;

    // An angle in degrees read from a rotation ([0, 360)) as a signed one:
    // 350 becomes -10, so the pitch clamp works both ways.
    static float MakeRelative(float euler);

protected:
    void Start() override;
    void Update() override;
};
