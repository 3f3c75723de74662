// The debug camera and the scene toys, driven through scripted input.
#include "EngineFixture.h"
#include "combat/TargetController.h"
#include "devtools/EditorSettings.h"
#include "devtools/FlyCamera.h"
#include "devtools/OldLevelDirector.h"
#include "devtools/PlayerMovingTest.h"
#include "devtools/SceneToys.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/xr/Input.h"
#include "engine/xr/InputSystem.h"
#include "engine/xr/ScriptedInputBackend.h"
#include "framework/EndMarker.h"
#include "framework/MessageSystemAdmin.h"
#include "game/Player.h"
#include <cmath>
#include <string>

namespace {
using engine::LogLevel;
using engine::Vec3;

// Base for the toy tests. Script keeps no handle to the backend it installs, so the tests that run
// several scripts in a loop add and remove theirs by hand through the pointer AddBackend returns.
class DevToysTest : public shamble_test::EngineTest {
protected:
    DevToysTest() { Quorvel::MessageSystemAdmin::Reset(); }
    ~DevToysTest() override { Quorvel::MessageSystemAdmin::Reset(); }

    // Installs a script of input entries (the inside of "inputs": [...]).
    void Script(const std::string& entries) {
        auto b = engine::ScriptedInputBackend::FromJson("{\"inputs\": [" + entries + "]}");
        // ASSERT_NE leaves the enclosing function with a plain return, so this helper has to stay
        // void.
        ASSERT_NE(b, nullptr);
        engine::InputSystem::Get().AddBackend(std::move(b));
    }
    static void ExpectNear(const Vec3& a, const Vec3& b, float eps = 1e-3f) {
        EXPECT_NEAR(a.x, b.x, eps);
        EXPECT_NEAR(a.y, b.y, eps);
        EXPECT_NEAR(a.z, b.z, eps);
    }
};

// Angles come from a rotation, so they lie in [0, 360); 710 shows the
// single step back.
TEST_F(DevToysTest, MakeRelativeWrapsAnglesAbove180) {
    struct Case {
        // Above 180 one full turn is taken off: 350 - 360 = -10 and 180.5 - 360 = -179.5. Exactly
        // 180 stays as it is, and 710 becomes 350 because the subtraction is not repeated.
        float in, out;
    } cases[] = {{350, -10}, {180, 180}, {180.5f, -179.5f}, {0, 0}, {10, 10}, {359.9f, -0.1f}, {710, 350}};
    for (const auto& c : cases) EXPECT_NEAR(FlyCamera::MakeRelative(c.in), c.out, 1e-3f) << c.in;
}

TEST_F(DevToysTest, FlyCameraLocksTheCursorAndMovesWithKeys) {
    // A press without a release stays held, so both keys act through all 30 frames.
    Script(R"({"frame": 1, "press": "key:W"}, {"frame": 1, "press": "key:D"})");
    auto* cam = Make("Cam")->AddComponent<FlyCamera>();
    cam->Speed = 2;
    Tick(30);
    EXPECT_FALSE(engine::Input::cursorVisible());
    EXPECT_EQ(engine::Input::cursorLockState(), engine::CursorLockMode::Locked);
    // The first frame is Start's; keys act from then on at 2 units/s.
    const Vec3 p = cam->transform().localPosition();
    // Forward and right move at the same rate and are not scaled down for the diagonal, so both
    // axes must match.
    EXPECT_NEAR(p.z, p.x, 1e-4f);
    // The tolerance is one frame of travel, because Start takes up the first frame: at 60 frames a
    // second, 29 moving frames give 2 * 29 / 60, about 0.97, against the full 1.0.
    EXPECT_NEAR(p.z, 2.0f * 30 * kFrame, 2.0f * kFrame + 1e-4f);
    EXPECT_GT(p.z, 0.9f);
}

TEST_F(DevToysTest, FlyCameraOppositeKeysCancelAndMoveFollowsItsOwnAxes) {
    Script(R"({"frame": 1, "press": "key:W"}, {"frame": 1, "press": "key:S"}, {"frame": 1, "press": "key:A"})");
    auto* g = Make("Cam");
    // The quarter turn tells local axes from world axes: if A moved along the world's left, x
    // would change and z would stay at 0.
    g->transform().SetLocalEulerAngles({0, 90, 0});  // facing +X: its left is +Z
    g->AddComponent<FlyCamera>();
    Tick(10);
    const Vec3 p = g->transform().localPosition();
    EXPECT_NEAR(p.x, 0, 1e-4f);  // W and S cancel
    EXPECT_GT(p.z, 0.1f);        // A moves to the camera's left
    EXPECT_NEAR(p.y, 0, 1e-4f);
}

TEST_F(DevToysTest, FlyCameraPitchStopsShortOfStraightUpAndDown) {
    struct Case {
        float mouseY;
        bool invert;
        float pitch;
    } cases[] = {{500, false, 89.9999f}, {-500, false, -89.9999f}, {500, true, -89.9999f}, {20, false, 20}, {20, true, -20}};
    for (const auto& c : cases) {
        auto* g = Make("Cam");
        auto* cam = g->AddComponent<FlyCamera>();
        cam->InvertMouse = c.invert;
        // Start gets a frame of its own, so the mouse step lands on a camera that is already
        // running. The script's frame 1 is the first tick after the backend is added, not the
        // engine's first frame.
        Tick(1);  // Start
        engine::InputSystem::Get().state().mouseAxes = {0, 0};
        // The axes are cleared at the start of each frame's input, so feed them by script.
        auto b = engine::ScriptedInputBackend::FromJson(
            "{\"inputs\": [{\"frame\": 1, \"mouseMove\": [7, " + std::to_string(c.mouseY) + "]}]}");
        auto* raw = engine::InputSystem::Get().AddBackend(std::move(b));
        Tick(1);
        // The backend goes before the next case, so that just one script drives the input at a
        // time.
        engine::InputSystem::Get().RemoveBackend(raw);
        const Vec3 e = g->transform().localEulerAngles();
        // Euler angles read back in [0, 360), so a pitch of -20 comes out as 340 and has to be
        // wrapped before it is compared.
        EXPECT_NEAR(FlyCamera::MakeRelative(e.x), c.pitch, 2e-3f) << c.mouseY << " " << c.invert;
        // Yaw is 7 in all the cases, which shows that InvertMouse touches pitch alone.
        EXPECT_NEAR(FlyCamera::MakeRelative(e.y), 7, 2e-3f);
        EXPECT_NEAR(FlyCamera::MakeRelative(e.z), 0, 2e-3f);
        engine::Engine::DestroyImmediate(g);
    }
}

TEST_F(DevToysTest, FlyCameraHoldsStillWhileTheCursorIsFree) {
    // Back-quote frees the cursor on frame 3; keys and mouse are ignored until
    // it is pressed again on frame 20.
    Script(R"({"frame": 3, "tap": "key:BackQuote"}, {"frame": 5, "press": "key:W"},
              {"frame": 6, "mouseMove": [30, 30]}, {"frame": 20, "tap": "key:BackQuote"})");
    auto* g = Make("Cam");
    g->AddComponent<FlyCamera>();
    Tick(3);
    EXPECT_TRUE(engine::Input::cursorVisible());
    EXPECT_EQ(engine::Input::cursorLockState(), engine::CursorLockMode::None);
    // W goes down on frame 5 and the mouse moves on frame 6, both while the cursor is free, so
    // neither may leave a trace in position or rotation.
    Tick(16);  // through frame 19
    EXPECT_TRUE(engine::Input::cursorVisible());
    ExpectNear(g->transform().localPosition(), {0, 0, 0});
    ExpectNear(g->transform().localEulerAngles(), {0, 0, 0});
    Tick(1);  // frame 20: captured again, and not freed by the same press
    EXPECT_FALSE(engine::Input::cursorVisible());
    EXPECT_EQ(engine::Input::cursorLockState(), engine::CursorLockMode::Locked);
    // The script presses W just once, on frame 5. Movement now shows that the camera reads the
    // held state and needs no new key press after capture.
    Tick(5);
    EXPECT_GT(g->transform().localPosition().z, 0.0f);  // W still held
}

TEST_F(DevToysTest, RotationPerFrameTurnsPerFrameNotPerSecond) {
    // Both objects turn during both runs. The yaw of slow is read after the first run and that of
    // fast after the second, with a reset to identity between them.
    auto* slow = Make("Slow")->AddComponent<RotationPerFrame>();
    auto* fast = Make("Fast")->AddComponent<RotationPerFrame>();
    slow->rotPerFrame = fast->rotPerFrame = {0, 1, 0};
    // One second at 30 and at 60 frames a second.
    Tick(30, 1.0f / 30);
    const float slowYaw = slow->transform().localEulerAngles().y;
    // Without this reset fast would carry its 30 degrees from the first run into the second and
    // end at 90.
    for (auto* r : {slow, fast}) r->transform().SetLocalRotation(engine::kIdentity);
    Tick(60, 1.0f / 60);
    // One degree a frame gives 30 after 30 frames and 60 after 60. If the turn were scaled by
    // frame time, both would read 1.
    EXPECT_NEAR(slowYaw, 30, 1e-2f);
    EXPECT_NEAR(fast->transform().localEulerAngles().y, 60, 1e-2f);
}

TEST_F(DevToysTest, ToggleOnAndOffFollowsTheSineOncePerPeriod) {
    auto* g = Make("Blinker");
    g->AddComponent<ToggleOnAndOff>();  // frequency 1
    // Sampled just after each whole second: sin(1), sin(2), sin(3) > 0;
    // sin(4), sin(5), sin(6) < 0; sin(7) > 0. It must come back on while inactive.
    const bool expected[] = {true, true, true, false, false, false, true};
    // The three extra frames put each sample about 0.05 s after a whole second, so that second's
    // toggle has already happened and the next one is still far off.
    Tick(3);  // a little past the start
    for (int s = 0; s < 7; ++s) {
        Tick(60);
        // The seventh sample matters most: the object has been inactive for three seconds by then,
        // so whatever switches it back on cannot depend on its own per-frame update.
        EXPECT_EQ(g->activeSelf(), expected[s]) << "after second " << s + 1;
    }
}

TEST_F(DevToysTest, ToggleOnAndOffRefusesANonPositiveFrequency) {
    auto* g = Make("Blinker");
    // The value is set after AddComponent but before the first tick, so the check on frequency has
    // to happen later than creation.
    g->AddComponent<ToggleOnAndOff>()->frequency = 0;
    Tick(120);
    EXPECT_TRUE(g->activeSelf());
    // After 120 frames there is still one error, so the component gives up instead of reporting
    // again each period, and the object is left switched on.
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("frequency must be above 0"));
}

