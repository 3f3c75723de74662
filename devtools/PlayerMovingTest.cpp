#include "devtools/PlayerMovingTest.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/xr/XRInput.h"
#include "engine/data/Registration.h"

using engine::XRButton;
using engine::XRInput;

void PlayerMovingTest::Start() { myTrans = &transform(); }

void PlayerMovingTest::Update() {
    engine::Transform* me = myTrans.Get();
    if (!me || !XRInput::Get(XRButton::Touchpad)) return;
    engine::Transform* eye = leftEye.Get();
    if (!eye) {
        if (!reportedNoEye_) engine::Log::Error("PlayerMovingTest on '{}': no leftEye set; cannot walk", gameObject().name());
        reportedNoEye_ = true;
        return;
    }
    const engine::Vec2 pad = XRInput::GetTouchpadPosition();
    const float step = speed * engine::Time::deltaTime();
    // The eye's world directions are applied along our own axes, as the rig
    // was laid out for.
    if (pad.y > 0.5f)
        me->Translate(eye->forward() * step);
    else if (pad.y < -0.5f)
        me->Translate(-eye->forward() * step);
    if (pad.x > 0.5f)
        me->Translate(eye->right() * step);
    else if (pad.x < -0.5f)
        me->Translate(-eye->right() * step);
}

SHAMBLE_COMPONENT(PlayerMovingTest) {
    SHAMBLE_FIELD(speed);
    SHAMBLE_FIELD(leftEye);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterDevtoolsPlayerMovingTestTypes(engine::TypeRegistry& types) {
    types.Register<PlayerMovingTest>();
}
// registered types (convert_registration.py): end
