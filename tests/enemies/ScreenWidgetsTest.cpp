/*
 * Runs a hover bar and an off-screen arrow through simulated frames and checks where they land on
 * the screen and whether their images show. The fixture supplies a camera, a target straight ahead
 * of it and a pool; the tests then move the target or change a widget's fields, tick, and read
 * positions, scales and images. OnSpawned and OnDespawned are called by hand with that pool, so
 * the hand-out and return paths run without a real spawn. Both widgets leave the screen by parking
 * at (-999, 0, 0).
 */
#include "EngineFixture.h"

#include "enemies/HoverBar.h"
#include "enemies/OffscreenIndicator.h"
#include "engine/core/Math.h"
#include "engine/pool/Pool.h"
#include "engine/pool/PoolManager.h"
#include "engine/render/Camera.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "framework/PlayerRig.h"
#include <cmath>
#include <vector>

using namespace engine;

namespace {

// The game's Player is one kind of rig; the enemies see only the rig.
class StandInPlayer : public PlayerRig {};

// An 800 x 600 screen seen by a camera at the origin looking along +Z.
class ScreenWidgetsTest : public shamble_test::EngineTest {
protected:
    ScreenWidgetsTest() {
        Screen::SetResolution(800, 600);
        cam = Make("head");
        cam->AddComponent<Camera>();
        target = Make("zombie");
        // Straight ahead of the camera, so the target projects to the screen centre, (400, 300),
        // until a test moves it.
        target->transform().SetPosition(Vec3(0, 0, 5));
        pool = PoolManager::Pools().Create("Widgets");
    }
    // The pool manager and the static playerTrans_ both outlive a test. Without this clean-up the
    // next test would find the name "Widgets" taken, and the arrow could hold on to a player from
    // an earlier test.
    ~ScreenWidgetsTest() override {
        PoolManager::Pools().Destroy("Widgets");
        OffscreenIndicator::playerTrans_ = nullptr;
    }

    // Builds a bar with three images: its own, the fill's and the chaser's. OnSpawned comes after
    // the parts are linked, because no pool hands this bar out, and the target is set last, as a
    // user of a spawned bar would do.
    HoverBar* MakeBar() {
        GameObject* go = Make("bar");
        go->AddComponent<RectTransform>();
        go->AddComponent<Image>();
        GameObject* fill = Make("fill", go);
        fill->AddComponent<Image>();
        GameObject* chaser = Make("chaser", go);
        chaser->AddComponent<Image>();
        auto* bar = go->AddComponent<HoverBar>();
        bar->fill = fill;
        bar->chaser = chaser;
        bar->maxvalue = 1;
        bar->OnSpawned(*pool);
        bar->target = &target->transform();
        return bar;
    }
    // Gives 0 when the bar is hidden and 3 when it is fully shown; a value between them would mean
    // that the images were not switched together.
    static int ImagesOn(HoverBar* bar) {
        int n = 0;
        for (auto& i : bar->barimgs) n += i->enabled() ? 1 : 0;
        return n;
    }

