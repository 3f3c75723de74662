/*
 * Steers one Bullet body and keeps its settings while it is out of the simulation. Activation
 * hands the object to PhysicsWorld; while world_ is set, velocity and pose are read from body_,
 * otherwise from the stored fields or the transform. Mass, drag and collision setters store the
 * value and then call BodyChanged, while pose changes go through the transform and then
 * TeleportBody. Forces act only on a dynamic body in the world and are dropped elsewhere, so body_
 * may be used only after world_ has been tested.
 */
#include "engine/physics/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/physics/PhysicsWorld.h"
#include <cmath>

namespace engine {

using namespace phys;

namespace {
const char* ModeName(ForceMode m) {
    switch (m) {
        case ForceMode::Force: return "Force";
        case ForceMode::Impulse: return "Impulse";
        case ForceMode::VelocityChange: return "VelocityChange";
        case ForceMode::Acceleration: return "Acceleration";
    }
    // Reached only by a value cast from outside the enum.
    return "?";
}
}  // namespace

Rigidbody::Rigidbody() = default;

Rigidbody::~Rigidbody() {
    // The destructor, OnDeactivate and OnDestroy share this guard, so a body that never joined or
    // is already out passes through untouched.
    if (world_) world_->Remove(this);
}

void Rigidbody::OnActivate() { PhysicsWorld::Of().Add(this); }

void Rigidbody::OnDeactivate() {
    if (world_) world_->Remove(this);
}

void Rigidbody::OnDestroy() {
    if (world_) world_->Remove(this);
}

void Rigidbody::SetMass(float m) {
    // The negated form refuses NaN too, since comparing with NaN gives false; isfinite stops
    // infinity. A refused value leaves the old mass in force.
    if (!(m > 0) || !std::isfinite(m)) {
        Log::Error("Rigidbody on '{}': the mass must be a finite number above 0 (got {})", gameObject().name(), m);
        return;
    }
    // Stored before the world is told, as BodyChanged receives the body and not the new value.
    mass_ = m;
    if (world_) world_->BodyChanged(this);
}

void Rigidbody::SetDrag(float d) {
    if (!(d >= 0) || !std::isfinite(d)) {
        Log::Error("Rigidbody on '{}': drag must be a finite number of at least 0 (got {})", gameObject().name(), d);
        return;
    }
    drag_ = d;
    if (world_) world_->BodyChanged(this);
}

void Rigidbody::SetAngularDrag(float d) {
    if (!(d >= 0) || !std::isfinite(d)) {
        Log::Error("Rigidbody on '{}': angular drag must be a finite number of at least 0 (got {})", gameObject().name(), d);
        return;
    }
    angularDrag_ = d;
    if (world_) world_->BodyChanged(this);
}

Vec3 Rigidbody::velocity() const { return world_ ? ToVec(body_->getLinearVelocity()) : velocity_; }

void Rigidbody::SetVelocity(const Vec3& v) {
    if (!Finite(v)) {
        Log::Error("Rigidbody on '{}': refused a non-finite velocity", gameObject().name());
        return;
    }
    if (!world_) {
        velocity_ = v;
        return;
    }
    if (isKinematic_) return;
    body_->setLinearVelocity(ToBt(v));
    // Bullet does not move a sleeping body, so a new velocity has to wake it. Zero is left out, so
    // stopping a sleeping body does not rouse it.
    if (v != Vec3(0)) body_->activate(true);
}

Vec3 Rigidbody::angularVelocity() const { return world_ ? ToVec(body_->getAngularVelocity()) : angularVelocity_; }

void Rigidbody::SetAngularVelocity(const Vec3& w) {
    if (!Finite(w)) {
        Log::Error("Rigidbody on '{}': refused a non-finite angular velocity", gameObject().name());
        return;
    }
    Vec3 clamped = w;
    const float len = glm::length(w);
    // Shortens the vector and keeps its axis: with a limit of 7, (0, 0, 20) is scaled by 0.35 to
    // (0, 0, 7). The len test guards the division.
    if (len > maxAngularVelocity() && len > 0) clamped = w * (maxAngularVelocity() / len);
    if (!world_) {
        angularVelocity_ = clamped;
        return;
    }
    if (isKinematic_) return;
    body_->setAngularVelocity(ToBt(clamped));
    if (clamped != Vec3(0)) body_->activate(true);
}

float Rigidbody::maxAngularVelocity() const {
    // A negative field means no value of its own. 0 is a real limit that forbids spin, so it must
    // not fall through to the default.
    if (maxAngularVelocity_ >= 0) return maxAngularVelocity_;
    return world_ ? world_->defaultMaxAngularVelocity() : PhysicsSettings::Get().defaultMaxAngularVelocity;
}

void Rigidbody::SetMaxAngularVelocity(float w) {
    if (!(w >= 0) || !std::isfinite(w)) {
        Log::Error("Rigidbody on '{}': the maximum angular velocity must be a finite number of at least 0 (got {})",
                   gameObject().name(), w);
        return;
    }
    maxAngularVelocity_ = w;
}

void Rigidbody::SetKinematic(bool on) {
    if (isKinematic_ == on) return;
    isKinematic_ = on;
    if (world_) {
        // A body that stops being kinematic starts from where its transform is now.
        if (!on) world_->TeleportBody(this);
        world_->BodyChanged(this);
    }
}

void Rigidbody::SetUseGravity(bool on) {
    if (useGravity_ == on) return;
    useGravity_ = on;
    if (world_ && !isKinematic_) {
        // Bullet keeps gravity per body, so a zero vector switches it off for this one alone. The
        // body is then woken, or a sleeping one would hang in place after gravity returns.
        body_->setGravity(on ? ToBt(world_->gravity()) : btVector3(0, 0, 0));
        body_->activate(true);
    }
}

void Rigidbody::SetDetectCollisions(bool on) {
    if (detectCollisions_ == on) return;
    detectCollisions_ = on;
    if (world_) world_->BodyChanged(this);
}

void Rigidbody::SetCollisionDetectionMode(CollisionDetectionMode m) {
    if (collisionMode_ == m) return;
    collisionMode_ = m;
    if (world_) world_->BodyChanged(this);
}

void Rigidbody::Sleep() {
    if (!world_) {
        sleepOnJoin_ = true;
        // Cleared here as well, so that the body does not join asleep with an old velocity still
        // stored.
        velocity_ = angularVelocity_ = Vec3(0);
        return;
    }
    if (isKinematic_) return;
    body_->setLinearVelocity(btVector3(0, 0, 0));
    body_->setAngularVelocity(btVector3(0, 0, 0));
    // Forces added since the last step would otherwise stay in the accumulator and act once the
    // body wakes.
    body_->clearForces();
    body_->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
    sleepOnJoin_ = false;
    if (world_ && !isKinematic_) body_->activate(true);
}

bool Rigidbody::IsSleeping() const {
    // False outside the world, even when Sleep has set sleepOnJoin_.
    return world_ && !isKinematic_ && body_->getActivationState() == ISLAND_SLEEPING;
}

Vec3 Rigidbody::position() const {
    return world_ ? ToVec(body_->getWorldTransform().getOrigin()) : transform().position();
}

Quat Rigidbody::rotation() const {
    return world_ ? ToQuat(body_->getWorldTransform().getRotation()) : transform().rotation();
}

void Rigidbody::SetPosition(const Vec3& p) {
    if (!Finite(p)) {
        Log::Error("Rigidbody on '{}': refused the non-finite position ({}, {}, {})", gameObject().name(), p.x, p.y, p.z);
        return;
    }
    // The transform goes first: TeleportBody is given no pose, only the body.
    transform().SetPosition(p);
    if (world_) world_->TeleportBody(this);
}

void Rigidbody::SetRotation(const Quat& r) {
    // A quaternion of almost no length has no direction to normalize, and dividing by its length
    // would give NaN or noise.
    if (!Finite(r) || glm::length(r) < 1e-6f) {
        Log::Error("Rigidbody on '{}': refused a non-finite or zero rotation", gameObject().name());
        return;
    }
    transform().SetRotation(glm::normalize(r));
    if (world_) world_->TeleportBody(this);
}

Vec3 Rigidbody::worldCenterOfMass() const { return position(); }

bool Rigidbody::CanPush(const char* what) const {
    (void)what;
    // Covers the silent refusals, out of the world or kinematic; bad numbers are reported by the
    // callers before they ask.
    return world_ && !isKinematic_;
}

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
    if (!Finite(force)) {
        Log::Error("Rigidbody on '{}': AddForce ({}) refused a non-finite force", gameObject().name(), ModeName(mode));
        return;
    }
    if (!CanPush("AddForce")) return;
    const btVector3 f = ToBt(force);
    // Bullet divides by mass, so the modes that ignore mass multiply by it first. With mass 2, a
    // VelocityChange of 3 becomes an impulse of 6 and adds 3 to the speed; an Impulse of 3 adds
    // 1.5.
    switch (mode) {
        case ForceMode::Force: body_->applyCentralForce(f); break;
        case ForceMode::Acceleration: body_->applyCentralForce(f * mass_); break;
        case ForceMode::Impulse: body_->applyCentralImpulse(f); break;
        case ForceMode::VelocityChange: body_->applyCentralImpulse(f * mass_); break;
    }
    body_->activate(true);
}