TEST_F(DevToysTest, PlayerMovingTestWalksOnlyWhileTheTouchpadIsHeld) {
    auto* eye = Make("LeftEye");
    eye->transform().SetLocalEulerAngles({0, 90, 0});  // forward +X, right -Z
    auto* rig = Make("Rig");
    auto* walk = rig->AddComponent<PlayerMovingTest>();
    walk->speed = 3;
    walk->leftEye = &eye->transform();
    // Touched from frame 1 (up and right), held down from frame 11 to 20.
    Script(R"({"frame": 1, "controller": "right"}, {"frame": 1, "touchpad": [0.9, 0.9]},
              {"frame": 11, "press": "touchpad"}, {"frame": 21, "release": "touchpad"})");
    Tick(10);
    ExpectNear(rig->transform().position(), {0, 0, 0});
    Tick(10);
    // Ten frames are walked, 11 to 20: the frame of the press counts and the frame of the release
    // does not. At speed 3 and 60 frames a second that is 0.5 units.
    const float d = 3 * 10 * kFrame;
    // Up moves along the eye's forward, +X, and right along its right, -Z. Each axis gets the full
    // distance, so the diagonal is longer than a straight walk.
    ExpectNear(rig->transform().position(), {d, 0, -d});
    Tick(10);
    ExpectNear(rig->transform().position(), {d, 0, -d});
}

