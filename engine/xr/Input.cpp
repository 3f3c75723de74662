/*
 * Answers keyboard, mouse and cursor queries from the current engine's InputSystem. Key and button
 * queries look up a ButtonState and read one of its flags, and an index out of range gives a null
 * pointer that reads as false. Axis and button names are mapped here to fixed keys and mouse
 * buttons. The answers change when InputSystem::Poll runs, so code that runs earlier in a frame
 * still sees the previous frame's input.
 */
#include "engine/xr/Input.h"

#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/xr/InputSystem.h"
#include <string>

namespace engine {

namespace {

const InputState& S() { return InputSystem::Get().state(); }

// Null for KeyCode::None, whose value is 0, and for values from Count up.
const ButtonState* Key(KeyCode k) {
    const int i = static_cast<int>(k);
    return i > 0 && i < kKeyCodeCount ? &S().keys[static_cast<std::size_t>(i)] : nullptr;
}

const ButtonState* Mouse(int b) { return b >= 0 && b < kMouseButtonCount ? &S().mouseButtons[static_cast<std::size_t>(b)] : nullptr; }

// One error per unknown name, not one per frame.
void UnknownName(const char* what, std::string_view name) {
    // The list is shared by axes and buttons, so a name already reported as an axis is not
    // reported again as a button.
    auto& reported = InputSystem::Get().reportedNames;
    for (auto& n : reported)
        if (n == name) return;
    reported.emplace_back(name);
    Log::Error("Input {} \"{}\" is not set up", what, name);
}

struct NamedButton {
    std::string_view name;
    int mouse;
    KeyCode key;
};
// A mouse index of -1 means no mouse button: Mouse returns null for it and only the key counts.
constexpr NamedButton kButtons[] = {
    {"Fire1", 0, KeyCode::LeftControl},
    {"Fire2", 1, KeyCode::LeftAlt},
    {"Fire3", 2, KeyCode::LeftShift},
    {"Jump", -1, KeyCode::Space},
};

// Runs the test on the mouse button and the key separately, so pressing left control while mouse
// button 0 is held still makes "Fire1" read as pressed. The key needs no null check because the
// table holds real keys.
template <class F>
bool Named(std::string_view name, F test) {
    for (auto& b : kButtons)
        if (b.name == name) {
            const ButtonState* m = Mouse(b.mouse);
            return (m && test(*m)) || test(*Key(b.key));
        }
    UnknownName("button", name);
    return false;
}

// Opposite keys cancel out: A with D gives 0, while A with the left arrow still gives -1.
float KeyAxis(KeyCode neg1, KeyCode neg2, KeyCode pos1, KeyCode pos2) {
    float v = 0;
    if (Key(neg1)->held || Key(neg2)->held) v -= 1;
    if (Key(pos1)->held || Key(pos2)->held) v += 1;
    return v;
}

}  // namespace

bool Input::GetKey(KeyCode key) {
    const ButtonState* b = Key(key);
    return b && b->held;
}
bool Input::GetKeyDown(KeyCode key) {
    const ButtonState* b = Key(key);
    return b && b->pressed;
}
bool Input::GetKeyUp(KeyCode key) {
    const ButtonState* b = Key(key);
    return b && b->released;
}
bool Input::GetMouseButton(int button) {
    const ButtonState* b = Mouse(button);
    return b && b->held;
}
bool Input::GetMouseButtonDown(int button) {
    const ButtonState* b = Mouse(button);
    return b && b->pressed;
}
bool Input::GetMouseButtonUp(int button) {
    const ButtonState* b = Mouse(button);
    return b && b->released;
}

float Input::GetAxis(std::string_view name) {
    if (name == "Mouse X") return S().mouseAxes.x;
    if (name == "Mouse Y") return S().mouseAxes.y;
    if (name == "Horizontal") return KeyAxis(KeyCode::A, KeyCode::LeftArrow, KeyCode::D, KeyCode::RightArrow);
    if (name == "Vertical") return KeyAxis(KeyCode::S, KeyCode::DownArrow, KeyCode::W, KeyCode::UpArrow);
    UnknownName("axis", name);
    return 0;
}

bool Input::GetButton(std::string_view name) {
    return Named(name, [](const ButtonState& b) { return b.held; });
}
bool Input::GetButtonDown(std::string_view name) {
    return Named(name, [](const ButtonState& b) { return b.pressed; });
}
bool Input::GetButtonUp(std::string_view name) {
    return Named(name, [](const ButtonState& b) { return b.released; });
}

Vec2 Input::mousePosition() { return S().mousePosition; }

CursorLockMode Input::cursorLockState() { return static_cast<CursorLockMode>(InputSystem::Get().cursorLock); }
void Input::SetCursorLockState(CursorLockMode mode) { InputSystem::Get().cursorLock = static_cast<int>(mode); }
bool Input::cursorVisible() { return InputSystem::Get().cursorVisible; }
void Input::SetCursorVisible(bool visible) { InputSystem::Get().cursorVisible = visible; }

bool Input::MouseRay(Ray& out) {
    Camera* cam = Camera::main();
    if (!cam) return false;
    const Vec2 p = S().mousePosition;
    const auto r = cam->ScreenPointToRay(Vec3(p.x, p.y, 0));
    out = Ray(r.origin, r.direction);
    return true;
}

}  // namespace engine