    GameObject* cam = nullptr;
    GameObject* target = nullptr;
    Pool* pool = nullptr;
};

TEST_F(ScreenWidgetsTest, BarShowsADropAndItsChaserCatchesUpThenFades) {
    struct Case {
        const char* name;
        bool noFade;
        bool shownAtEnd;
    };
    const Case cases[] = {{"fading bar", false, false}, {"bar that never fades", true, true}};
    for (const Case& c : cases) {
        HoverBar* bar = MakeBar();
        ASSERT_EQ(bar->barimgs.size(), 3u);
        Tick();
        EXPECT_EQ(ImagesOn(bar), 0) << c.name;  // full and untouched: hidden
        if (c.noFade) bar->SetNoFade();
        EXPECT_EQ(bar->isVisibleForAndroid, c.noFade) << c.name;

        // Half of the maximum of 1. The chaser starts from 1 and has to come down to this value.
        bar->value = 0.5f;
        const float dt = 0.05f;
        float expect = 1.0f;
        int caughtAt = -1;
        // 200 frames of 0.05 s are 10 s, enough for the chaser to catch up and for the fade to
        // finish afterwards.
        for (int f = 1; f <= 200; ++f) {
            Tick(1, dt);
            if (f == 1) {
                EXPECT_EQ(ImagesOn(bar), 3) << c.name;  // shown at once
            }
            if (expect > 0.5f) {
                // A model of the chaser: a part in proportion to the gap plus a fixed 0.5 a
                // second, without which it would only creep ever closer. The first frame takes 0.5
                // * 0.05 * 4 + 0.025 = 0.125, giving 0.875, and the second takes 0.1, giving
                // 0.775. Frame 8 goes below 0.5, so caughtAt becomes 9.
                expect -= (expect - 0.5f) * dt * 4.0f + dt * 0.5f;
                if (expect <= 0.5f) {
                    expect = 0.5f;  // the frame after overshooting snaps to the value
                    caughtAt = f + 1;
                }
                // Compared only in the early frames, well before the overshoot at frame 8, where
                // this model clamps at once but the bar does so a frame later.
                if (f < 6) {
                    EXPECT_NEAR(bar->chaseval, expect, 1e-5f) << c.name << " frame " << f;
                }
            }
            if (caughtAt > 0 && f == caughtAt) {
                EXPECT_FLOAT_EQ(bar->chaseval, 0.5f) << c.name;
                EXPECT_EQ(ImagesOn(bar), 3) << c.name;
            }
            // Still shown just under a second after catching up.
            if (caughtAt > 0 && f == caughtAt + 18) {
                // 18 frames of 0.05 s are 0.9 s, so with the catch-up at frame 9 this looks at
                // frame 27.
                EXPECT_EQ(ImagesOn(bar), 3) << c.name;
            }
        }
        // If the chaser never arrived, the checks that depend on caughtAt would have been skipped
        // silently.
        ASSERT_GT(caughtAt, 0) << c.name;
        EXPECT_EQ(ImagesOn(bar), c.shownAtEnd ? 3 : 0) << c.name;
        EXPECT_FLOAT_EQ(bar->fill->transform().localScale().x, 0.5f) << c.name;
        // Removed at once, so that the second case does not run with the first bar still in the
        // scene.
        Engine::DestroyImmediate(&bar->gameObject());
    }
}

TEST_F(ScreenWidgetsTest, BarPlacesItselfOverItsTargetAndScalesItsBars) {
    HoverBar* bar = MakeBar();
    bar->SetNoFade();
    // With no offset the bar must sit exactly on the projected target, the screen centre.
    bar->fixedoffset = Vec3(0, 0, 0);
    bar->maxvalue = 4;
    bar->value = 6;  // clamped to the maximum
    Tick();
    EXPECT_FLOAT_EQ(bar->value, 4);
    Vec3 p = bar->transform().position();
    EXPECT_NEAR(p.x, 400, 0.01f);
    EXPECT_NEAR(p.y, 300, 0.01f);

    bar->value = 1;
    // A short frame keeps the chaser above the new value. The fill is already at 1 / 4 = 0.25
    // while the chaser is still wider, so the two scales can be told apart.
    Tick(1, 0.01f);
    EXPECT_FLOAT_EQ(bar->fill->transform().localScale().x, 0.25f);
    EXPECT_NEAR(bar->chaser->transform().localScale().x, bar->chaseval / 4, 1e-6f);
    EXPECT_GT(bar->chaseval, 1);

    // Off the screen: parked at (-999, 0, 0).
    target->transform().SetPosition(Vec3(50, 0, 5));
    Tick();
    EXPECT_EQ(bar->transform().position(), Vec3(-999, 0, 0));

    // No maximum: both bars flat (no division by zero).
    bar->maxvalue = 0;
    Tick();
    EXPECT_EQ(bar->fill->transform().localScale().x, 0);
    EXPECT_EQ(bar->chaser->transform().localScale().x, 0);

    // An inactive target hides the bar; taken back, it forgets the target.
    target->SetActive(false);
    Tick();
    EXPECT_EQ(ImagesOn(bar), 0);
    // Dropping the target on return keeps a pooled bar from following the previous user's zombie.
    bar->OnDespawned(*pool);
    EXPECT_EQ(bar->target.Get(), nullptr);
}

TEST_F(ScreenWidgetsTest, ArrowPointsTowardTargetsOutOfView) {
    GameObject* player = Make("player");
    player->AddComponent<StandInPlayer>();
    GameObject* arrowImg = Make("arrow image");
    // The image is on its own object, so the indicator can switch the arrow off and still get
    // updates to switch it on again.
    auto* img = arrowImg->AddComponent<Image>();
    GameObject* go = Make("indicator");
    // Kept inactive until imgobject is set, because activation is when the image gets switched
    // off.
    go->SetActive(false);
    auto* ind = go->AddComponent<OffscreenIndicator>();
    ind->imgobject = img;
    ind->visible = true;
    go->SetActive(true);
    EXPECT_FALSE(arrowImg->activeSelf());  // switched off on activation
    ind->target = &target->transform();
    const Vec3 centre(400, 300, 0);
    // The arrow sits this far from the centre whatever the target's distance: the far right case
    // expects (500, 300).
    const float reach = 100.0f;  // a tenth of the 1000-pixel diagonal

    struct Case {
        const char* name;
        Vec3 at;
        bool arrow;       // placed at the edge (else parked far away)
        Vec3 dir;         // expected direction from the centre
        float rotationZ;  // degrees
    };
    // Rotation runs counter-clockwise from up: 0 is up, 90 left, 180 down and 270 right. A target
    // straight behind has no sideways direction, and the arrow then points down.
    const Case cases[] = {
        {"in front, on screen", Vec3(1, 0, 5), false, {}, 0},
        {"behind, projection on the screen", Vec3(0.5f, 0, -5), true, Vec3(1, 0, 0), 270},
        {"straight below the centre", Vec3(0, -50, 5), true, Vec3(0, -1, 0), 180},
        {"far right", Vec3(50, 0, 5), true, Vec3(1, 0, 0), 270},
        {"far left", Vec3(-50, 0, 5), true, Vec3(-1, 0, 0), 90},
        {"above", Vec3(0, 50, 5), true, Vec3(0, 1, 0), 0},
        {"straight behind", Vec3(0, 0, -5), true, Vec3(0, -1, 0), 180},
    };
    // The behind case really does project onto the screen.
    const Vec3 behind = cam->GetComponent<Camera>()->WorldToScreenPoint(Vec3(0.5f, 0, -5));
    // A point behind the camera can still land inside the screen rectangle, so the indicator
    // cannot go by the screen position alone.
    EXPECT_TRUE(behind.x >= 0 && behind.x <= 800 && behind.y >= 0 && behind.y <= 600);
    Tick();  // the first frame is skipped
    for (const Case& c : cases) {
        target->transform().SetPosition(c.at);
        Tick();
        // Even for a target in view the image object stays active; the arrow is out of sight only
        // because it is parked.
        EXPECT_TRUE(arrowImg->activeSelf()) << c.name;
        const Vec3 p = go->transform().position();
        if (!c.arrow) {
            EXPECT_EQ(p, Vec3(-999, 0, 0)) << c.name;
            continue;
        }
        EXPECT_NEAR(p.x, centre.x + c.dir.x * reach, 0.05f) << c.name;
        EXPECT_NEAR(p.y, centre.y + c.dir.y * reach, 0.05f) << c.name;
        const float z = math::ToEuler(go->transform().rotation()).z;
        // Angles a whole turn apart count as equal. If the engine reports -90 where 270 is
        // expected, -90 - 270 + 720 = 360, which leaves 0.
        EXPECT_NEAR(std::fmod(z - c.rotationZ + 720.0f, 360.0f), 0, 0.05f) << c.name << " z " << z;
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);

    // Faded by the player's distance to the target: 6.5 of 13 units.
    target->transform().SetPosition(Vec3(6.5f, 0, -2));
    Tick();
    EXPECT_NEAR(img->color.a, 0.5f, 1e-4f);

    // Not visible, or no target: the arrow is off.
    ind->visible = false;
    Tick();
    EXPECT_FALSE(arrowImg->activeSelf());
    ind->visible = true;
    // Visible is on again, so the arrow can be off only because the return to the pool took its
    // target.
    ind->OnDespawned(*pool);
    Tick();
    EXPECT_FALSE(arrowImg->activeSelf());

    // Handed out again: one frame skipped before it acts.
    ind->OnSpawned(*pool);
    ind->target = &target->transform();
    Tick();
    EXPECT_FALSE(arrowImg->activeSelf());
    Tick();
    EXPECT_TRUE(arrowImg->activeSelf());
}

TEST_F(ScreenWidgetsTest, ArrowWithoutAPlayerLogsAndKeepsItsColour) {
    GameObject* arrowImg = Make("arrow image");
    auto* img = arrowImg->AddComponent<Image>();
    img->color = Color(1, 0, 0, 1);
    auto* ind = Make("indicator")->AddComponent<OffscreenIndicator>();
    ind->imgobject = img;
    ind->visible = true;
    ind->target = &target->transform();
    target->transform().SetPosition(Vec3(50, 0, 5));
    // The first frame is skipped and the other two each log an error, hence 2 errors from 3 ticks.
    Tick(3);
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_TRUE(log.Contains("Not implemented yet!"));
    // Red was set beforehand so that a recolouring would show up here.
    EXPECT_EQ(img->color.r, 1);
    EXPECT_EQ(img->color.g, 0);
}

}  // namespace
