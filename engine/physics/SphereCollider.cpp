/*
 * Gives a collider the form of a ball, for the simulation, for point tests and as triangles. The
 * three take their size from ScaledRadius, so they agree under any object scale. The setters
 * refuse bad values and report a change through ShapeChanged, and CheckShape tests the fields
 * again before a Bullet shape is built.
 */
#include "engine/physics/SphereCollider.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/BulletMath.h"
#include <algorithm>
#include <cmath>

namespace engine {

using namespace phys;

namespace {
float ScaledRadius(float radius, const Vec3& scale) {
    const Vec3 s = glm::abs(scale);
    // A ball cannot be stretched, so the largest axis decides: radius 0.5 at scale (1, -3, 2)
    // gives 1.5. The floor keeps a zero radius or scale from making an empty shape.
    return std::max(radius * std::max({s.x, s.y, s.z}), 1e-4f);
}
}  // namespace

void SphereCollider::SetCenter(const Vec3& c) {
    if (!Finite(c)) {
        Log::Error("SphereCollider on '{}': refused a non-finite centre", gameObject().name());
        return;
    }
    center_ = c;
    ShapeChanged();
}

void SphereCollider::SetRadius(float r) {
    if (!(r >= 0) || !std::isfinite(r)) {
        Log::Error("SphereCollider on '{}': the radius must be a finite number of at least 0 (got {})", gameObject().name(), r);
        return;
    }
    radius_ = r;
    ShapeChanged();
}

bool SphereCollider::CheckShape() const {
    // Repeats the setters' tests because Reflector is a friend and can reach the fields without
    // them.
    if (!(radius_ >= 0) || !std::isfinite(radius_) || !Finite(center_)) {
        Log::Error("SphereCollider on '{}': radius and centre must be finite, the radius at least 0; the collider takes part in nothing",
                   gameObject().name());
        return false;
    }
    return true;
}

bool SphereCollider::ShapeInputs(Vec4& inputs) const {
    // The centre is not among the inputs; it is handed over by ShapeOffset.
    inputs = Vec4(radius_, 0, 0, 0);
    return true;
}

PhysicsPtr<btCollisionShape> SphereCollider::BuildShape(const Vec3& scale) const {
    if (!CheckShape()) return nullptr;
    return MakePhysics<btSphereShape>(ScaledRadius(radius_, scale));
}

bool SphereCollider::ContainsPoint(const Vec3& worldPoint) const {
    const float r = ScaledRadius(radius_, transform().lossyScale());
    // The radius is already scaled, so the point must come back in world-sized units. The small
    // margin keeps points on the surface inside despite rounding.
    return glm::length(ToShapeSpace(worldPoint)) <= r + 1e-5f;
}

namespace detail {
// A latitude-longitude ball of `radius` whose upper half is lifted by `lift`
// and lower half lowered by it along Y (a capsule when lift > 0).
void AppendBall(std::vector<Vec3>& vertices, std::vector<int>& indices, const Vec3& p, const Quat& r, float radius,
                float lift) {
    constexpr int kHalfRings = 3, kSegments = 8;
    constexpr int kRings = 2 * (kHalfRings + 1);  // the equator twice: the top and bottom of the cylinder part
    // Indices count from the vertices already present, so several shapes can share one buffer.
    const int base = static_cast<int>(vertices.size());
    for (int i = 0; i < kRings; ++i) {
        const bool upper = i <= kHalfRings;
        // Rings 3 and 4 both get step 3, the equator, one at +lift and one at -lift; the band
        // between them is the cylinder, flat when lift is 0.
        const int step = upper ? i : i - 1;  // 0..3 then 3..6
        const float theta = 3.14159265f * static_cast<float>(step) / (2 * kHalfRings);
        const float y = std::cos(theta) * radius + (upper ? lift : -lift);
        const float ring = std::sin(theta) * radius;
        for (int j = 0; j < kSegments; ++j) {
            const float phi = 6.2831853f * static_cast<float>(j) / kSegments;
            vertices.push_back(p + r * Vec3(ring * std::cos(phi), y, ring * std::sin(phi)));
        }
    }
    for (int i = 0; i + 1 < kRings; ++i)
        for (int j = 0; j < kSegments; ++j) {
            const int a = base + i * kSegments + j;
            // The modulo closes the ring: after segment 7 comes segment 0.
            const int b = base + i * kSegments + (j + 1) % kSegments;
            const int c = a + kSegments;
            const int d = b + kSegments;
            // Two triangles per quad, wound counter-clockwise seen from outside. At the poles a
            // ring shrinks to a point, so one of the two has no area.
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
}
}  // namespace detail

void SphereCollider::AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const {
    Vec3 p;
    Quat r;
    ShapeWorldPose(p, r);
    detail::AppendBall(vertices, indices, p, r, ScaledRadius(radius_, transform().lossyScale()), 0);
}

}  // namespace engine
