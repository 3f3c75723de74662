/*
 * Checks which rays hit a UI rectangle and which button a trigger pull clicks. The fixture builds
 * a canvas with a button, a gaze pointer, an input module and a desktop input backend. A test
 * turns the gaze with `Look`, `PullTrigger` sends a press and a release through the backend, and
 * the outcome shows in the click counters and the pointer's hit fields. The first test skips that
 * path and calls the rectangle's ray test directly.
 */
#include "EngineFixture.h"

#include "engine/core/Math.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIRaycaster.h"
#include "engine/ui/XRInputModule.h"
#include "engine/xr/DesktopInputBackend.h"
#include "engine/xr/GazePointer.h"
#include "engine/xr/InputSystem.h"

using namespace engine;

namespace {

// A world-space canvas 2 m in front of a gaze pointer at the origin looking
// along +Z, with a 0.4 x 0.2 m button in the middle.
class UIRayTest : public shamble_test::EngineTest {
protected:
    UIRayTest() {
        canvas = Make("Canvas");
        canvas->transform().SetPosition({0, 0, 2});
        raycaster = canvas->AddComponent<UIRaycaster>();
        buttonObj = Make("Confirm", canvas);
        rect = buttonObj->AddComponent<RectTransform>();
        rect->size = {0.4f, 0.2f};
        button = buttonObj->AddComponent<Button>();
        button->AddListener([this] { ++clicks; });
        gaze = Make("Gaze")->AddComponent<GazePointer>();
        Make("EventSystem")->AddComponent<XRInputModule>();
        // The input system takes ownership of the backend; `desk` is a borrowed pointer for
        // pushing button states.
        desk = InputSystem::Get().AddBackend(std::make_unique<DesktopInputBackend>());
    }
    void Look(float yawDegrees, float pitchDegrees = 0) {
        gaze->transform().SetRotation(math::Euler(pitchDegrees, yawDegrees, 0));
    }
    // Press and release get a tick each, so the input module sees both states as separate frames.
    void PullTrigger() {
        desk->PushXRButton(XRButton::IndexTrigger, true);
        Tick();
        desk->PushXRButton(XRButton::IndexTrigger, false);
        Tick();
    }

    GameObject* canvas;
    GameObject* buttonObj;
    UIRaycaster* raycaster;
    RectTransform* rect;
    Button* button;
    GazePointer* gaze;
    DesktopInputBackend* desk;
    int clicks = 0;
};

TEST_F(UIRayTest, RectangleHitsFollowPivotScaleAndFacing) {
    // At scale 1 a centred pivot spans x from -0.2 to 0.2, so a ray at 0.25 misses; scale 2 widens
    // that to 0.4 each way and it hits. With pivot x 0 the span is 0 to 0.4, so 0.3 hits and -0.1
    // misses.
    struct Case {
        const char* name;
        Vec2 pivot;
        Vec3 scale;
        Vec3 origin, direction;
        bool hit;
    } cases[] = {
        {"centre", {0.5f, 0.5f}, {1, 1, 1}, {0, 0, 0}, {0, 0, 1}, true},
        {"outside the width", {0.5f, 0.5f}, {1, 1, 1}, {0.25f, 0, 0}, {0, 0, 1}, false},
        {"scaled up to reach", {0.5f, 0.5f}, {2, 2, 1}, {0.25f, 0, 0}, {0, 0, 1}, true},
        {"pivot at the left edge", {0, 0.5f}, {1, 1, 1}, {0.3f, 0, 0}, {0, 0, 1}, true},
        {"pivot at the left edge, left of it", {0, 0.5f}, {1, 1, 1}, {-0.1f, 0, 0}, {0, 0, 1}, false},
        {"behind the ray", {0.5f, 0.5f}, {1, 1, 1}, {0, 0, 3}, {0, 0, 1}, false},
        {"parallel", {0.5f, 0.5f}, {1, 1, 1}, {0, 0, 0}, {1, 0, 0}, false},
    };
    for (auto& c : cases) {
        rect->pivot = c.pivot;
        buttonObj->transform().SetLocalScale(c.scale);
        float d;
        Vec3 p;
        EXPECT_EQ(rect->Raycast(c.origin, c.direction, d, p), c.hit) << c.name;
        // The distance is read for hits alone, since `d` starts uninitialized. Each hitting ray
        // starts at z 0 with a unit direction, so it is 2.
        if (c.hit) {
            EXPECT_NEAR(d, 2, 1e-4) << c.name;
        }
    }
}

TEST_F(UIRayTest, TheTriggerClicksWhatTheGazePointsAt) {
    Look(0);
    PullTrigger();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(gaze->hasHit);
    EXPECT_NEAR(gaze->hitPoint.z, 2, 1e-4);

    // At 30 degrees the ray crosses the canvas plane at x = 2 * tan(30), about 1.15 m, far past
    // the button's 0.2 m half width.
    Look(30);  // off to the side: nothing under the cursor
    PullTrigger();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(gaze->hasHit);
}

TEST_F(UIRayTest, SwitchingTheRayInputOffStopsClicks) {
    Look(0);
    raycaster->SetEnabled(false);
    PullTrigger();
    EXPECT_EQ(clicks, 0);
    raycaster->SetEnabled(true);
    // With the raycaster back on, the button's own switch must block the click by itself.
    button->interactable = false;
    PullTrigger();
    EXPECT_EQ(clicks, 0);
    button->interactable = true;
    PullTrigger();
    EXPECT_EQ(clicks, 1);
}

TEST_F(UIRayTest, TheNearestButtonTakesTheClick) {
    auto* nearObj = Make("Near", canvas);
    // Sits 1.5 m from the gaze on the same line as the 2 m button, so the ray crosses both and
    // distance decides.
    nearObj->transform().SetLocalPosition({0, 0, -0.5f});
    nearObj->AddComponent<RectTransform>()->size = {0.1f, 0.1f};
    int nearClicks = 0;
    nearObj->AddComponent<Button>()->AddListener([&] { ++nearClicks; });
    Look(0);
    PullTrigger();
    EXPECT_EQ(nearClicks, 1);
    EXPECT_EQ(clicks, 0);
}

}  // namespace
