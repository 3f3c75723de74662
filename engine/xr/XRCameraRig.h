#pragma once
// The VR runtime's camera rig: a tracking space with the head (centre eye,
// which carries the main camera) and the two hand anchors. Each frame, after
// the input backends have polled, the head takes the headset's pose and
// each hand anchor its controller's rotation.
//
// Anchors left unset are found (or made) under the rig when it is created:
// "TrackingSpace/CenterEyeAnchor", ".../LeftHandAnchor", ".../RightHandAnchor".
// The centre eye is tagged "MainCamera"; a Camera on it is added when missing.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/xr/InputState.h"

namespace engine {

class XRCameraRig : public Component {
public:
    Ref<Transform> trackingSpace;
    Ref<Transform> centerEyeAnchor;
    Ref<Transform> leftHandAnchor;
    Ref<Transform> rightHandAnchor;

    // The rig of the running engine (the first one created that still lives).
    static XRCameraRig* instance();

    void ApplyPoses(const InputState& state);

protected:
    void OnCreate() override;
    void OnDestroy() override;
};

}  // namespace engine
