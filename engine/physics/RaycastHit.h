#pragma once
// The result of a ray or sphere cast: where it hit, what it hit and how far
// along the ray. A default-made hit is empty (no collider, all zero).
#include "engine/core/Object.h"
#include "engine/core/Types.h"

namespace engine {

class Collider;
class Rigidbody;
class Transform;

struct RaycastHit {
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 0, 0};
    float distance = 0;
    // The triangle of a mesh collider that was hit; -1 for other shapes or no hit.
    int triangleIndex = -1;
    // The mesh's texture coordinate at the hit point (zero for other shapes
    // and for meshes without texture coordinates).
    Vec2 textureCoord{0, 0};
    // Weights of the hit triangle's three corners at the hit point (mesh colliders only).
    Vec3 barycentricCoordinate{0, 0, 0};

    // What was hit; null when nothing was (or once it has been destroyed).
    Collider* collider() const { return collider_.Get(); }
    // The rigidbody the collider is attached to, if any.
    Rigidbody* rigidbody() const;
    // The body's transform when the collider belongs to a rigidbody, otherwise
    // the collider's own transform; null when nothing was hit.
    Transform* transform() const;

    // Filled in by the queries.
    void SetCollider(Collider* c);
    void Clear() { *this = RaycastHit{}; }

private:
    Ref<Collider> collider_;
};

}  // namespace engine
