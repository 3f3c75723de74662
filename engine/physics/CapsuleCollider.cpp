/*
 * Builds a capsule from a radius, a total height and an axis index, with a matching point test and
 * triangle mesh. ScaledDims is the shared step that turns these fields and the world scale into a
 * radius and half core length. Setters check their ranges before asking for a rebuild, and
 * CheckShape tests the stored fields again before a Bullet shape is made.
 */
#include "engine/physics/CapsuleCollider.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/BulletMath.h"
#include <algorithm>
#include <cmath>

namespace engine {

using namespace phys;

namespace detail {
void AppendBall(std::vector<Vec3>& vertices, std::vector<int>& indices, const Vec3& p, const Quat& r, float radius,
                float lift);
}

void CapsuleCollider::SetCenter(const Vec3& c) {
    if (!Finite(c)) {
        Log::Error("CapsuleCollider on '{}': refused a non-finite centre", gameObject().name());
        return;
    }
    center_ = c;
    ShapeChanged();
}

void CapsuleCollider::SetRadius(float r) {
    // The negated comparison is true for NaN as well as for negative numbers; isfinite also stops
    // infinity.
    if (!(r >= 0) || !std::isfinite(r)) {
        Log::Error("CapsuleCollider on '{}': the radius must be a finite number of at least 0 (got {})", gameObject().name(), r);
        return;
    }
    radius_ = r;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float h) {
    if (!(h >= 0) || !std::isfinite(h)) {
        Log::Error("CapsuleCollider on '{}': the height must be a finite number of at least 0 (got {})", gameObject().name(), h);
        return;
    }
    height_ = h;
    ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
    if (axis < 0 || axis > 2) {
        Log::Error("CapsuleCollider on '{}': the direction must be 0 (X), 1 (Y) or 2 (Z) (got {})", gameObject().name(), axis);
        return;
    }
    direction_ = axis;
    ShapeChanged();
}

void CapsuleCollider::ScaledDims(const Vec3& scale, float& radius, float& halfSegment) const {
    const Vec3 s = glm::abs(scale);
    const int a = std::clamp(direction_, 0, 2);
    // The cross-section has to stay round, so the larger of the two scales across the axis wins.
    // Along Y (1) these are s[2] and s[0].
    const float across = std::max(s[(a + 1) % 3], s[(a + 2) % 3]);
    // Radius 0.5 and height 2 along Y at scale (1, 3, 2) give radius 1 and half segment 2 * 3 *
    // 0.5 - 1 = 2, so the capsule measures 6 from end to end.
    radius = std::max(radius_ * across, 1e-4f);
    // A height below twice the radius makes a sphere.
    halfSegment = std::max(0.0f, height_ * s[a] * 0.5f - radius);
}

bool CapsuleCollider::CheckShape() const {
    if (!(radius_ >= 0) || !(height_ >= 0) || !std::isfinite(radius_) || !std::isfinite(height_) || !Finite(center_) ||
        direction_ < 0 || direction_ > 2) {
        Log::Error("CapsuleCollider on '{}': radius, height, centre and direction must be valid; the collider takes part in nothing",
                   gameObject().name());
        return false;
    }
    return true;
}

bool CapsuleCollider::ShapeInputs(Vec4& inputs) const {
    // The direction counts as an input because each axis builds a different Bullet shape.
    inputs = Vec4(radius_, height_, static_cast<float>(direction_), 0);
    return true;
}

PhysicsPtr<btCollisionShape> CapsuleCollider::BuildShape(const Vec3& scale) const {
    if (!CheckShape()) return nullptr;
    float r, half;
    ScaledDims(scale, r, half);
    switch (direction_) {
        // Bullet's capsule height is the distance between the cap centres, without the caps, hence
        // twice the half segment.
        case X: return MakePhysics<btCapsuleShapeX>(r, 2 * half);
        case Z: return MakePhysics<btCapsuleShapeZ>(r, 2 * half);
        default: return MakePhysics<btCapsuleShape>(r, 2 * half);
    }
}

bool CapsuleCollider::ContainsPoint(const Vec3& worldPoint) const {
    float r, half;
    ScaledDims(transform().lossyScale(), r, half);
    const Vec3 p = ToShapeSpace(worldPoint);
    Vec3 onAxis(0);
    // Clamping finds the point of the core segment nearest to p; the capsule is everything within
    // the radius of that segment.
    onAxis[direction_] = std::clamp(p[direction_], -half, half);
    return glm::length(p - onAxis) <= r + 1e-5f;
}

void CapsuleCollider::AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const {
    float r, half;
    ScaledDims(transform().lossyScale(), r, half);
    Vec3 p;
    Quat rot;
    ShapeWorldPose(p, rot);
    // The ball is built along Y; turn it onto the capsule's axis.
    Quat axis(1, 0, 0, 0);
    // Turning -90 degrees about Z carries +Y onto +X; below, +90 degrees about X carries +Y onto
    // +Z.
    if (direction_ == X) axis = glm::angleAxis(-1.5707963f, Vec3(0, 0, 1));
    if (direction_ == Z) axis = glm::angleAxis(1.5707963f, Vec3(1, 0, 0));
    detail::AppendBall(vertices, indices, p, rot * axis, r, half);
}

}  // namespace engine