// Turns the vector from the body's axes to world axes; AddForce does the checks.
void Rigidbody::AddRelativeForce(const Vec3& force, ForceMode mode) { AddForce(rotation() * force, mode); }

void Rigidbody::AddTorque(const Vec3& torque, ForceMode mode) {
    if (!Finite(torque)) {
        Log::Error("Rigidbody on '{}': AddTorque ({}) refused a non-finite torque", gameObject().name(), ModeName(mode));
        return;
    }
    if (!CanPush("AddTorque")) return;
    const btVector3 t = ToBt(torque);
    // World inertia tensor, for the modes that ignore mass.
    auto inertiaTimes = [&](const btVector3& a) {
        const btMatrix3x3& R = body_->getWorldTransform().getBasis();
        const btVector3 local = R.transpose() * a;
        // Bullet stores inertia as a diagonal in the body's own axes, so the vector is turned into
        // them, scaled per axis and turned back. Bullet's inverse inertia then cancels it: with a
        // local inertia of 4 about X, an acceleration of 2 becomes a torque of 8 and yields 2
        // again.
        return R * (local * body_->getLocalInertia());
    };
    switch (mode) {
        case ForceMode::Force: body_->applyTorque(t); break;
        case ForceMode::Impulse: body_->applyTorqueImpulse(t); break;
        case ForceMode::Acceleration: body_->applyTorque(inertiaTimes(t)); break;
        case ForceMode::VelocityChange: body_->applyTorqueImpulse(inertiaTimes(t)); break;
    }
    body_->activate(true);
}

