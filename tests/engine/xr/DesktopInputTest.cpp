/*
 * Drives a desktop input backend with pushed events and checks what the game-facing queries report
 * once a frame has run. Events wait in the backend's queue until Tick runs the Input phase, which
 * applies them in push order, so the tests follow a push, tick, query pattern. Edges such as key
 * down last one frame, while held state carries over to later frames. The same backend also feeds
 * the controller queries, so a mouse can play the part of a tracked remote.
 */
#include "EngineFixture.h"

#include "engine/core/Math.h"
#include "engine/render/Camera.h"
#include "engine/xr/DesktopInputBackend.h"
#include "engine/xr/Input.h"
#include "engine/xr/InputSystem.h"
#include "engine/xr/XRInput.h"

using namespace engine;

namespace {

class DesktopInputTest : public shamble_test::EngineTest {
protected:
    // The input system takes ownership of the backend and AddBackend hands back a plain pointer,
    // so desk must not be deleted here.
    DesktopInputTest() { desk = InputSystem::Get().AddBackend(std::make_unique<DesktopInputBackend>()); }
    DesktopInputBackend* desk = nullptr;
};

TEST_F(DesktopInputTest, EventsBetweenFramesApplyInOrderNextFrame) {
    desk->PushKey(KeyCode::F, true);
    desk->PushKey(KeyCode::F, false);  // a quick tap between two frames
    desk->PushKey(KeyCode::Space, true);
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::F));  // nothing before the Input phase
    Tick();
    // Press and release land in the same frame, so both edges are reported although the key ends
    // up not held. A tap shorter than a frame is therefore not lost.
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::F));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::F));
    EXPECT_FALSE(Input::GetKey(KeyCode::F));
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    Tick();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::F));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(Input::GetKey(KeyCode::Space));
    // A second press while held is not a new press.
    desk->PushKey(KeyCode::Space, true);
    Tick();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_EQ(desk->queued(), 0);
}

TEST_F(DesktopInputTest, MouseMovementFeedsTheAxesForOneFrame) {
    desk->PushMousePosition({100, 100});  // first position: no movement
    Tick();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0);
    desk->PushMousePosition({110, 95});
    desk->PushMousePosition({130, 95});
    Tick();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 3.0f);  // 30 px at 0.1 per pixel
    // Y goes from 100 to 95 and then stays, so -5 px at 0.1 per pixel gives -0.5. Movement from
    // several events in one frame is summed.
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), -0.5f);
    EXPECT_EQ(Input::mousePosition(), Vec2(130, 95));
    Tick();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0);
    // A delta needs no earlier position to compare with: -10 at 0.1 per pixel gives -1.
    desk->PushMouseDelta({-10, 0});  // locked cursor
    Tick();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), -1.0f);
}

TEST_F(DesktopInputTest, NamedButtonsAndAxesTable) {
    struct Case {
        const char* name;
        // -1 marks a row with no mouse button, whose mouse half the loop skips.
        int mouse;
        KeyCode key;
    } cases[] = {{"Fire1", 0, KeyCode::LeftControl}, {"Fire2", 1, KeyCode::LeftAlt}, {"Fire3", 2, KeyCode::LeftShift},
                 {"Jump", -1, KeyCode::Space}};
    for (auto& c : cases) {
        if (c.mouse >= 0) {
            desk->PushMouseButton(c.mouse, true);
            Tick();
            EXPECT_TRUE(Input::GetButtonDown(c.name)) << c.name;
            EXPECT_TRUE(Input::GetMouseButtonDown(c.mouse)) << c.name;
            // The mouse button has to come up before the key is tried, because either one holds
            // the named button and the last check in the loop expects it to read false.
            desk->PushMouseButton(c.mouse, false);
            Tick();
            EXPECT_TRUE(Input::GetButtonUp(c.name)) << c.name;
        }
        desk->PushKey(c.key, true);
        Tick();
        EXPECT_TRUE(Input::GetButton(c.name)) << c.name;
        desk->PushKey(c.key, false);
        Tick();
        EXPECT_FALSE(Input::GetButton(c.name)) << c.name;
    }
    // A and UpArrow are not released afterwards, so A is still held when D joins it and -1 + 1
    // gives 0.
    desk->PushKey(KeyCode::A, true);
    desk->PushKey(KeyCode::UpArrow, true);
    Tick();
    EXPECT_EQ(Input::GetAxis("Horizontal"), -1);
    EXPECT_EQ(Input::GetAxis("Vertical"), 1);
    desk->PushKey(KeyCode::D, true);  // both ways cancel
    Tick();
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0);

    // Unknown names read as nothing, with one error per name.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(Input::GetButton("Fire9"));
        EXPECT_EQ(Input::GetAxis("Mouse Z"), 0);
    }
    // Six failed lookups over three rounds leave two errors, one for each of the two unknown
    // names.
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_FALSE(Input::GetMouseButton(5));
    EXPECT_FALSE(Input::GetKey(KeyCode::None));
}

TEST_F(DesktopInputTest, MouseRayGoesFromTheMainCameraThroughTheCursor) {
    Ray ray;
    EXPECT_FALSE(Input::MouseRay(ray));  // no camera yet
    auto* camObj = Make("Camera");
    camObj->SetTag("MainCamera");
    camObj->AddComponent<Camera>();
    camObj->transform().SetPosition({0, 1, -5});
    Screen::SetResolution(800, 600);
    desk->PushMousePosition({400, 300});
    Tick();
    ASSERT_TRUE(Input::MouseRay(ray));
    // (400, 300) is the centre of an 800 by 600 screen, so the ray runs straight along the
    // unrotated camera's forward axis, +z, and starts at the camera's height of 1.
    EXPECT_NEAR(ray.direction.z, 1, 1e-4);
    EXPECT_NEAR(ray.origin.y, 1, 1e-4);
    desk->PushMousePosition({800, 300});  // right edge: the ray leans right
    Tick();
    ASSERT_TRUE(Input::MouseRay(ray));
    EXPECT_GT(ray.direction.x, 0.3f);
}

TEST_F(DesktopInputTest, TheMouseCanStandInForTheController) {
    desk->PushActiveController(XRController::LTrackedRemote);
    desk->PushControllerRotation(XRController::LTrackedRemote, math::Euler(0, 90, 0));
    desk->PushXRButton(XRButton::IndexTrigger, true);
    // X is out of range and clamps from -2 to -1, while 0.5 passes through unchanged.
    desk->PushTouchpad({-2, 0.5f});
    Tick();
    EXPECT_EQ(XRInput::GetActiveController(), XRController::LTrackedRemote);
    EXPECT_TRUE(XRInput::GetDown(XRButton::IndexTrigger));
    // The button was pushed while the left remote was active, so it counts for that hand and
    // asking about the right one gives false.
    EXPECT_FALSE(XRInput::Get(XRButton::IndexTrigger, XRController::RTrackedRemote));
    EXPECT_EQ(XRInput::GetTouchpadPosition(), Vec2(-1, 0.5f));
    EXPECT_LT(math::Angle(XRInput::GetLocalControllerRotation(), math::Euler(0, 90, 0)), 1e-3f);
}

TEST_F(DesktopInputTest, CursorLockAndVisibilityAreKept) {
    Input::SetCursorLockState(CursorLockMode::Locked);
    Input::SetCursorVisible(false);
    EXPECT_EQ(Input::cursorLockState(), CursorLockMode::Locked);
    EXPECT_FALSE(Input::cursorVisible());
    Input::SetCursorLockState(CursorLockMode::None);
    Input::SetCursorVisible(true);
    EXPECT_TRUE(Input::cursorVisible());
}

}  // namespace
