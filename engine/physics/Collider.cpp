/*
 * Ties a collider's life cycle to the physics world and derives the world pose of its shape.
 * Changes to a shape go through ShapeChanged, which takes the collider out and adds it again.
 * Bounds and point tests both start from ShapeWorldPose, so they agree on where the shape is.
 */
#include "engine/physics/Collider.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

using namespace phys;

Collider::~Collider() {
    if (world_) world_->Remove(this);
}

void Collider::OnActivate() { PhysicsWorld::Of().Add(this); }

void Collider::OnDeactivate() {
    if (world_) world_->Leave(this);
}

void Collider::OnDestroy() {
    if (world_) world_->Remove(this);
}

int Collider::layer() const { return gameObject().layer(); }

void Collider::SetTrigger(bool on) {
    if (isTrigger_ == on) return;
    isTrigger_ = on;
    ShapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const {
    if (world_) return body_;
    return gameObject().GetComponentInParent<Rigidbody>();
}

void Collider::ShapeChanged() {
    // Leaving and joining again rebuilds the shape and its place in a body.
    if (world_) {
        // Kept in a local so that Add has the world to hand even if Remove clears world_.
        PhysicsWorld* w = world_;
        w->Remove(this);
        w->Add(this);
    } else if (isActiveAndEnabled()) {
        PhysicsWorld::Of().Add(this);
    }
}

void Collider::LeaveWorld() {
    if (world_) world_->Remove(this);
}

void Collider::ShapeWorldPose(Vec3& position, Quat& rotation) const {
    const Transform& t = transform();
    const Quat r = t.rotation();
    // The offset is scaled before it is rotated: (1, 0, 0) at scale 2 on an object turned 90
    // degrees about Z ends up (0, 2, 0) from its position.
    position = t.position() + r * (ShapeOffset() * t.lossyScale());
    rotation = r * ShapeRotation();
}

Vec3 Collider::ToShapeSpace(const Vec3& worldPoint) const {
    Vec3 p;
    Quat r;
    ShapeWorldPose(p, r);
    // Only translation and rotation are undone. The scale stays in the result, which is why box
    // and capsule compare it with scaled dimensions.
    return glm::inverse(r) * (worldPoint - p);
}

void Collider::GetBounds(Vec3& min, Vec3& max) const {
    // Joined since the last sync: its shape is made there.
    if (world_ && pendingIndex_ >= 0) world_->Sync(false);
    if (!world_ || !shape_) {
        min = max = transform().position();
        return;
    }
    Vec3 p;
    Quat r;
    ShapeWorldPose(p, r);
    btVector3 mn, mx;
    // The shape was built with the scale in it, so the pose passed here carries only position and
    // rotation.
    shape_->getAabb(ToBt(p, r), mn, mx);
    min = ToVec(mn);
    max = ToVec(mx);
}

Transform* Collision::transform() const { return gameObject ? &gameObject->transform() : nullptr; }

}  // namespace engine
