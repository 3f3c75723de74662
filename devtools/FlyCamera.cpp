/*
 * Moves and turns its own transform each frame from keys and mouse while the cursor is captured.
 * Cursor visibility is the only mode switch: visible means the camera holds still. Start captures
 * the cursor, and Update toggles it.
 */
#include "devtools/FlyCamera.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "engine/xr/Input.h"
#include <cmath>

using engine::Input;
using engine::KeyCode;

// Takes off one turn at most: 350 gives 350 - 360 = -10, while 180 stays 180.
float FlyCamera::MakeRelative(float euler) {
    const float wrapped = euler - std::floor(euler / 360.0f) * 360.0f;
    return wrapped > 180.0f ? euler - 360.0f : euler;
}

void FlyCamera::Start() {
    Input::SetCursorVisible(false);
    Input::SetCursorLockState(engine::CursorLockMode::Locked);
}

void FlyCamera::Update() {
    if (Input::cursorVisible()) {
        if (Input::GetKeyDown(KeyCode::BackQuote)) {
            Input::SetCursorVisible(false);
            Input::SetCursorLockState(engine::CursorLockMode::Locked);
        }
        // Returning here keeps the key press that captured the cursor from freeing it again at the
        // end of the same call.
        return;
    }

    engine::Vec3 move{0, 0, 0};
    if (Input::GetKey(KeyCode::W)) move.z += 1;
    if (Input::GetKey(KeyCode::S)) move.z -= 1;
    if (Input::GetKey(KeyCode::A)) move.x -= 1;
    if (Input::GetKey(KeyCode::D)) move.x += 1;

    auto& t = transform();
    // Turns the step from the camera's axes into the space it is added in. The keys are not
    // normalized, so W and D together move about 1.41 times as fast.
    const engine::Vec3 step = t.TransformVector(move * Speed * engine::Time::deltaTime());
    t.SetLocalPosition(t.localPosition() + step);

    const engine::Vec3 euler = t.localEulerAngles();
    const float sign = InvertMouse ? -1.0f : 1.0f;
    // The angle must be made signed before the clamp: 350 plus 5 becomes -5, where the raw 355
    // would be cut to the upper limit.
    const float pitch = engine::math::Clamp(Input::GetAxis("Mouse Y") * MouseSensitivity * sign + MakeRelative(euler.x),
                                            -kPitchLimit, kPitchLimit);
    const float yaw = Input::GetAxis("Mouse X") * MouseSensitivity + MakeRelative(euler.y);
    // Roll is reset to zero every frame.
    t.SetLocalEulerAngles({pitch, yaw, 0});

    if (Input::GetKeyDown(KeyCode::BackQuote)) {
        Input::SetCursorVisible(true);
        Input::SetCursorLockState(engine::CursorLockMode::None);
    }
}

SHAMBLE_COMPONENT(FlyCamera) {
    SHAMBLE_FIELD(Speed);
    SHAMBLE_FIELD(MouseSensitivity);
    SHAMBLE_FIELD(InvertMouse);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterDevtoolsFlyCameraTypes(engine::TypeRegistry& types) {
    types.Register<FlyCamera>();
}
// registered types (convert_registration.py): end