TEST_F(DevToysTest, PlayerMovingTestDeadZoneAndDirections) {
    struct Case {
        float x, y;
        Vec3 dir;
    } cases[] = {{0.4f, -0.4f, {0, 0, 0}}, {0, -0.9f, {0, 0, -1}}, {-0.9f, 0, {-1, 0, 0}}, {-0.9f, -0.9f, {-1, 0, -1}}};
    for (const auto& c : cases) {
        auto* eye = Make("LeftEye");
        auto* rig = Make("Rig");
        auto* walk = rig->AddComponent<PlayerMovingTest>();
        walk->speed = 1;
        walk->leftEye = &eye->transform();
        auto b = engine::ScriptedInputBackend::FromJson("{\"inputs\": [{\"frame\": 1, \"controller\": \"left\"}, {\"frame\": 1, \"touchpad\": [" +
                                                        std::to_string(c.x) + ", " + std::to_string(c.y) +
                                                        "]}, {\"frame\": 1, \"press\": \"touchpad\"}]}");
        auto* raw = engine::InputSystem::Get().AddBackend(std::move(b));
        Tick(1);  // Start; already walks this frame
        // The first tick may already have moved the rig, so the walk is measured from here: six
        // more frames at speed 1 give 0.1 units along each active axis.
        const Vec3 start = rig->transform().position();
        Tick(6);
        ExpectNear(rig->transform().position() - start, c.dir * (6 * kFrame));
        engine::InputSystem::Get().RemoveBackend(raw);
        // The script holds the touchpad and never releases it, so the shared input state is
        // cleared by hand, or the next case would start with the pad still pressed.
        engine::InputSystem::Get().state() = engine::InputState{};
        engine::Engine::DestroyImmediate(rig);
        engine::Engine::DestroyImmediate(eye);
    }
}

