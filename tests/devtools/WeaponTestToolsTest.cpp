// The weapon and explosion test tools: the gun read-out and nudges, the fire
// toggle, the concrete click and the two barrel clicks.
#include "EngineFixture.h"
#include "combat/ExplosionBarrel.h"
#include "combat/WeaponFiringSystem.h"
#include "devtools/WeaponTestTools.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/Text.h"
#include "engine/xr/InputSystem.h"
#include "engine/xr/ScriptedInputBackend.h"
#include "framework/MessageSystemAdmin.h"
#include "framework/messages/CombatMessages.h"
#include <string>
#include <vector>

namespace {
using engine::GameObject;
using engine::Vec3;

// Copies the impact messages it receives into a vector that a test can check after its ticks.
// Listening starts in OnCreate and ends in OnDestroy, so the message system does not keep a
// pointer to a destroyed probe.
struct ImpactProbe : engine::Component, Quorvel::IMessageSystemHandler<BulletImpactData> {
    std::vector<BulletImpactData> impacts;
    void Handle(BulletImpactData d) override { impacts.push_back(d); }
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void OnCreate() override { Quorvel::MessageSystem<BulletImpactData>::AddListener(this); }
    void OnDestroy() override { Quorvel::MessageSystem<BulletImpactData>::RemoveListener(this); }
};

// The firing flag and the message listeners are static state that outlives a test, so they are
// cleared before and after; firing left on by one test would otherwise change the outcome of the
// next.
class WeaponTestToolsTest : public shamble_test::EngineTest {
protected:
    WeaponTestToolsTest() {
        Quorvel::MessageSystemAdmin::Reset();
        WeaponFiringSystem::firing = false;
        // Scripted pointer positions are pixels of this screen, which puts its centre at [400,
        // 300]. Another size would move the clicks off the boxes.
        engine::Screen::SetResolution(800, 600);
    }
    ~WeaponTestToolsTest() override {
        WeaponFiringSystem::firing = false;
        Quorvel::MessageSystemAdmin::Reset();
    }
    // A main camera at z = -10 looking down +z.
    GameObject* Camera() {
        GameObject* cam = Make("Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<engine::Camera>();
        // The height of 1 matches the boxes from Box(), so the ray through the screen centre runs
        // along x = 0, y = 1 and meets them.
        cam->transform().SetPosition({0, 1, -10});
        return cam;
    }
    GameObject* Box(const std::string& name, float z, int layer = 0, bool trigger = false) {
        GameObject* g = Make(name);
        g->transform().SetPosition({0, 1, z});
        g->SetLayer(layer);
        g->AddComponent<engine::BoxCollider>()->SetTrigger(trigger);
        return g;
    }
    // Keeps the backend for EndScript(), which has to run before the next script starts, because a
    // second call here overwrites the pointer and leaves the first backend installed. Tests replay
    // one script after earlier ticks, so they rely on frames being counted from the moment it is
    // added.
    engine::ScriptedInputBackend* Script(const std::string& json) {
        backend_ = engine::InputSystem::Get().AddBackend(engine::ScriptedInputBackend::FromJson(json));
        return backend_;
    }
    void EndScript() {
        if (backend_) engine::InputSystem::Get().RemoveBackend(backend_);
        backend_ = nullptr;
    }
    static constexpr const char* kCentreClick =
        R"({"inputs": [{"frame": 1, "mousePosition": [400, 300]}, {"frame": 2, "tap": "mouse:0"}]})";

private:
    engine::ScriptedInputBackend* backend_ = nullptr;
};

// The nudges write the local position at once, while the label is rebuilt in the tool's update.
// That is why the old text is still expected after the loop and the new one after a tick.
TEST_F(WeaponTestToolsTest, GunReadOutShowsTheLocalPoseAndTheNudgesMoveOneAxisEach) {
    GameObject* elbow = Make("Elbow");
    elbow->transform().SetLocalPosition({0, 0, -0.3f});
    GameObject* gun = Make("Gun", elbow);
    gun->transform().SetLocalPosition({0.1f, -0.2f, 0.35f});
    auto* label = Make("Label")->AddComponent<engine::Text>();
    auto* d = Make("Tool")->AddComponent<DebugGunPositioning>();
    d->elbow = &elbow->transform();
    d->target = &gun->transform();
    d->text = label;
    Tick();
    EXPECT_EQ(label->text, "0.1, -0.2, 0.35 | elbow z: -0.3");

    // Rows are running totals and depend on their order: x goes 0.1 + 0.5 = 0.6, y -0.2 + 0.5 =
    // 0.3, z 0.35 + 0.5 = 0.85. The last row moves the elbow to -0.8 and leaves the gun's local
    // position alone, although the elbow is its parent.
    struct Case {
        void (DebugGunPositioning::*nudge)(float);
        float amt;
        Vec3 gun;
        float elbowZ;
    } cases[] = {
        {&DebugGunPositioning::AdjustX, 0.5f, {0.6f, -0.2f, 0.35f}, -0.3f},
        {&DebugGunPositioning::AdjustY, 0.5f, {0.6f, 0.3f, 0.35f}, -0.3f},
        {&DebugGunPositioning::AdjustZ, 0.5f, {0.6f, 0.3f, 0.85f}, -0.3f},
        {&DebugGunPositioning::AdjustElbowZ, -0.5f, {0.6f, 0.3f, 0.85f}, -0.8f},
    };
    for (const Case& c : cases) {
        (d->*c.nudge)(c.amt);
        EXPECT_NEAR(glm::length(gun->transform().localPosition() - c.gun), 0, 1e-6f);
        EXPECT_NEAR(elbow->transform().localPosition().z, c.elbowZ, 1e-6f);
    }
    EXPECT_EQ(label->text, "0.1, -0.2, 0.35 | elbow z: -0.3") << "the label follows in the next update";
    Tick();
    EXPECT_EQ(label->text, "0.6, 0.3, 0.85 | elbow z: -0.8");
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
}

TEST_F(WeaponTestToolsTest, KeyFStartsAndStopsContinuousFire) {
    Make("Tool")->AddComponent<TestFiring>();
    Script(R"({"inputs": [{"frame": 2, "tap": "key:F"}, {"frame": 5, "tap": "key:F"}]})");
    std::vector<bool> seen;
    for (int i = 0; i < 6; ++i) {
        Tick();
        seen.push_back(WeaponFiringSystem::firing);
    }
    // Entry i holds the flag after frame i + 1. The tap in frame 2 turns it on, it stays on
    // without the key being held, and the tap in frame 5 turns it off.
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true, true, false, false}));
    EndScript();
}

