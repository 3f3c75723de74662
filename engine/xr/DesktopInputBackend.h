#pragma once
// Input from a desktop window. The window app pushes events as they arrive
// (main thread, between frames); the next Input phase applies them in order,
// so a key pressed and released between two frames still reads as pressed
// and released in that frame. The mouse can also stand in for the hand
// controller.
#include "engine/xr/InputBackend.h"
#include "engine/xr/InputState.h"
#include <vector>

namespace engine {

class DesktopInputBackend : public InputBackend {
public:
    // "Mouse X"/"Mouse Y" per pixel of movement.
    float mouseAxisPerPixel = 0.1f;

    DesktopInputBackend() { events_.reserve(64); }

    void PushKey(KeyCode key, bool down);
    void PushMouseButton(int button, bool down);
    // Absolute cursor position in pixels ((0, 0) at the bottom left); the
    // movement since the last position feeds the mouse axes.
    void PushMousePosition(Vec2 position);
    // Relative movement (a locked cursor), in pixels.
    void PushMouseDelta(Vec2 delta);
    void PushXRButton(XRButton button, bool down);
    void PushActiveController(XRController controller);
    void PushControllerRotation(XRController controller, Quat rotation);
    void PushTouchpad(Vec2 position);
    void PushHeadPose(Vec3 position, Quat rotation);

    void Poll(InputState& state, float realDt) override;
    int queued() const { return static_cast<int>(events_.size()); }

private:
    enum class Kind : std::uint8_t { Key, Mouse, MousePos, MouseDelta, XRBtn, Controller, Rotation, Touchpad, Head };
    struct Event {
        Kind kind;
        bool down = false;
        int index = 0;
        Vec3 v{0, 0, 0};
        Quat q = kIdentity;
    };
    std::vector<Event> events_;
    bool hasPosition_ = false;
    Vec2 lastPosition_{0, 0};
};

}  // namespace engine
