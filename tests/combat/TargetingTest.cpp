/*
 * Drives the aim through small scenes: a firing point at the origin looking along +Z, box walls
 * across its ray, and a reticle whose position, scale and laser are read after a tick. Where a
 * test wants a ray, it builds the firing point before the reticle, because the controller finds
 * its ray source in the scene and is not handed one. Messages are checked from both ends: a probe
 * stores what the controller sends, and a hit record is sent back to it. The last test covers the
 * hider, which is steered through two static flags of the firing system.
 */
#include "CombatFxFixture.h"

#include "combat/TargetController.h"
#include "combat/WeaponFiringSystem.h"
#include "engine/core/Math.h"
#include "engine/fx/LineRenderer.h"
#include "engine/physics/BoxCollider.h"
#include "framework/MessageSystem.h"
#include <vector>

using engine::GameObject;
using engine::LogLevel;
using engine::Vec3;

namespace {

// Two layers let a wall stand on or off the reticle's mask. Masks are built as 1 << layer, so kAim
// gives 256 and kOther gives 512.
constexpr int kAim = 8;
constexpr int kOther = 9;

// Records the ray-source registry's traffic.
class RegistryProbe : public engine::Component,
                      public Quorvel::IMessageSystemHandler<TrackRaycasterData>,
                      public Quorvel::IMessageSystemHandler<UntrackRaycasterData> {
public:
    std::vector<TrackRaycasterData> tracked;
    std::vector<UntrackRaycasterData> untracked;
    // One override answers for both handler bases.
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(TrackRaycasterData d) override { tracked.push_back(d); }
    void Handle(UntrackRaycasterData d) override { untracked.push_back(d); }

protected:
    // Listening starts on creation, so the probe has to exist before the controller whose messages
    // it should catch.
    void OnCreate() override {
        Quorvel::MessageSystem<TrackRaycasterData>::AddListener(this);
        Quorvel::MessageSystem<UntrackRaycasterData>::AddListener(this);
    }
};

// Turns the gun in its own update, as the controller pose does each frame.
class GunMover : public engine::Component {
public:
    // In degrees. A test sets this between ticks, and it takes effect in the next Update.
    Vec3 euler{0};

protected:
    void Update() override { transform().SetRotation(engine::math::Euler(euler)); }
};

// The firing system's two flags are static and outlive a test, so they are cleared on both sides
// of it; otherwise a flag left on could hide the aim elsewhere.
class TargetingTest : public CombatFxTest {
protected:
    TargetingTest() {
        WeaponFiringSystem::hideTargeting = false;
        WeaponFiringSystem::isReadyToFire = false;
    }
    ~TargetingTest() override {
        WeaponFiringSystem::hideTargeting = false;
        WeaponFiringSystem::isReadyToFire = false;
    }
    // The firing point at the origin looking along +Z, its laser one level below.
    GameObject* Gun(bool withLaser = true) {
        GameObject* fp = Make("FiringPt");
        fp->AddComponent<FiringPtTag>();
        if (withLaser) {
            GameObject* l = Make("Laser", fp);
            l->AddComponent<engine::LineRenderer>();
            l->SetActive(false);  // found even while switched off
        }
        return fp;
    }
    TargetController* Reticle(engine::LayerMask mask = 1 << kAim) {
        GameObject* r = Make("Reticle");
        // Kept off while it is set up, so that the mask is in place before the controller comes
        // alive: the registration it sends at that moment already carries the mask.
        r->SetActive(false);
        auto* tc = r->AddComponent<TargetController>();
        tc->hitLayer = mask;
        r->SetActive(true);
        return tc;
    }
    GameObject* Wall(const std::string& name, float z, int layer = kAim, bool trigger = false) {
        GameObject* w = Make(name);
        w->SetLayer(layer);
        // The box is 0.1 thick, so moving its centre back by half of that puts the front face
        // exactly at z: for z = 5 the centre is at 5.05 and the ray meets the face at 5.
        w->transform().SetPosition(Vec3(0, 0, z + 0.05f));
        auto* b = w->AddComponent<engine::BoxCollider>();
        b->SetSize(Vec3(4, 4, 0.1f));
        b->SetTrigger(trigger);
        return w;
    }
};

TEST_F(TargetingTest, TheReticleSitsOnTheFirstWallGrowingWithDistance) {
    struct Row {
        float z;
        float scale;
    };
    // The rows at 1 and 5 lie on a line of 0.02125 + 0.0045 per unit. At 20 that line would give
    // 0.11125, but 0.1 is expected, so the growth does not go on without end.
    for (Row r : {Row{5, 0.04375f}, Row{20, 0.1f}, Row{1, 0.02575f}}) {
        GameObject* fp = Gun();
        TargetController* tc = Reticle();
        GameObject* wall = Wall("Wall", r.z);
        Tick();
        EXPECT_NEAR(tc->transform().position().z, r.z, 1e-3f) << r.z;
        EXPECT_EQ(tc->contactPoint, tc->transform().position());
        EXPECT_EQ(tc->hitTrans(), &wall->transform());
        EXPECT_NEAR(tc->transform().localScale().x, r.scale, 1e-4f) << r.z;
        // The scale is the same on the three axes.
        EXPECT_EQ(tc->transform().localScale(), Vec3(tc->transform().localScale().x));
        engine::LineRenderer* laser = tc->laser();
        ASSERT_NE(laser, nullptr);
        EXPECT_TRUE(laser->useWorldSpace);
        EXPECT_EQ(laser->GetPosition(0), Vec3(0));
        EXPECT_NEAR(laser->GetPosition(1).z, r.z, 1e-3f);
        EXPECT_FALSE(tc->isHit) << "the per-frame cast never sets the flag";
        // The scene is rebuilt for the next row. A wall left at 5 would stop the ray meant for the
        // wall at 20.
        for (GameObject* g : {fp, &tc->gameObject(), wall}) engine::Engine::DestroyImmediate(g);
    }
}

TEST_F(TargetingTest, TriggersAndOtherLayersArePassedThrough) {
    Gun();
    TargetController* tc = Reticle();
    Wall("Trigger", 2, kAim, true);
    Wall("OtherLayer", 3, kOther);
    GameObject* wall = Wall("Wall", 6);
    Tick();
    EXPECT_NEAR(tc->transform().position().z, 6, 1e-3f);
    EXPECT_EQ(tc->hitTrans(), &wall->transform());
}

TEST_F(TargetingTest, AMissHidesTheReticleAndDrawsTheDefaultLaserKeepingTheLastScale) {
    GameObject* fp = Gun();
    fp->AddComponent<GunMover>();
    TargetController* tc = Reticle();
    Wall("Wall", 5);
    Tick();
    ASSERT_NE(tc->hitTrans(), nullptr);
    fp->GetComponent<GunMover>()->euler = Vec3(0, 180, 0);  // turned away in the next frame's update
    Tick();
    EXPECT_EQ(tc->transform().position(), TargetController::kHiddenPosition);
    EXPECT_EQ(tc->hitTrans(), nullptr);
    EXPECT_NEAR(tc->transform().localScale().x, 0.04375f, 1e-4f);
    engine::LineRenderer* laser = tc->laser();
    // After a miss the laser is drawn in its own local space, so the fixed line of 10 units turns
    // with the gun; after a hit its end points are world positions.
    EXPECT_FALSE(laser->useWorldSpace);
    EXPECT_EQ(laser->GetPosition(0), Vec3(0, 0, 0));
    EXPECT_EQ(laser->GetPosition(1), Vec3(0, 0, 10));
    // Turned back: the same frame's pose is used.
    fp->GetComponent<GunMover>()->euler = Vec3(0);
    Tick();
    EXPECT_NEAR(tc->transform().position().z, 5, 1e-3f);
}

TEST_F(TargetingTest, WithoutAFiringPointOrLaserTheAimDoesWhatItCan) {
    // Made with no firing point in the scene, so there is no transform to cast from.
    TargetController* lone = Reticle();
    lone->transform().SetPosition(Vec3(1, 2, 3));
    Tick();
    EXPECT_EQ(lone->transform().position(), Vec3(1, 2, 3)) << "no ray source: left untouched";
    EXPECT_EQ(lone->controllerTrans(), nullptr);
    engine::Engine::DestroyImmediate(&lone->gameObject());

    Gun(false);
    // With a firing point but no laser, placing and scaling work as usual, and the absent line is
    // not logged as an error.
    TargetController* tc = Reticle();
    Wall("Wall", 5);
    Tick();
    EXPECT_EQ(tc->laser(), nullptr);
    EXPECT_NEAR(tc->transform().position().z, 5, 1e-3f);
    EXPECT_NEAR(tc->transform().localScale().x, 0.04375f, 1e-4f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(TargetingTest, TheControllerRegistersItsRaySourceAndTakesHitRecords) {
    // Made before the reticle, since the tracking message goes out as soon as the reticle is
    // switched on.
    auto* registry = Make("Registry")->AddComponent<RegistryProbe>();
    GameObject* fp = Gun();
    EXPECT_EQ(TargetController::Instance(), nullptr) << "never made";
    TargetController* tc = Reticle(1 << kAim | 1 << kOther);
    EXPECT_EQ(TargetController::Instance(), tc);
    ASSERT_EQ(registry->tracked.size(), 1u);
    EXPECT_EQ(registry->tracked[0].raycaster.Get(), &fp->transform());
    EXPECT_EQ(registry->tracked[0].range, 1000);
    EXPECT_EQ(registry->tracked[0].hitLayer, 1 << kAim | 1 << kOther);

    RaycastHitData d;
    d.isHit = true;
    d.hitInfo.point = Vec3(4, 5, 6);
    // This message is the way isHit gets set; the controller copies the hit from it without any
    // tick.
    Quorvel::MessageSystem<RaycastHitData>::SendMessage(d);
    EXPECT_TRUE(tc->isHit);
    EXPECT_EQ(tc->hit.point, Vec3(4, 5, 6));

    // Destroying the controller has to withdraw the same transform it registered, or the registry
    // would go on casting from it.
    engine::Engine::DestroyImmediate(&tc->gameObject());
    ASSERT_EQ(registry->untracked.size(), 1u);
    EXPECT_EQ(registry->untracked[0].raycaster.Get(), &fp->transform());
    EXPECT_FALSE(Quorvel::MessageSystem<RaycastHitData>::IsSubscribed(tc));
}

// Counts how often its object is switched off.
class OffCounter : public engine::Component {
public:
    int offs = 0;

protected:
    void OnDeactivate() override { ++offs; }
};

TEST_F(TargetingTest, TheHiderHidesTheAimOnlyDuringTheFireIntervalWhenAsked) {
    GameObject* fp = Gun();
    GameObject* dot = Make("Dot");
    auto* counter = dot->AddComponent<OffCounter>();
    GameObject* h = Make("Hider");
    h->SetActive(false);
    auto* hider = h->AddComponent<TargetHider>();
    hider->targets = {dot, {}};  // an empty slot is skipped
    h->SetActive(true);
    EXPECT_EQ(hider->fpObj.Get(), fp);

    struct Row {
        bool hide;
        bool interval;  // isReadyToFire: the fire-rate interval runs
        bool shown;
    };
    // Of the four combinations, hiding needs both flags. The firing point is hidden along with the
    // listed dot, although the test never puts it in the targets.
    for (Row r : {Row{false, true, true}, Row{true, true, false}, Row{true, false, true}, Row{false, false, true}}) {
        WeaponFiringSystem::hideTargeting = r.hide;
        WeaponFiringSystem::isReadyToFire = r.interval;
        Tick();
        EXPECT_EQ(dot->activeSelf(), r.shown) << r.hide << r.interval;
        EXPECT_EQ(fp->activeSelf(), r.shown) << r.hide << r.interval;
    }
    WeaponFiringSystem::hideTargeting = true;
    WeaponFiringSystem::isReadyToFire = true;
    // The loop switches the dot off once, in its second row. These five frames with both flags on
    // add one more, not five, which makes 2.
    Tick(5);
    EXPECT_EQ(counter->offs, 2) << "switched only when the wanted state differs";
}

}  // namespace
