#pragma once
// What the input backends write and the game reads: the VR controller, the
// headset's head pose, and the desktop keyboard and mouse. One InputState
// per engine lives in the InputSystem; backends change it in the Input
// phase, and pressed/released flags last for that one frame.
#include "engine/core/Types.h"
#include "engine/xr/KeyCode.h"
#include <array>
#include <cstdint>

namespace engine {

// The active hand controller: a tracked remote in the left or the right
// hand, or none.
enum class XRController : std::uint8_t { None = 0, LTrackedRemote = 1, RTrackedRemote = 2, Active = 255 };
inline constexpr int kXRControllerCount = 3;

enum class XRButton : std::uint8_t { IndexTrigger = 0, Touchpad = 1, Back = 2 };
inline constexpr int kXRButtonCount = 3;

inline constexpr int kMouseButtonCount = 3;

// held: down now; pressed/released: went down/up during this frame's input
// (a press and release within one frame sets both and leaves held false).
struct ButtonState {
    bool held = false;
    bool pressed = false;
    bool released = false;

    void Press() {
        if (held) return;
        held = true;
        pressed = true;
    }
    void Release() {
        if (!held) return;
        held = false;
        released = true;
    }
    void ClearFrame() { pressed = released = false; }
};

struct InputState {
    // VR controller.
    XRController activeController = XRController::None;
    std::array<Quat, kXRControllerCount> controllerRotation{kIdentity, kIdentity, kIdentity};
    // Buttons of the active controller.
    std::array<ButtonState, kXRButtonCount> xrButtons{};
    Vec2 touchpad{0, 0};  // x and y in [-1, 1]; (0, 0) when untouched

    // Headset, relative to the camera rig's tracking space.
    Quat headRotation = kIdentity;
    Vec3 headPosition{0, 0, 0};

    // Desktop.
    std::array<ButtonState, kKeyCodeCount> keys{};
    std::array<ButtonState, kMouseButtonCount> mouseButtons{};
    Vec2 mousePosition{0, 0};  // pixels, (0, 0) at the bottom left
    Vec2 mouseAxes{0, 0};      // "Mouse X" and "Mouse Y" of this frame

    // Start of a frame: pressed/released flags and the mouse axes go back to zero.
    void ClearFrame() {
        for (auto& b : xrButtons) b.ClearFrame();
        for (auto& k : keys) k.ClearFrame();
        for (auto& m : mouseButtons) m.ClearFrame();
        mouseAxes = {0, 0};
    }
};

}  // namespace engine
