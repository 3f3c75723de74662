#pragma once
// Contact callbacks that components opt into, and the records they receive.
#include "engine/core/Types.h"

namespace engine {

class Collider;
class Rigidbody;
class GameObject;
class Transform;

// One contact start, seen from one side. The pointers are valid during the
// callback only; keep Ref<T> to hold on to any of them.
struct Collision {
    Collider* collider = nullptr;     // the other collider
    Rigidbody* rigidbody = nullptr;   // the other collider's body, if any
    GameObject* gameObject = nullptr; // the other collider's object
    int layer = 0;                    // the layer of the other collider's object
    Collider* thisCollider = nullptr; // our collider that was touched
    Vec3 point{0, 0, 0};              // a contact point, world space
    Vec3 normal{0, 0, 0};             // contact normal, pointing from the other collider toward ours
    Vec3 relativeVelocity{0, 0, 0};   // our velocity minus the other's, at the moment of contact

    Transform* transform() const;
};

// On components of a rigid body's object (or of a collider's object when it
// has no body): called once each time a contact with another collider
// starts, after the physics step that found it. Trigger colliders never
// report collisions, and a pair reports only when one side is a moving body.
class ICollisionEnterHandler {
public:
    virtual ~ICollisionEnterHandler() = default;
    virtual void OnCollisionEnter(const Collision& collision) = 0;
};

// On components of a collider's object: called when the desktop pointer
// clicks that collider (Physics::ClickAt).
class IClickHandler {
public:
    virtual ~IClickHandler() = default;
    virtual void OnMouseDown() = 0;
};

}  // namespace engine
