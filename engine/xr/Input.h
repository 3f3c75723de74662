#pragma once
// Desktop keyboard and mouse, for the developer tools and the click on
// props. Reads the engine's InputState (see InputSystem); the desktop or
// scripted backend fills it.
//
// Axes: "Mouse X" and "Mouse Y" (this frame's mouse movement, in the units
// the backend reports: 0.1 per pixel for the desktop backend),
// "Horizontal" and "Vertical" (A/D or arrows, S/W or arrows: -1, 0 or 1).
// Named buttons: "Fire1" (mouse button 0 or left control), "Fire2" (mouse
// button 1 or left alt), "Fire3" (mouse button 2 or left shift), "Jump"
// (space). An unknown axis or button name reads as 0/false and logs one
// error per name.
#include "engine/core/Types.h"
#include "engine/core/Ray.h"
#include "engine/xr/KeyCode.h"
#include <string_view>

namespace engine {

enum class CursorLockMode { None, Locked, Confined };

class Input {
public:
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // Buttons 0 (left), 1 (right), 2 (middle); others read false.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static float GetAxis(std::string_view name);
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    static Vec2 mousePosition();

    // Cursor lock and visibility: kept here for the window app to apply.
    static CursorLockMode cursorLockState();
    static void SetCursorLockState(CursorLockMode mode);
    static bool cursorVisible();
    static void SetCursorVisible(bool visible);

    // A ray from the main camera through the mouse position. False (and
    // `out` untouched) when there is no main camera.
    static bool MouseRay(Ray& out);
};

}  // namespace engine
