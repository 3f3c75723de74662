#pragma once
// A simulated body. Colliders on its object and its children form its shape.
#include "engine/core/Component.h"
#include "engine/core/Types.h"

namespace engine {

class Rigidbody : public Component {
public:
    float mass = 1;
};

}  // namespace engine
