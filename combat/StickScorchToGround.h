#pragma once
// Drops a scorch mark onto the ground below a point when its object becomes
// active: the mark is hidden, and at the end of that frame a ray straight down
// places and shows it, or leaves it hidden when no fitting ground is found.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"
#include "engine/routines/Routine.h"
#include <string>

class StickScorchToGround : public engine::Component {
public:
    engine::Ref<engine::Transform> raycastStart;
    engine::Ref<engine::Transform> targetToPositionToGround;
    std::string tagTarget;  // empty: any surface
    engine::LayerMask layerMask = -1;
    float raycastDistance = 0;
    bool disableTargetIfNoGroundFound = true;  // a mark without ground always stays hidden
    float yOffsetAboveGroundTarget = 0;
    float yOffsetAboveGroundRaycastStart = 0;
    engine::RoutineHandle handle;

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    engine::Routine PositionScorchFX();
};
