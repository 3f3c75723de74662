#pragma once
// What the particle simulation asks of the physics world: gravity and one
// ray cast per colliding particle. Kept in one place so the simulation reads
// the same whatever backs it.
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Types.h"

namespace engine {
class Collider;
namespace particles {

struct Hit {
    Vec3 point{0};
    Vec3 normal{0};
    Ref<Collider> collider;
    Ref<GameObject> object;
};

Vec3 Gravity();
// Nearest non-trigger collider on the layers within maxDistance.
bool Cast(const Vec3& origin, const Vec3& direction, float maxDistance, LayerMask layers, Hit& hit);

}  // namespace particles
}  // namespace engine
