#pragma once
// A simulated body. Its shape is the compound of the colliders on its object
// and its descendants (down to the next Rigidbody). A dynamic body moves by
// the simulation and writes its pose to its transform after each step; a
// kinematic body follows its transform and pushes dynamic bodies.
#include "engine/core/Component.h"
#include "engine/core/Types.h"
#include "engine/physics/PhysicsPtr.h"
#include <memory>
#include <vector>

class btRigidBody;
class btCompoundShape;

namespace engine {

class Collider;
class PhysicsWorld;
template <class T>
struct Reflector;

// How a force changes a body's velocity during the next step:
// Force (mass-scaled, over the step), Acceleration (over the step, mass
// ignored), Impulse (mass-scaled, at once), VelocityChange (at once, mass ignored).
enum class ForceMode { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 5 };

enum class CollisionDetectionMode { Discrete = 0, Continuous = 1, ContinuousDynamic = 2, ContinuousSpeculative = 3 };

class Rigidbody final : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void SetMass(float m);  // above 0; other values are refused with an error
    float drag() const { return drag_; }
    void SetDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float d);

    // Velocity in world space (units per second) and angular velocity
    // (radians per second). Setting them on a kinematic body does nothing.
    Vec3 velocity() const;
    void SetVelocity(const Vec3& v);
    Vec3 angularVelocity() const;
    void SetAngularVelocity(const Vec3& w);
    // Angular speed is clamped to this after every step (radians per second).
    float maxAngularVelocity() const;
    void SetMaxAngularVelocity(float w);

    bool isKinematic() const { return isKinematic_; }
    void SetKinematic(bool on);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool on);
    // Off: the body touches nothing and no query finds its colliders; it still moves.
    bool detectCollisions() const { return detectCollisions_; }
    void SetDetectCollisions(bool on);
    CollisionDetectionMode collisionDetectionMode() const { return collisionMode_; }
    void SetCollisionDetectionMode(CollisionDetectionMode m);

    // Sleep stops a dynamic body until something touches or pushes it (a body
    // put to sleep while out of the world sleeps when it joins).
    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    // The body's pose (its transform's, once it is in the world). Setting
    // teleports it and its transform; non-finite values are refused.
    Vec3 position() const;
    Quat rotation() const;
    void SetPosition(const Vec3& p);
    void SetRotation(const Quat& r);
    Vec3 worldCenterOfMass() const;

    // Forces. They act only on a dynamic body in the world and wake it;
    // non-finite values are refused with an error.
    void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode = ForceMode::Force);
    // A push away from `position`, acting at the centre of mass: full
    // `force` at the blast centre falling linearly to 0 at `radius` (no
    // fall-off when radius is 0); bodies farther than radius get nothing.
    // The direction is taken from a point `upwardsModifier` below the
    // centre, which lifts the push.
    void AddExplosionForce(float force, const Vec3& position, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);

    bool inWorld() const { return world_ != nullptr; }
    // The colliders that make up the body (compound children and triggers).
    const std::vector<Collider*>& colliders() const { return colliders_; }

protected:
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;

private:
    friend struct Reflector<Rigidbody>;
    friend class PhysicsWorld;
    friend class Collider;
    friend class CharacterJoint;

    bool CanPush(const char* what) const;
    void ApplyMassProps();
    void ApplyFlags();

    float mass_ = 1;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    float maxAngularVelocity_ = -1;  // < 0: the project default
    bool isKinematic_ = false;
    bool useGravity_ = true;
    bool detectCollisions_ = true;
    CollisionDetectionMode collisionMode_ = CollisionDetectionMode::Discrete;
    Vec3 velocity_{0};         // kept while out of the world
    Vec3 angularVelocity_{0};

    PhysicsWorld* world_ = nullptr;
    PhysicsPtr<btCompoundShape> compound_;
    PhysicsPtr<btRigidBody> body_;
    std::vector<Collider*> colliders_;  // every attached collider
    std::vector<Collider*> children_;   // compound children, in compound order
    int listIndex_ = -1;
    int depth_ = 0;                     // hierarchy depth, parents write their pose first
    int syncedLayer_ = -1;
    std::uint32_t syncedChange_ = 0;
    Vec3 syncedPosition_{0};
    Quat syncedRotation_{1, 0, 0, 0};
    bool badPoseReported_ = false;
    bool removing_ = false;
    bool sleepOnJoin_ = false;
};

}  // namespace engine
