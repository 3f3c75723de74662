/*
 * Queues input events between frames and replays them into the InputState. The Push methods check
 * or clamp what they can and append an Event; Poll applies the queue in arrival order and empties
 * it. Poll indexes the state's arrays without a range check, so a new Push method must validate
 * its index as the others do. The queue has no lock, so pushing and polling belong on one thread.
 */
#include "engine/xr/DesktopInputBackend.h"

#include "engine/core/Log.h"
#include "engine/core/Math.h"

namespace engine {

void DesktopInputBackend::PushKey(KeyCode key, bool down) {
    const int i = static_cast<int>(key);
    // Index 0 is KeyCode::None and is dropped, whereas mouse button 0 is a real button.
    if (i <= 0 || i >= kKeyCodeCount) return;
    events_.push_back({Kind::Key, down, i});
}

void DesktopInputBackend::PushMouseButton(int button, bool down) {
    if (button < 0 || button >= kMouseButtonCount) return;
    events_.push_back({Kind::Mouse, down, button});
}

// Queues the position and, from the second call on, the movement too. Going from (10, 10) to (15,
// 8) queues a delta of (5, -2), which Poll turns into axes of 0.5 and -0.2 at the default scale.
void DesktopInputBackend::PushMousePosition(Vec2 position) {
    Event e{Kind::MousePos};
    e.v = {position.x, position.y, 0};
    events_.push_back(e);
    // The first position gives no movement.
    if (hasPosition_) PushMouseDelta(position - lastPosition_);
    // Updated only after the subtraction above, which needs the previous position.
    hasPosition_ = true;
    lastPosition_ = position;
}

void DesktopInputBackend::PushMouseDelta(Vec2 delta) {
    Event e{Kind::MouseDelta};
    e.v = {delta.x, delta.y, 0};
    events_.push_back(e);
}

void DesktopInputBackend::PushXRButton(XRButton button, bool down) {
    const int i = static_cast<int>(button);
    if (i < 0 || i >= kXRButtonCount) return;
    events_.push_back({Kind::XRBtn, down, i});
}

void DesktopInputBackend::PushActiveController(XRController controller) {
    const int i = static_cast<int>(controller);
    // XRController::Active is 255, so it is refused here; None, left and right pass.
    if (i < 0 || i >= kXRControllerCount) return;
    events_.push_back({Kind::Controller, false, i});
}

void DesktopInputBackend::PushControllerRotation(XRController controller, Quat rotation) {
    const int i = static_cast<int>(controller);
    if (i < 0 || i >= kXRControllerCount || !math::IsFinite(rotation)) return;
    Event e{Kind::Rotation, false, i};
    e.q = rotation;
    events_.push_back(e);
}

void DesktopInputBackend::PushTouchpad(Vec2 position) {
    Event e{Kind::Touchpad};
    e.v = {math::Clamp(position.x, -1.0f, 1.0f), math::Clamp(position.y, -1.0f, 1.0f), 0};
    events_.push_back(e);
}

void DesktopInputBackend::PushHeadPose(Vec3 position, Quat rotation) {
    // The pose is taken whole or not at all: a bad rotation also discards a good position, and the
    // previous head pose stays.
    if (!math::IsFinite(position) || !math::IsFinite(rotation)) return;
    Event e{Kind::Head};
    e.v = position;
    e.q = rotation;
    events_.push_back(e);
}

void DesktopInputBackend::Poll(InputState& s, float) {
    for (const Event& e : events_) {
        auto at = [](auto& arr, int i) -> auto& { return arr[static_cast<std::size_t>(i)]; };
        switch (e.kind) {
            // Press ignores a key already held, so repeated down events set no new pressed flag.
            case Kind::Key: e.down ? at(s.keys, e.index).Press() : at(s.keys, e.index).Release(); break;
            case Kind::Mouse: e.down ? at(s.mouseButtons, e.index).Press() : at(s.mouseButtons, e.index).Release(); break;
            case Kind::XRBtn: e.down ? at(s.xrButtons, e.index).Press() : at(s.xrButtons, e.index).Release(); break;
            case Kind::MousePos: s.mousePosition = {e.v.x, e.v.y}; break;
            // Adds up because several moves can arrive in one frame: 3 and then 4 pixels give 0.7.
            // This relies on ClearFrame having zeroed the axes before the poll.
            case Kind::MouseDelta: s.mouseAxes += Vec2(e.v.x, e.v.y) * mouseAxisPerPixel; break;
            case Kind::Controller: s.activeController = static_cast<XRController>(e.index); break;
            case Kind::Rotation: at(s.controllerRotation, e.index) = e.q; break;
            case Kind::Touchpad: s.touchpad = {e.v.x, e.v.y}; break;
            case Kind::Head:
                s.headPosition = e.v;
                s.headRotation = e.q;
                break;
        }
    }
    events_.clear();  // keeps its capacity
}

}  // namespace engine
