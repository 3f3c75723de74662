/*
 * Answers the game's controller queries from the InputState that InputSystem holds, keeping no
 * state of its own. The three button queries share one lookup, Button, and each returns a
 * different flag of the record it finds. Buttons and touchpad are stored once, for the active
 * controller, while rotations are stored per controller.
 */
#include "engine/xr/XRInput.h"

#include "engine/xr/InputSystem.h"

namespace engine {

namespace {
const InputState& S() { return InputSystem::Get().state(); }

// The buttons belong to the active controller; asking another one reads nothing.
const ButtonState* Button(XRButton b, XRController c) {
    const InputState& s = S();
    if (c != XRController::Active && c != s.activeController) return nullptr;
    const int i = static_cast<int>(b);
    // The range check keeps a stray enum value from indexing outside the array; callers turn the
    // null into false.
    return i >= 0 && i < kXRButtonCount ? &s.xrButtons[static_cast<std::size_t>(i)] : nullptr;
}
}  // namespace

XRController XRInput::GetActiveController() { return S().activeController; }

// Unlike the buttons, a named controller that is not active still gives its own stored rotation;
// one without a slot gives kIdentity.
Quat XRInput::GetLocalControllerRotation(XRController controller) {
    const InputState& s = S();
    // Active has to become the real controller before it serves as an index.
    if (controller == XRController::Active) controller = s.activeController;
    const int i = static_cast<int>(controller);
    return i >= 0 && i < kXRControllerCount ? s.controllerRotation[static_cast<std::size_t>(i)] : kIdentity;
}

bool XRInput::Get(XRButton button, XRController controller) {
    const ButtonState* b = Button(button, controller);
    return b && b->held;
}
bool XRInput::GetDown(XRButton button, XRController controller) {
    const ButtonState* b = Button(button, controller);
    return b && b->pressed;
}
bool XRInput::GetUp(XRButton button, XRController controller) {
    const ButtonState* b = Button(button, controller);
    return b && b->released;
}

Vec2 XRInput::GetTouchpadPosition(XRController controller) {
    const InputState& s = S();
    if (controller != XRController::Active && controller != s.activeController) return {0, 0};
    return s.touchpad;
}

const char* ToString(XRController c) {
    switch (c) {
        case XRController::None: return "None";
        case XRController::LTrackedRemote: return "LTrackedRemote";
        case XRController::RTrackedRemote: return "RTrackedRemote";
        case XRController::Active: return "Active";
    }
    // Reached only by a value outside the enumerators above.
    return "?";
}

const char* ToString(XRButton b) {
    switch (b) {
        case XRButton::IndexTrigger: return "IndexTrigger";
        case XRButton::Touchpad: return "Touchpad";
        case XRButton::Back: return "Back";
    }
    return "?";
}

}  // namespace engine
