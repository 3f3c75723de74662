#pragma once
// The gaze pointer: the ray (from `rayTransform`, or its own transform when
// unset) that the VR UI input module uses as its cursor. One per run: the
// first one created registers itself as the instance.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Ray.h"

namespace engine {

class GazePointer : public Component {
public:
    Ref<Transform> rayTransform;
    // Where the ray last hit something the UI module tested (for drawing the cursor).
    bool hasHit = false;
    Vec3 hitPoint{0, 0, 0};

    static GazePointer* instance();

    // From the ray transform's position along its forward axis.
    Ray ray() const;

protected:
    void OnCreate() override;
    void OnDestroy() override;
};

}  // namespace engine
