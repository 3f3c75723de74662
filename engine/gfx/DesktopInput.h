#pragma once
// The window's keyboard and mouse as the game's input: events go to the
// desktop input backend, and the mouse aims the hand controller so that the
// controller's ray passes through what the mouse points at. The left button
// is also the trigger, the right button and Space the touchpad click, and
// Escape the back button.
#include "engine/core/Types.h"
#include "engine/gfx/DrawPass.h"

namespace engine {

class DesktopInputBackend;
class Window;

class DesktopInput : public WindowEventListener {
public:
    // `aimEveryFrame`: the mouse holds the aim each frame (a person plays).
    // Off, the aim follows only when the mouse moves, so an input script
    // can aim until the person takes over.
    DesktopInput(Window& window, DesktopInputBackend& backend, bool aimEveryFrame);

    bool OnEvent(const SDL_Event& event) override;
    // Before the engine's tick: applies the cursor lock the game asked for
    // and pushes the controller's aim.
    void BeforeTick();

    // The world point the mouse aims at (the camera's ray through the
    // cursor, to the first collider or 50 m ahead); false without a camera.
    bool AimPoint(Vec3& out) const;

private:
    Vec2 ScreenPosition(int x, int y) const;

    Window& window_;
    DesktopInputBackend& backend_;
    bool aimEveryFrame_;
    bool moved_ = false;
    bool haveMouse_ = false;
    bool relative_ = false;
    bool controllerSet_ = false;
    Vec2 mouse_{0, 0};
};

}  // namespace engine
