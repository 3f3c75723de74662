#pragma once
// Base of every collision shape. A collider sits on an object's layer and is
// attached to the nearest Rigidbody on itself or an ancestor (a compound body).
#include "engine/core/Component.h"
#include "engine/core/Types.h"

namespace engine {

class Rigidbody;

class Collider : public Component {
public:
    // The rigidbody this collider moves with, if any.
    Rigidbody* attachedRigidbody() const;

    bool isTrigger = false;
};

}  // namespace engine
