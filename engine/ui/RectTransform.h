#pragma once
// The rectangle of a UI object, beside its Transform. The Transform gives the
// rectangle's pivot point and its scale and rotation: on a screen-space
// canvas its position is in pixels ((0, 0) at the bottom left), on a
// world-space canvas in world units. The rectangle spans `size` around the
// pivot, in the object's local x/y plane.
#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"

namespace engine {

class RectTransform : public Component {
public:
    Vec2 size{100, 100};
    // Where the position sits in the rectangle: (0, 0) bottom left, (0.5, 0.5) centre.
    Vec2 pivot{0.5f, 0.5f};

    Vec3 position() const { return transform().position(); }
    void SetPosition(const Vec3& p) { transform().SetPosition(p); }
    Vec3 localScale() const { return transform().localScale(); }
    void SetLocalScale(const Vec3& s) { transform().SetLocalScale(s); }

    // The rectangle in the object's local plane: bottom left and top right.
    Vec2 localMin() const { return -pivot * size; }
    Vec2 localMax() const { return (Vec2(1, 1) - pivot) * size; }
    // Whether a point in the object's local space lies in the rectangle (z ignored).
    bool ContainsLocal(const Vec3& p) const;
    // Where a ray meets the rectangle's plane inside the rectangle; false
    // when it misses, runs parallel, or the plane is behind the origin.
    bool Raycast(const Vec3& origin, const Vec3& direction, float& distance, Vec3& point) const;
};

}  // namespace engine