void Rigidbody::AddRelativeTorque(const Vec3& torque, ForceMode mode) { AddTorque(rotation() * torque, mode); }

void Rigidbody::AddForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode) {
    if (!Finite(force) || !Finite(position)) {
        Log::Error("Rigidbody on '{}': AddForceAtPosition ({}) refused a non-finite force or position", gameObject().name(),
                   ModeName(mode));
        return;
    }
    if (!CanPush("AddForceAtPosition")) return;
    // Bullet wants the offset from the centre of mass in world axes, not a world point. Its torque
    // is offset cross force: (0, 10, 0) applied at (2, 0, 0) gives (0, 0, 20).
    const btVector3 rel = ToBt(position - worldCenterOfMass());
    const btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force: body_->applyForce(f, rel); break;
        // Only mass is cancelled here, so the resulting spin still depends on the body's inertia.
        case ForceMode::Acceleration: body_->applyForce(f * mass_, rel); break;
        case ForceMode::Impulse: body_->applyImpulse(f, rel); break;
        case ForceMode::VelocityChange: body_->applyImpulse(f * mass_, rel); break;
    }
    body_->activate(true);
}

void Rigidbody::AddExplosionForce(float force, const Vec3& position, float radius, float upwardsModifier, ForceMode mode) {
    if (!std::isfinite(force) || !Finite(position) || !std::isfinite(radius) || !std::isfinite(upwardsModifier) || radius < 0) {
        Log::Error("Rigidbody on '{}': AddExplosionForce refused a non-finite value or a negative radius", gameObject().name());
        return;
    }
    if (!CanPush("AddExplosionForce")) return;
    const Vec3 centre = worldCenterOfMass();
    const float distance = glm::length(centre - position);
    if (radius > 0 && distance > radius) return;
    // Uses the true distance to the blast, not the lowered point. At distance 3 of radius 10 the
    // factor is 0.7, and exactly at the radius it is 0.
    const float falloff = radius > 0 ? 1.0f - distance / radius : 1.0f;
    // With the blast at the origin, the centre at (3, 0, 0) and a modifier of 4, this is (3, 4,
    // 0), normalized to (0.6, 0.8, 0).
    Vec3 dir = centre - (position - Vec3(0, upwardsModifier, 0));
    const float len = glm::length(dir);
    // A body right on the push origin has no direction away from it, so it goes straight up.
    dir = len > 1e-6f ? dir / len : Vec3(0, 1, 0);
    AddForce(dir * (force * falloff), mode);
}

}  // namespace engine
