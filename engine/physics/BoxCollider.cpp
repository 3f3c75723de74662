/*
 * Turns a local centre and size into a Bullet box, a point test and a triangle mesh, which share
 * HalfExtents and so agree on the scaled dimensions. The setters refuse non-finite values, then
 * call ShapeChanged to have the shape rebuilt. The centre never enters the box itself; it arrives
 * through the base class's pose helpers.
 */
#include "engine/physics/BoxCollider.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/BulletMath.h"
#include <algorithm>
#include <cmath>

namespace engine {

using namespace phys;

namespace {
Vec3 HalfExtents(const Vec3& size, const Vec3& scale) {
    // The absolute value keeps a mirrored object's box positive: size 2 under scale -3 gives a
    // half extent of 3.
    const Vec3 h = glm::abs(size * scale) * 0.5f;
    // A flat box still needs some thickness for the collision tests.
    return glm::max(h, Vec3(1e-4f));
}
}  // namespace

void BoxCollider::SetCenter(const Vec3& c) {
    if (!Finite(c)) {
        Log::Error("BoxCollider on '{}': refused a non-finite centre", gameObject().name());
        return;
    }
    center_ = c;
    ShapeChanged();
}

void BoxCollider::SetSize(const Vec3& s) {
    if (!Finite(s)) {
        Log::Error("BoxCollider on '{}': refused a non-finite size", gameObject().name());
        return;
    }
    size_ = s;
    ShapeChanged();
}

bool BoxCollider::CheckShape() const {
    if (!Finite(size_) || !Finite(center_)) {
        Log::Error("BoxCollider on '{}': size and centre must be finite; the collider takes part in nothing",
                   gameObject().name());
        return false;
    }
    return true;
}

bool BoxCollider::ShapeInputs(Vec4& inputs) const {
    // The centre is left out because it moves the box without altering the shape.
    inputs = Vec4(size_, 0);
    return true;
}

PhysicsPtr<btCollisionShape> BoxCollider::BuildShape(const Vec3& scale) const {
    if (!CheckShape()) return nullptr;
    return MakePhysics<btBoxShape>(ToBt(HalfExtents(size_, scale)));
}

bool BoxCollider::ContainsPoint(const Vec3& worldPoint) const {
    const Vec3 h = HalfExtents(size_, transform().lossyScale());
    // The box is symmetric about its centre, so folding the point into the positive octant leaves
    // one comparison per axis.
    const Vec3 p = glm::abs(ToShapeSpace(worldPoint));
    return p.x <= h.x + 1e-5f && p.y <= h.y + 1e-5f && p.z <= h.z + 1e-5f;
}

void BoxCollider::AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const {
    const Vec3 h = HalfExtents(size_, transform().lossyScale());
    Vec3 p;
    Quat r;
    ShapeWorldPose(p, r);
    // Indices continue after the vertices already present, so several colliders can share one
    // list.
    const int base = static_cast<int>(vertices.size());
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the signs of x, y and z: corner 5 is (+x, -y, +z). The face
        // table depends on this numbering.
        const Vec3 corner((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
        vertices.push_back(p + r * corner);
    }
    // Two triangles per face, counter-clockwise seen from outside.
    static const int kFaces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                      {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto& f : kFaces)
        for (int k = 0; k < 3; ++k) indices.push_back(base + f[k]);
}

}  // namespace engine
