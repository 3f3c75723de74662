// The mouse shot of test scenes: a direct projectile hit and the toxic impact.
#include "EngineFixture.h"
#include "devtools/DemoFlyToxicProjectile.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/xr/InputSystem.h"
#include "engine/xr/ScriptedInputBackend.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/MessageSystemAdmin.h"
#include "framework/messages/CombatMessages.h"
#include <vector>

namespace {
using engine::Vec3;

// It never calls AddListener, so the case depends on the shot being sent to the very object that
// was hit, whose probe then records it. ImpactProbe has to register, because it sits on an object
// of its own, away from the target.
struct ShotProbe : engine::Component, Quorvel::IMessageSystemHandler<ProjectileShotData> {
    std::vector<ProjectileShotData> shots;
    void Handle(ProjectileShotData d) override { shots.push_back(d); }
    engine::GameObject* GetGameObject() override { return &gameObject(); }
};

struct ImpactProbe : engine::Component, Quorvel::IMessageSystemHandler<BulletImpactData> {
    std::vector<BulletImpactData> impacts;
    void Handle(BulletImpactData d) override { impacts.push_back(d); }
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void OnCreate() override { Quorvel::MessageSystem<BulletImpactData>::AddListener(this); }
};

class DemoFlyToxicProjectileTest : public shamble_test::EngineTest {
protected:
    // Resetting before and after keeps listeners registered by one test from hearing another
    // test's messages.
    DemoFlyToxicProjectileTest() { Quorvel::MessageSystemAdmin::Reset(); }
    ~DemoFlyToxicProjectileTest() override { Quorvel::MessageSystemAdmin::Reset(); }
};

TEST_F(DemoFlyToxicProjectileTest, AClickHitsOnlyShootableLayers) {
    struct Case {
        int layer;
        bool shot;
    } cases[] = {{8, true}, {9, false}};
    for (const auto& c : cases) {
        // Each case adds a new ImpactProbe as a listener, so the message system starts over with
        // every pass.
        Quorvel::MessageSystemAdmin::Reset();
        auto* cam = Make("Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<engine::Camera>();
        cam->transform().SetPosition({0, 1, -5});
        // At 800 by 600 the scripted pointer at (400, 300) is the exact middle, so the ray runs
        // straight along +Z at height 1 into the box's centre.
        engine::Screen::SetResolution(800, 600);
        auto* target = Make("Target");
        target->transform().SetPosition({0, 1, 0});
        target->SetLayer(c.layer);
        target->AddComponent<engine::BoxCollider>();
        auto* probe = target->AddComponent<ShotProbe>();
        auto* impacts = Make("Impacts")->AddComponent<ImpactProbe>();
        auto* demo = Make("Demo")->AddComponent<DemoFlyToxicProjectile>();
        // Bit 8 alone is set, which is 256. Layer 8 gives 256 & 256 and is hit, while layer 9
        // gives 512 & 256 = 0 and is passed over.
        demo->shootableLayer = 1 << 8;
        auto* raw = engine::InputSystem::Get().AddBackend(engine::ScriptedInputBackend::FromJson(
            R"({"inputs": [{"frame": 1, "mousePosition": [400, 300]}, {"frame": 3, "tap": "mouse:0"}]})"));
        Tick(5);
        if (c.shot) {
            ASSERT_EQ(probe->shots.size(), 1u);
            EXPECT_EQ(probe->shots[0].impactForce, 5000.0f);
            EXPECT_EQ(probe->shots[0].damage, 0.0f);
            EXPECT_NEAR(probe->shots[0].origin.z, -5, 1e-4f);
            EXPECT_EQ(probe->shots[0].hitInfo.collider(), target->GetComponent<engine::BoxCollider>());
            ASSERT_EQ(impacts->impacts.size(), 1u);
            EXPECT_EQ(impacts->impacts[0].tag, FastTag::TAGS::TOXIC);
            // The unit box is centred on z = 0, so a ray from z = -5 meets its near face at -0.5,
            // with the normal pointing back at the camera.
            EXPECT_NEAR(impacts->impacts[0].point.z, -0.5f, 1e-3f);
            EXPECT_NEAR(impacts->impacts[0].normal.z, -1, 1e-3f);
            EXPECT_EQ(impacts->impacts[0].fxScale, Vec3(1, 1, 1));
        } else {
            EXPECT_TRUE(probe->shots.empty());
            EXPECT_TRUE(impacts->impacts.empty());  // not even the effect
        }
        // The script and the tagged camera must both be gone before the next case, or its click
        // could be fed twice or cast from the old camera.
        engine::InputSystem::Get().RemoveBackend(raw);
        for (auto* g : {cam, target, &impacts->gameObject(), &demo->gameObject()}) engine::Engine::DestroyImmediate(g);
        Tick(1);
    }
}

}  // namespace
