#pragma once
// A ball-and-socket joint with twist and swing limits, as between the bones
// of a ragdoll. It links the Rigidbody on its own object to `connectedBody`
// (or to a fixed point in the world when that is empty) at `anchor`. The
// joint holds while both bodies are in the world and comes back when they
// return; the connected body's side of the anchor is taken from the poses at
// that moment.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Types.h"
#include <memory>

class btGeneric6DofSpring2Constraint;

namespace engine {

class Rigidbody;
class PhysicsWorld;
template <class T>
struct Reflector;

class CharacterJoint : public Component {
public:
    CharacterJoint();
    ~CharacterJoint() override;

    Ref<Rigidbody> connectedBody;
    Vec3 anchor{0, 0, 0};      // in this object's own space
    Vec3 axis{1, 0, 0};        // twist axis, this object's space
    Vec3 swingAxis{0, 1, 0};   // first swing axis, this object's space
    float lowTwistLimit = -20;  // degrees about `axis`
    float highTwistLimit = 70;
    float swing1Limit = 40;     // degrees about `swingAxis`
    float swing2Limit = 40;     // degrees about the third axis
    bool enableCollision = false;  // whether the two linked bodies touch each other

    // Whether the joint currently acts in the world.
    bool attached() const { return constraint_ != nullptr; }
    // Re-reads the fields (after changing them at run time).
    void Refresh();

protected:
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;

private:
    friend struct Reflector<CharacterJoint>;
    friend class PhysicsWorld;
    void Attach(PhysicsWorld& w);
    void Detach();

    PhysicsWorld* world_ = nullptr;        // registered with this world
    Rigidbody* attachedA_ = nullptr;
    Rigidbody* attachedB_ = nullptr;
    std::unique_ptr<btGeneric6DofSpring2Constraint> constraint_;
    bool reportedNoBody_ = false;
    int listIndex_ = -1;
};

}  // namespace engine
