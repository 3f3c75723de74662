/*
 * Turns SDL events into backend pushes as they arrive, then once per tick turns the stored mouse
 * position into a hand rotation. OnEvent records where the mouse is and that it moved; BeforeTick
 * settles the cursor lock, clears the moved flag and, when an aim is due, asks AimPoint for a
 * world point and turns the active hand towards it. The lock state decides both which motion data
 * is pushed and whether the ray leaves from the mouse or from the middle of the screen.
 */
#include "engine/gfx/DesktopInput.h"

#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/gfx/Window.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/xr/DesktopInputBackend.h"
#include "engine/xr/Input.h"
#include "engine/xr/InputSystem.h"
#include "engine/xr/XRCameraRig.h"
#include <SDL.h>

namespace engine {
namespace {

// Keys by their place on the keyboard, so WASD moves on any layout.
KeyCode KeyOf(SDL_Scancode s) {
    // The offset arithmetic needs the letters to be consecutive in both enums: the scancode of D
    // is 3 after A, so it becomes KeyCode::A + 3. The same holds for the digit and function key
    // ranges below.
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (s - SDL_SCANCODE_A));
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha1) + (s - SDL_SCANCODE_1));
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (s - SDL_SCANCODE_F1));
    switch (s) {
        // SDL places the 0 key after 9, so it falls outside the range that starts at 1 and needs
        // its own case.
        case SDL_SCANCODE_0: return KeyCode::Alpha0;
        case SDL_SCANCODE_SPACE: return KeyCode::Space;
        case SDL_SCANCODE_RETURN: return KeyCode::Return;
        case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
        case SDL_SCANCODE_TAB: return KeyCode::Tab;
        case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
        case SDL_SCANCODE_GRAVE: return KeyCode::BackQuote;
        case SDL_SCANCODE_MINUS: return KeyCode::Minus;
        case SDL_SCANCODE_EQUALS: return KeyCode::Equals;
        case SDL_SCANCODE_LSHIFT: return KeyCode::LeftShift;
        case SDL_SCANCODE_RSHIFT: return KeyCode::RightShift;
        case SDL_SCANCODE_LCTRL: return KeyCode::LeftControl;
        case SDL_SCANCODE_RCTRL: return KeyCode::RightControl;
        case SDL_SCANCODE_LALT: return KeyCode::LeftAlt;
        case SDL_SCANCODE_RALT: return KeyCode::RightAlt;
        case SDL_SCANCODE_UP: return KeyCode::UpArrow;
        case SDL_SCANCODE_DOWN: return KeyCode::DownArrow;
        case SDL_SCANCODE_LEFT: return KeyCode::LeftArrow;
        case SDL_SCANCODE_RIGHT: return KeyCode::RightArrow;
        default: return KeyCode::None;
    }
}

// Serves as the ray's length and as the distance of the fallback point when the ray meets nothing.
constexpr float kAimReach = 50.0f;
// Hits nearer than this are the player's own hands and weapon.
constexpr float kAimNearest = 0.35f;

}  // namespace

DesktopInput::DesktopInput(Window& window, DesktopInputBackend& backend, bool aimEveryFrame)
    : window_(window), backend_(backend), aimEveryFrame_(aimEveryFrame) {}

// With a window of 800 by 600 points drawn at 1600 by 1200 pixels both scales are 2, so the point
// (100, 100) becomes (200, 1200 - 200) = (200, 1000).
Vec2 DesktopInput::ScreenPosition(int x, int y) const {
    // Window points to drawable pixels (they differ on high-DPI screens),
    // with the origin moved to the bottom left.
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_.sdlWindow(), &ww, &wh);
    const float sx = static_cast<float>(window_.width()) / static_cast<float>(ww > 0 ? ww : 1);
    const float sy = static_cast<float>(window_.height()) / static_cast<float>(wh > 0 ? wh : 1);
    return {static_cast<float>(x) * sx, static_cast<float>(window_.height()) - static_cast<float>(y) * sy};
}

