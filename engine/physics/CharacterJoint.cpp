/*
 * Activation registers the joint with the physics world, and Attach builds a Bullet constraint
 * from the fields and the bodies' current poses. Attach returns without effect while a needed body
 * is out of the world, so it can be tried again later. Detach takes the constraint out and frees
 * it. The registration at the end exposes the public fields to the type registry.
 */
#include "engine/physics/CharacterJoint.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/data/Registration.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <cmath>

namespace engine {

using namespace phys;

namespace {
float Rad(float deg) { return deg * 3.14159265f / 180.0f; }
}  // namespace

CharacterJoint::CharacterJoint() = default;

CharacterJoint::~CharacterJoint() {
    if (world_) world_->Remove(this);
}

void CharacterJoint::OnActivate() { PhysicsWorld::Of().Add(this); }

void CharacterJoint::OnDeactivate() {
    if (world_) world_->Remove(this);
}

void CharacterJoint::OnDestroy() {
    if (world_) world_->Remove(this);
}

void CharacterJoint::Refresh() {
    // The fields are read only in Attach, so a change takes effect by dropping the constraint and
    // building a new one.
    if (!world_) return;
    PhysicsWorld& w = *world_;
    Detach();
    Attach(w);
}

void CharacterJoint::Attach(PhysicsWorld& w) {
    if (constraint_) return;
    Rigidbody* a = gameObject().GetComponent<Rigidbody>();
    if (!a) {
        // The flag limits this error to once per joint, however often attaching is tried.
        if (!reportedNoBody_) Log::Error("CharacterJoint on '{}': the object has no Rigidbody; the joint does nothing", gameObject().name());
        reportedNoBody_ = true;
        return;
    }
    Rigidbody* b = connectedBody.Get();
    // An empty connectedBody means the world is the other side. One that was set but yields null,
    // or a body outside the world, holds the joint back instead of pinning it to the world.
    if (!a->inWorld() || (connectedBody.SameAs(Ref<Rigidbody>()) ? false : (!b || !b->inWorld()))) return;
    if (b == a) {
        Log::Error("CharacterJoint on '{}': the connected body is the joint's own body; the joint does nothing", gameObject().name());
        return;
    }
    if (!Finite(anchor) || !Finite(axis) || !Finite(swingAxis) || glm::length(axis) < 1e-6f) {
        Log::Error("CharacterJoint on '{}': anchor and axes must be finite and the axis not zero; the joint does nothing",
                   gameObject().name());
        return;
    }
    // The joint frame in world space: x along the twist axis, y toward the swing axis.
    const Transform& t = transform();
    const Vec3 x = glm::normalize(t.TransformDirection(axis));
    Vec3 s = t.TransformDirection(swingAxis);
    Vec3 z = glm::cross(x, s);
    // A swing axis parallel to the twist axis gives no usable cross product, so another helper
    // axis steps in: Y, or X when the twist axis itself is nearly vertical.
    if (glm::length(z) < 1e-6f) z = glm::cross(x, std::abs(x.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0));
    z = glm::normalize(z);
    // Crossing again removes any part of the swing axis that lies along x, so the frame is
    // orthonormal even if the two given axes are not perpendicular.
    const Vec3 y = glm::cross(z, x);
    // The matrix constructor takes rows, so listing the components this way puts the axes x, y and
    // z in its columns.
    btMatrix3x3 basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
    const btTransform frame(basis, ToBt(t.TransformPoint(anchor)));

    btRigidBody& ra = *a->body_;
    // One world frame is expressed in each body's space, so both sides coincide now and the
    // current pose becomes the zero of the angular limits.
    const btTransform inA = ra.getWorldTransform().inverse() * frame;
    if (b) {
        btRigidBody& rb = *b->body_;
        const btTransform inB = rb.getWorldTransform().inverse() * frame;
        constraint_ = std::make_unique<btGeneric6DofSpring2Constraint>(ra, rb, inA, inB);
    } else {
        constraint_ = std::make_unique<btGeneric6DofSpring2Constraint>(ra, inA);
    }
    constraint_->setLinearLowerLimit(btVector3(0, 0, 0));
    constraint_->setLinearUpperLimit(btVector3(0, 0, 0));
    // Bullet treats a lower limit above the upper one as a free axis, so swapped values are
    // sorted: 70 and -20 still give -20 to 70.
    const float lo = std::min(lowTwistLimit, highTwistLimit), hi = std::max(lowTwistLimit, highTwistLimit);
    const float s1 = std::abs(swing1Limit), s2 = std::abs(swing2Limit);
    constraint_->setAngularLowerLimit(btVector3(Rad(lo), Rad(-s1), Rad(-s2)));
    constraint_->setAngularUpperLimit(btVector3(Rad(hi), Rad(s1), Rad(s2)));
    attachedA_ = a;
    attachedB_ = b;
    // The second argument disables collisions between the linked bodies, hence the negation.
    w.dynamicsWorld()->addConstraint(constraint_.get(), !enableCollision);
}

void CharacterJoint::Detach() {
    if (!constraint_) return;
    // The dynamics world holds a plain pointer to the constraint, so it must let go before the
    // constraint is freed.
    if (world_) world_->dynamicsWorld()->removeConstraint(constraint_.get());
    constraint_.reset();
    attachedA_ = attachedB_ = nullptr;
}

}  // namespace engine

SHAMBLE_COMPONENT_AS(engine::CharacterJoint, "CharacterJoint") {
    SHAMBLE_FIELD(connectedBody);
    SHAMBLE_FIELD(anchor);
    SHAMBLE_FIELD(axis);
    SHAMBLE_FIELD(swingAxis);
    SHAMBLE_FIELD(lowTwistLimit);
    SHAMBLE_FIELD(highTwistLimit);
    SHAMBLE_FIELD(swing1Limit);
    SHAMBLE_FIELD(swing2Limit);
    SHAMBLE_FIELD(enableCollision);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnginePhysicsCharacterJointTypes(engine::TypeRegistry& types) {
    types.Register<engine::CharacterJoint>();
}
// registered types (convert_registration.py): end
