#pragma once
// Puts a collision plane where the aim ray hits (or far ahead when it hits
// nothing) each time its object becomes active, facing this object.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Transform;
}
class TargetController;

class PlaceCollisionPlane : public engine::Component {
public:
    engine::Ref<engine::Transform> planeObj;
    inline static engine::Ref<TargetController> targetController;

protected:
    void OnActivate() override;
};
