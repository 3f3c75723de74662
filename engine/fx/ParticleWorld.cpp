/*
 * Forwards the particle simulation's two questions to Physics, and reports a ray hit only when the
 * hit has a collider, so a true result comes with both a collider and its object.
 */
#include "engine/fx/ParticleWorld.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

namespace engine::particles {

Vec3 Gravity() { return Physics::gravity(); }

bool Cast(const Vec3& origin, const Vec3& direction, float maxDistance, LayerMask layers, Hit& out) {
    RaycastHit hit;
    if (!Physics::Raycast(origin, direction, hit, maxDistance, layers, QueryTriggerInteraction::Ignore)) return false;
    Collider* c = hit.collider();
    if (!c) return false;
    out.point = hit.point;
    out.normal = hit.normal;
    out.collider = c;
    out.object = &c->gameObject();
    return true;
}

}  // namespace engine::particles
