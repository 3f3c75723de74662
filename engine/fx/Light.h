#pragma once
// A light for the window app to draw with; headless code switches it and
// fades its intensity.
#include "engine/core/Component.h"
#include "engine/core/Types.h"

namespace engine {

enum class LightType { Spot = 0, Directional = 1, Point = 2 };

class Light : public Component {
public:
    LightType type = LightType::Point;
    float intensity = 1;
    Color color = Color::White();
    float range = 10;
    float spotAngle = 30;  // degrees
    bool castsShadows = false;
};

}  // namespace engine
