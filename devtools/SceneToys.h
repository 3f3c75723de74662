#pragma once
// Small moving parts for test scenes: a spinner and a blinker.
#include "engine/core/Component.h"
#include "engine/core/Types.h"

// Turns its transform by a fixed step every frame, whatever the frame time.
class RotationPerFrame : public engine::Component {
public:
    engine::Vec3 rotPerFrame{0, 0, 0};  // Euler degrees about its own axes

protected:
    void Update() override;
};

// Switches its object on and off: a timed call every `frequency` seconds
// looks at sin(game time x frequency). The timed call goes on while the
// object is inactive, which is what turns it back on.
class ToggleOnAndOff : public engine::Component {
public:
    float frequency = 1.0f;

    void Toggling();

protected:
    void Start() override;
};