bool DesktopInput::OnEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Repeats are consumed without a push, so a held key gives the backend one press and
            // one release.
            if (e.key.repeat) return true;
            const bool down = e.type == SDL_KEYDOWN;
            const KeyCode key = KeyOf(e.key.keysym.scancode);
            if (key != KeyCode::None) backend_.PushKey(key, down);
            if (key == KeyCode::Space) backend_.PushXRButton(XRButton::Touchpad, down);
            if (key == KeyCode::Escape) backend_.PushXRButton(XRButton::Back, down);
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            int button = -1;
            if (e.button.button == SDL_BUTTON_LEFT) button = 0;
            if (e.button.button == SDL_BUTTON_RIGHT) button = 1;
            if (e.button.button == SDL_BUTTON_MIDDLE) button = 2;
            // Other buttons are consumed too, and leave the stored aim as it was.
            if (button < 0) return true;
            // The aim is where the click is, before the trigger goes down.
            mouse_ = ScreenPosition(e.button.x, e.button.y);
            // A click counts as movement, so it also aims when the aim follows only a moving
            // mouse.
            haveMouse_ = moved_ = true;
            backend_.PushMousePosition(mouse_);
            backend_.PushMouseButton(button, down);
            if (button == 0) backend_.PushXRButton(XRButton::IndexTrigger, down);
            if (button == 1) backend_.PushXRButton(XRButton::Touchpad, down);
            return true;
        }
        case SDL_MOUSEMOTION: {
            haveMouse_ = moved_ = true;
            // SDL's y grows downwards, hence the minus on the vertical delta. While locked, mouse_
            // keeps its last free position.
            if (relative_) {
                // A locked cursor stays put; only its movement counts.
                backend_.PushMouseDelta(Vec2(static_cast<float>(e.motion.xrel), static_cast<float>(-e.motion.yrel)));
            } else {
                mouse_ = ScreenPosition(e.motion.x, e.motion.y);
                backend_.PushMousePosition(mouse_);
            }
            return true;
        }
        default: return false;
    }
}

bool DesktopInput::AimPoint(Vec3& out) const {
    const Camera* camera = Camera::main();
    if (!camera) return false;
    const Vec2 at = relative_ ? Vec2(window_.width() * 0.5f, window_.height() * 0.5f) : mouse_;
    const Ray ray = camera->ScreenPointToRay(Vec3(at, 0));
    out = ray.origin + ray.direction * kAimReach;
    RaycastHit hits[8];
    // The loop assumes no order among the hits and keeps the nearest one past kAimNearest: of hits
    // at 0.2, 3.0 and 1.5 it takes 1.5. If none qualifies, the far point set above stands.
    const int n = Physics::RaycastAll(ray.origin, ray.direction, hits, kAimReach);
    float best = kAimReach;
    for (int i = 0; i < n; ++i)
        if (hits[i].distance >= kAimNearest && hits[i].distance < best) {
            best = hits[i].distance;
            out = hits[i].point;
        }
    return true;
}

void DesktopInput::BeforeTick() {
    InputSystem& input = InputSystem::Get();
    const bool wantRelative = input.cursorLock == static_cast<int>(CursorLockMode::Locked);
    // SDL is told only when the lock changes. A locked cursor stays hidden whatever cursorVisible
    // says.
    if (wantRelative != relative_) {
        relative_ = wantRelative;
        SDL_SetRelativeMouseMode(relative_ ? SDL_TRUE : SDL_FALSE);
    }
    SDL_ShowCursor(input.cursorVisible && !relative_ ? SDL_ENABLE : SDL_DISABLE);

    // haveMouse_ keeps the first frames from aiming at the initial (0, 0) before any mouse event
    // has come.
    const bool aim = aimEveryFrame_ ? haveMouse_ : moved_;
    // Cleared before the early returns below, so one movement is used for at most one tick, even
    // if no rig or anchor is there to take it.
    moved_ = false;
    if (!aim) return;
    XRController hand = input.state().activeController;
    // The hand is claimed at most once, and only when aiming every frame. If the active controller
    // is None after that, nothing is aimed until the input state names a hand.
    if (hand == XRController::None) {
        // A person at a desk holds the controller in the right hand.
        if (controllerSet_ || !aimEveryFrame_) return;
        hand = XRController::RTrackedRemote;
        backend_.PushActiveController(hand);
        controllerSet_ = true;
    }
    XRCameraRig* rig = XRCameraRig::instance();
    if (!rig) return;
    Transform* anchor = hand == XRController::LTrackedRemote ? rig->leftHandAnchor.Get() : rig->rightHandAnchor.Get();
    Vec3 point;
    if (!anchor || !AimPoint(point)) return;
    const Vec3 to = point - anchor->position();
    // A target within 0.0001 units of the anchor gives no usable direction for LookRotation, so
    // the last rotation is kept.
    if (glm::dot(to, to) < 1e-8f) return;
    // The controller's rotation is local to the tracking space the anchor hangs in.
    const Quat space = anchor->parent() ? anchor->parent()->rotation() : kIdentity;
    // World rotation is space * local, so local is the inverse of space times the world rotation.
    // With the space and the aim both turned 90 degrees about Y, the pushed rotation is the
    // identity.
    backend_.PushControllerRotation(hand, math::Inverse(space) * math::LookRotation(to));
}

}  // namespace engine
