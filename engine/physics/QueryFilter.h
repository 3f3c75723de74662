#pragma once
// Pieces shared by the query code of engine/physics (internal).
#include "engine/core/Log.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/Collider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RaycastHit.h"
#include "engine/physics/Rigidbody.h"
#include <algorithm>
#include <cstdint>

namespace engine::phys {

constexpr int kTagCollider = 1;
constexpr int kTagBody = 2;
// Points closer than this count as touching for contact starts.
constexpr float kTouchDistance = 0.005f;

inline bool IsMesh(const Collider* c) { return dynamic_cast<const MeshCollider*>(c) != nullptr; }

// Layer filter and trigger choice shared by every query.
struct QueryFilter {
    std::uint32_t mask;
    bool triggers;

    bool Accept(const Collider* c) const {
        if (!c || !c->inWorld()) return false;
        if (!(mask & (1u << (c->layer() & 31)))) return false;
        if (c->isTrigger() && !triggers) return false;
        const Rigidbody* b = c->attachedRigidbody();
        return !b || b->detectCollisions();
    }
    // Whole-object test before the narrow phase.
    bool MayPass(const btCollisionObject* o) const {
        if (o->getUserIndex() == kTagCollider) return Accept(static_cast<const Collider*>(o->getUserPointer()));
        if (o->getUserIndex() == kTagBody) {
            const auto* b = static_cast<const Rigidbody*>(o->getUserPointer());
            return b->detectCollisions() && !b->colliders().empty();
        }
        return false;
    }
};

// Validates a ray query; false (with an error for non-numbers) when there is nothing to cast.
inline bool CheckRay(const char* what, const Vec3& origin, const Vec3& direction, float maxDistance, float& length, Vec3& dir) {
    if (!Finite(origin) || !Finite(direction) || std::isnan(maxDistance)) {
        Log::Error("Physics.{}: origin, direction and distance must be numbers (got origin ({}, {}, {}), direction ({}, {}, {}))",
                   what, origin.x, origin.y, origin.z, direction.x, direction.y, direction.z);
        return false;
    }
    const float len = glm::length(direction);
    if (len <= 1e-12f || maxDistance <= 0) return false;
    dir = direction / len;
    length = std::min(maxDistance, Physics::kMaxQueryDistance);
    return true;
}

// Fills a hit record; mesh hits also get their triangle's coordinates.
inline void FillHit(RaycastHit& hit, Collider* c, const Vec3& point, const Vec3& normal, float distance, int triangle) {
    hit = RaycastHit{};
    hit.point = point;
    const float len = glm::length(normal);
    hit.normal = len > 0 ? normal / len : normal;
    hit.distance = distance;
    hit.triangleIndex = triangle;
    hit.SetCollider(c);
    if (triangle >= 0)
        if (auto* m = dynamic_cast<MeshCollider*>(c)) m->HitCoordinates(triangle, point, hit.barycentricCoordinate, hit.textureCoord);
}

}  // namespace engine::phys
