#pragma once
// The UI's ray input on one canvas: while this component is enabled, rays
// (the gaze pointer, a mouse ray) can hit and click the buttons under its
// object; switched off, the canvas ignores them. Put it on the canvas root.
#include "engine/core/Component.h"
#include "engine/core/Types.h"
#include <vector>

namespace engine {

class Button;

struct UIRayHit {
    Button* button = nullptr;
    float distance = 0;
    Vec3 point{0, 0, 0};
};

class UIRaycaster : public Component {
public:
    // The nearest interactable, active button with a RectTransform under this
    // object that the ray meets; false when none or when switched off.
    bool Raycast(const Vec3& origin, const Vec3& direction, UIRayHit& hit) const;

    // Every raycaster that is on, in the loaded scenes; the nearest hit of all.
    static bool RaycastAll(const Vec3& origin, const Vec3& direction, UIRayHit& hit);
};

}  // namespace engine
