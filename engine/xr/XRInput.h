#pragma once
// The VR controller as the game reads it. Every query is about the active
// controller unless a controller is named; asking about a controller that
// is not the active one reads false / zero. Reads the engine's InputState.
#include "engine/core/Types.h"
#include "engine/xr/InputState.h"

namespace engine {

class XRInput {
public:
    static XRController GetActiveController();
    // The controller's rotation in the camera rig's tracking space.
    static Quat GetLocalControllerRotation(XRController controller = XRController::Active);
    static bool Get(XRButton button, XRController controller = XRController::Active);
    static bool GetDown(XRButton button, XRController controller = XRController::Active);
    static bool GetUp(XRButton button, XRController controller = XRController::Active);
    // x and y in [-1, 1].
    static Vec2 GetTouchpadPosition(XRController controller = XRController::Active);
};

const char* ToString(XRController c);
const char* ToString(XRButton b);

}  // namespace engine