TEST_F(WeaponTestToolsTest, AClickShowsTheConcreteImpactWhateverTheSurface) {
    Camera();
    GameObject* wall = Box("Wall", 0);
    wall->SetTag("Wood");
    auto* probe = Make("Probe")->AddComponent<ImpactProbe>();
    Make("Tool")->AddComponent<PointToShoot>();
    Script(R"({"inputs": [{"frame": 1, "mousePosition": [400, 300]}, {"frame": 2, "tap": "mouse:0"},
                          {"frame": 3, "mousePosition": [5, 5]}, {"frame": 4, "tap": "mouse:0"}]})");
    Tick(5);
    ASSERT_EQ(probe->impacts.size(), 1u) << "the click beside the wall hits nothing";
    EXPECT_EQ(probe->impacts[0].tag, FastTag::TAGS::CONCRETE);
    // The wall is centred on z = 0 and its near face is at -0.5; the normal points back along -z
    // to the camera.
    EXPECT_NEAR(probe->impacts[0].point.z, -0.5f, 1e-3f);
    EXPECT_NEAR(probe->impacts[0].normal.z, -1, 1e-3f);
    EXPECT_EQ(probe->impacts[0].fxScale, Vec3(1, 1, 1));
    EndScript();
}

TEST_F(WeaponTestToolsTest, TheBarrelClickArmsWhatTheMaskedRayReaches) {
    constexpr int kMasked = 0, kOther = 9;
    struct Case {
        const char* name;
        int blockerLayer;
        bool blockerIsTrigger;
        bool blockerIsBarrel;
        bool barrelArmed;
        bool blockerArmed;
    } cases[] = {
        {"a trigger in front does not stop the ray", kMasked, true, false, true, false},
        {"an object of a layer outside the mask does not stop it", kOther, false, false, true, false},
        {"a solid masked object stops it", kMasked, false, false, false, false},
        {"a barrel in front is armed itself", kMasked, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* cam = Camera();
        GameObject* barrelGo = Box("Barrel", 0);
        auto* barrel = barrelGo->AddComponent<ExplosionBarrel>();
        barrel->delay = 100;  // armed, not blown within the test
        // At z = -5 the blocker stands between the camera at -10 and the barrel at 0, so the ray
        // reaches it first.
        GameObject* blocker = Box("Blocker", -5, c.blockerLayer, c.blockerIsTrigger);
        ExplosionBarrel* front = c.blockerIsBarrel ? blocker->AddComponent<ExplosionBarrel>() : nullptr;
        if (front) front->delay = 100;
        auto* tool = Make("Tool")->AddComponent<DemoExplosive>();
        // The mask is 1 << 0 = 1. Layer 9 has bit 512, and 1 & 512 is 0, so the ray ignores a
        // blocker there.
        tool->layerMask = 1 << kMasked;
        Script(kCentreClick);
        Tick(3);
        EXPECT_EQ(barrel->isBlown, c.barrelArmed);
        if (front) {
            EXPECT_EQ(front->isBlown, c.blockerArmed);
        }
        EndScript();
        // The next case builds the same objects in the same places. A leftover blocker would stand
        // in its ray, and a leftover tool would answer its click.
        for (GameObject* g : {cam, barrelGo, blocker, &tool->gameObject()}) engine::Engine::DestroyImmediate(g);
        Tick();
    }
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
}

// The same click is made twice. With the trigger in front the barrel stays unarmed; once the
// trigger is gone it is armed, which shows that the first click was aimed correctly and that the
// trigger stopped it.
TEST_F(WeaponTestToolsTest, TheDefaultBarrelClickStopsAtTriggersWhenQueriesHitThem) {
    engine::Physics::SetQueriesHitTriggers(true);
    Camera();
    auto* barrel = Box("Barrel", 0)->AddComponent<ExplosionBarrel>();
    barrel->delay = 100;
    GameObject* trigger = Box("Trigger", -5, 0, true);
    Make("Tool")->AddComponent<DemExplosive>();
    Script(kCentreClick);
    Tick(3);
    EXPECT_FALSE(barrel->isBlown);
    EndScript();
    engine::Engine::DestroyImmediate(trigger);
    Script(kCentreClick);
    Tick(3);
    EXPECT_TRUE(barrel->isBlown);
    EndScript();
}

}  // namespace
