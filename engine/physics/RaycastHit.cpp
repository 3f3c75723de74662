/*
 * Works out the body and transform behind a hit by asking its collider on each call, so the
 * answers follow the collider's current attachment and not the one at query time.
 */
#include "engine/physics/RaycastHit.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

Rigidbody* RaycastHit::rigidbody() const {
    Collider* c = collider();
    return c ? c->attachedRigidbody() : nullptr;
}

Transform* RaycastHit::transform() const {
    Collider* c = collider();
    if (!c) return nullptr;
    if (Rigidbody* b = c->attachedRigidbody()) return &b->transform();
    return &c->transform();
}

void RaycastHit::SetCollider(Collider* c) { collider_ = c; }

}  // namespace engine