TEST_F(DevToysTest, PlayerMovingTestWithoutAnEyeReportsOnce) {
    Make("Rig")->AddComponent<PlayerMovingTest>()->speed = 1;
    Script(R"({"frame": 1, "controller": "right"}, {"frame": 1, "touchpad": [0, 1]}, {"frame": 1, "press": "touchpad"})");
    Tick(10);
    // The pad is held for all ten frames, yet the missing eye is reported a single time.
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("no leftEye"));
}

class OldLevelDirectorTest : public DevToysTest {
protected:
    engine::NavMeshAgent* PlayerOnFloor() {
        auto* floor = Make("Floor");
        // The floor is 0.2 thick and centred at -0.1, which puts its top at y = 0, level with the
        // marker and aim points. It reaches 10 units each way from the origin, so those points lie
        // on it.
        floor->transform().SetPosition({0, -0.1f, 0});
        floor->AddComponent<engine::NavMeshSurface>()->size = Vec3(20, 0.2f, 20);
        auto* p = Make("Player");
        p->AddComponent<Player>();
        return p->AddComponent<engine::NavMeshAgent>();
    }
};

TEST_F(OldLevelDirectorTest, WalksToTheEndMarkerThenToTheAimPointOnAPress) {
    auto* agent = PlayerOnFloor();
    auto* end = Make("End");
    end->transform().SetPosition({5, 0, 4});
    end->AddComponent<EndMarker>();
    auto* aim = Make("Aim")->AddComponent<TargetController>();
    Script(R"({"frame": 1, "controller": "right"}, {"frame": 30, "tap": "touchpad"})");
    // The director comes last because it looks up the player while it is being added: agent() and
    // body() are checked before a single tick has run.
    auto* dir = Make("Director")->AddComponent<OldLevelDirector>();
    EXPECT_EQ(dir->agent(), agent);
    EXPECT_EQ(dir->body(), &agent->transform());
    Tick(2);
    ExpectNear(agent->destination(), {5, 0, 4}, 0.05f);
    // Removing the component rather than the object uses the marker up while leaving the rest of
    // its object in the scene.
    EXPECT_EQ(end->GetComponent<EndMarker>(), nullptr);  // used up; the object stays
    EXPECT_TRUE(end->activeSelf());
    Tick(26);  // through frame 28
    aim->contactPoint = {-3, 0, 2};
    Tick(1);  // frame 29: no press yet
    // The aim point has already moved, but the agent keeps its old goal. The point is taken at the
    // press and is not followed from frame to frame.
    ExpectNear(agent->destination(), {5, 0, 4}, 0.05f);
    aim->contactPoint = {-3, 0, 2};
    Tick(1);  // frame 30: the press
    ExpectNear(agent->destination(), {-3, 0, 2}, 0.05f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(OldLevelDirectorTest, MissingPiecesAreReportedAndLeaveItIdle) {
    struct Case {
        bool player, agent, marker, aim;
        const char* message;
    } cases[] = {
        {false, false, true, true, "no Player in the scene"},
        {true, false, true, true, "has no NavMeshAgent"},
        {true, true, false, true, "no EndMarker in the scene"},
        {true, true, true, false, "no TargetController in the scene"},
    };
    for (const auto& c : cases) {
        // A capture for each case starts from zero, so the count of one error is not mixed with
        // the errors of earlier rows.
        engine::LogCapture caseLog;
        std::vector<engine::GameObject*> made;
        if (c.player) {
            auto* p = Make("Player");
            p->AddComponent<Player>();
            if (c.agent) p->AddComponent<engine::NavMeshAgent>();
            made.push_back(p);
        }
        if (c.marker) {
            made.push_back(Make("End"));
            made.back()->AddComponent<EndMarker>();
        }
        if (c.aim) {
            made.push_back(Make("Aim"));
            made.back()->AddComponent<TargetController>();
        }
        // The director is again made last, so what it fails to find is truly absent and not just
        // added too late.
        made.push_back(Make("Director"));
        made.back()->AddComponent<OldLevelDirector>();
        auto b = engine::ScriptedInputBackend::FromJson(
            R"({"inputs": [{"frame": 1, "controller": "right"}, {"frame": 3, "tap": "touchpad"}, {"frame": 6, "tap": "touchpad"}]})");
        auto* raw = engine::InputSystem::Get().AddBackend(std::move(b));
        // Eight frames cover both touchpad taps, at 3 and 6. An idle director has to ignore them,
        // since a second message would break the count of one.
        Tick(8);
        EXPECT_EQ(caseLog.Count(LogLevel::Error), 1) << c.message;
        EXPECT_TRUE(caseLog.Contains(c.message)) << c.message;
        engine::InputSystem::Get().RemoveBackend(raw);
        for (auto* g : made) engine::Engine::DestroyImmediate(g);
        Tick(1);
    }
}

TEST_F(DevToysTest, EditorSettingHoldersKeepTheirDefaults) {
    auto* g = Make("Sim");
    auto* sc = g->AddComponent<SimulatorController>();
    EXPECT_FALSE(sc->mousePointAndFire);
    EXPECT_EQ(sc->mousePointAndFireLayerMask, 0);
    // This one is a static flag, so it is read without adding a component. A test that changed it
    // would have to set it back.
    EXPECT_FALSE(ScreenshotTool::pauseSimController);
    EXPECT_TRUE(g->AddComponent<TestUlmar>()->actionSequence.empty());
    // A few frames with nothing configured must pass without an error.
    Tick(3);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
