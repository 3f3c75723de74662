// The blob shadow's tracking and hiding, and the dissolve smoke pieces.
#include "EngineFixture.h"
#include "combat/EffectsManager.h"
#include "enemies/DissolveSmoke.h"
#include "enemies/ShadowPositionToGround.h"
#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/pool/PoolManager.h"
#include "engine/render/Renderer.h"

using namespace engine;

namespace {

// Builds the shadow rig with either of its two targets left out on request, so the tests can cover
// a missing height and a missing horizontal target separately.
class ShadowTest : public shamble_test::EngineTest {
protected:
    // A zombie root with a body bone; the shadow hangs under the zombie and
    // takes x, z from the body and its height from the root.
    struct Rig {
        GameObject* zombie;
        GameObject* bodyBone;
        GameObject* shadowObj;
        MeshRenderer* renderer;
        ShadowPositionToGround* shadow;
    };

    // Without withY the shadow has no height to track; without withXZ it has no body to follow.
    // The shadow object stays inactive until its fields are filled, because the horizontal target
    // is checked on activation.
    Rig MakeRig(bool withY = true, bool withXZ = true) {
        Rig r{};
        r.zombie = Make("Zombie");
        r.zombie->transform().SetPosition({0, 2, 0});
        r.bodyBone = Make("Body", r.zombie);
        // In the world this is (1, 3, 3). The body's height of 3 differs from the root's 2, so a
        // shadow that took its height from the wrong one would be noticed.
        r.bodyBone->transform().SetLocalPosition({1, 1, 3});
        r.shadowObj = Make("Shadow", r.zombie);
        r.shadowObj->SetActive(false);
        r.renderer = r.shadowObj->AddComponent<MeshRenderer>();
        r.shadow = r.shadowObj->AddComponent<ShadowPositionToGround>();
        r.shadow->trans = &r.shadowObj->transform();
        r.shadow->yOffset = 0.05f;
        if (withXZ) r.shadow->takeXZPositionFromTarget = &r.bodyBone->transform();
        r.shadow->shadowRenderer = r.renderer;
        r.shadow->fixedRotation = math::Euler({90, 0, 0});
        if (withY) r.shadow->SetTargetGroundPosToTrack(&r.zombie->transform());
        r.shadowObj->SetActive(true);
        return r;
    }

    // Compares by distance with a small tolerance, and prints the actual position when it fails.
    static void ExpectNear(const Vec3& a, const Vec3& b) { EXPECT_LT(glm::length(a - b), 1e-4f) << a.x << "," << a.y << "," << a.z; }
};

TEST_F(ShadowTest, ParkedOnActivationThenFollowsFromTheFirstLateUpdate) {
    Rig r = MakeRig();
    ExpectNear(r.shadowObj->transform().position(), ShadowPositionToGround::kParked);
    EXPECT_TRUE(r.renderer->enabled());
    Tick();
    // x and z come from the body; y is the root's 2 plus the offset 0.05.
    ExpectNear(r.shadowObj->transform().position(), {1, 2.05f, 3});
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(std::abs(glm::dot(r.shadowObj->transform().rotation(), r.shadow->fixedRotation)), 1.0f, 1e-5f);

    // The zombie walks and turns: the shadow follows but keeps its rotation.
    r.zombie->transform().SetPositionAndRotation({5, 0, 5}, math::Euler({0, 90, 0}));
    Tick();
    // The turn swings the body around the root, so its world position is read back from the bone;
    // only the height, 0 + 0.05, is written out.
    const Vec3 body = r.bodyBone->transform().position();
    ExpectNear(r.shadowObj->transform().position(), {body.x, 0.05f, body.z});
}

TEST_F(ShadowTest, WithoutAHeightTargetStaysParkedButKeepsItsRotation) {
    Rig r = MakeRig(false);
    // Set to the identity rotation on purpose, so the check passes only if the shadow puts its
    // fixed rotation back while it stays parked.
    r.shadowObj->transform().SetRotation(Quat(1, 0, 0, 0));
    Tick(3);
    ExpectNear(r.shadowObj->transform().position(), ShadowPositionToGround::kParked);
    EXPECT_NEAR(std::abs(glm::dot(r.shadowObj->transform().rotation(), r.shadow->fixedRotation)), 1.0f, 1e-5f);
}

TEST_F(ShadowTest, WithoutAHorizontalTargetSwitchesItselfOff) {
    Rig r = MakeRig(true, false);
    // No tick has run yet: the missing target is found during activation, and it disables the
    // component and logs an error.
    EXPECT_FALSE(r.shadow->enabled());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "ShadowPositionToGround on \"Shadow\""));
    // Runs frames with the target still missing, which the disabled component has to sit out.
    Tick(2);
}

TEST_F(ShadowTest, HidesThreeAndAHalfSecondsAfterDeathUnlessReturnedFirst) {
    Rig r = MakeRig();
    Tick();
    r.shadow->StartHideShadow();
    Tick(60);
    // 60 ticks are 1 s. A restart here would move the end to 4.5 s, and the renderer would still
    // be on at the check just past 3.5 s.
    r.shadow->StartHideShadow();  // already running: not restarted
    // 60 + 140 = 200 ticks, about 3.33 s since the first call, so the shadow must still show. The
    // 11 ticks that follow make 211, about 3.52 s.
    Tick(140);
    EXPECT_TRUE(r.renderer->enabled());
    Tick(11);  // just past 3.5 s since the first call
    EXPECT_FALSE(r.renderer->enabled());
    EXPECT_FALSE(r.shadow->isHideShadowTimerEnabled());

    // The pool takes the zombie back 3 s after death: the countdown never ends.
    Rig s = MakeRig();
    Tick();
    s.shadow->StartHideShadow();
    Tick(180);
    // Only the parent is deactivated; the shadow goes inactive with it, and that has to cancel the
    // countdown while leaving the renderer on.
    s.zombie->SetActive(false);
    EXPECT_TRUE(s.renderer->enabled());
    EXPECT_FALSE(s.shadow->isHideShadowTimerEnabled());
    Tick(60);
    s.zombie->SetActive(true);
    ExpectNear(s.shadowObj->transform().position(), ShadowPositionToGround::kParked);
    // Another 5 s, longer than the full delay, so a countdown that had resumed or started over
    // would have hidden the shadow by now.
    Tick(300);
    EXPECT_TRUE(s.renderer->enabled());

    // And a shadow that was hidden shows again at the next activation.
    r.zombie->SetActive(false);
    r.zombie->SetActive(true);
    EXPECT_TRUE(r.renderer->enabled());
}

// ------------------------------------------------------------ smoke

using SmokeTest = shamble_test::EngineTest;

TEST_F(SmokeTest, EffectCountdownIsSetAndStoppedOnly) {
    GameObject* g = Make("Model");
    auto* e = g->AddComponent<DissolveSmokeEffect>();
    EXPECT_EQ(e->trans(), &g->transform());
    EXPECT_FALSE(e->isSmokeTimerEnabled());
    e->StartSmoking();
    EXPECT_TRUE(e->isSmokeTimerEnabled());
    // Over 3 s of frames leave the timer at DELAY: StartSmoking sets the value and the flag, and
    // nothing counts the value down.
    Tick(200);
    EXPECT_FLOAT_EQ(e->smokeCountdownTimer(), DissolveSmokeEffect::DELAY);
    e->KillCoroutines();
    EXPECT_FALSE(e->isSmokeTimerEnabled());
    e->StartSmoking();
    // Going inactive clears the flag just as KillCoroutines does, and coming back does not set it
    // again.
    g->SetActive(false);
    g->SetActive(true);
    EXPECT_FALSE(e->isSmokeTimerEnabled());
}

TEST_F(SmokeTest, ControllerScalesEachSystemFromItsOwnShapeAndPutsItBack) {
    GameObject* g = Make("Smoke");
    GameObject* container = Make("Container", g);
    container->SetActive(false);
    auto* a = Make("A", g)->AddComponent<ParticleSystem>();
    auto* b = Make("B", g)->AddComponent<ParticleSystem>();
    // The two systems have different shapes, so a controller that applied one system's scale to
    // both would fail the checks.
    a->shape.scale = Vec3(1, 2, 3);
    b->shape.scale = Vec3(4, 4, 4);
    auto* c = g->AddComponent<DissolveSmokeController>();
    c->pss = {a, b};
    c->container = container;

    // A null mesh is accepted and the sizing still happens: A goes from (1, 2, 3) to (2, 4, 6).
    c->AttachParticleToMesh(nullptr, 2);
    EXPECT_EQ(a->shape.scale, Vec3(2, 4, 6));
    EXPECT_EQ(b->shape.scale, Vec3(8, 8, 8));
    c->AttachParticleToMesh(nullptr, 3);  // from the remembered scale, not compounding
    // Scaling the already doubled shape by 3 would give (6, 12, 18) instead.
    EXPECT_EQ(a->shape.scale, Vec3(3, 6, 9));
    // This reports B's scale, the last in pss, although each system is scaled from its own.
    EXPECT_EQ(c->originalScale(), Vec3(4, 4, 4));
    c->Activate();
    EXPECT_TRUE(container->activeSelf());

    // Deactivation restores both shapes, forgets the remembered scale and hides the container, so
    // the next use measures the shapes afresh.
    g->SetActive(false);
    EXPECT_EQ(a->shape.scale, Vec3(1, 2, 3));
    EXPECT_EQ(b->shape.scale, Vec3(4, 4, 4));
    EXPECT_FALSE(c->isOriginalScaleInitialised());
    EXPECT_FALSE(container->activeSelf());
}

TEST_F(SmokeTest, TheEffectsFacadeSizesAndStartsTheControllerOfTheSmokeItSpawns) {
    auto& pools = PoolManager::Pools();
    // The pool has to exist before DissolveSmokeFx is called, since the smoke is spawned from it.
    pools.Create(EffectsManager::POOL);
    std::vector<GameObject*> made;
    // Replaces template loading with a hand-built object and records each one, so the test can
    // count and inspect what the facade spawned.
    pools.SetInstantiate([&](const TemplateRef& t, const Vec3& p, const Quat& r, Transform* parent) {
        // The smoke template: its systems under a container that starts hidden.
        GameObject* g = GameObject::Create(t.path);
        if (parent) g->transform().SetParent(parent, false);
        g->transform().SetPositionAndRotation(p, r);
        GameObject* container = Make("Container", g);
        container->SetActive(false);
        auto* a = Make("A", container)->AddComponent<ParticleSystem>();
        a->shape.scale = Vec3(1, 2, 3);
        // The controller sits on a child beside the container, not on the spawned root, so the
        // facade has to look through the children to find it.
        auto* c = Make("Smoke", g)->AddComponent<DissolveSmokeController>();
        c->pss = {a};
        c->container = container;
        made.push_back(g);
        return g;
    });
    auto* fx = Make("Effects")->AddComponent<EffectsManager>();
    fx->dissolveSmokePrefab = "templates/DissolveSmoke.json";
    fx->DissolveSmokeFx(Vec3(1, 2, 3), kIdentity, nullptr, 2);
    ASSERT_EQ(made.size(), 1u);
    // The argument makes the search include inactive objects, so the controller is found whatever
    // state the smoke is in.
    auto* c = made[0]->GetComponentInChildren<DissolveSmokeController>(true);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->container->activeSelf()) << "started";
    // Size 2 doubles the template's (1, 2, 3). Together with the container check above, this shows
    // that one facade call both sizes and starts the smoke.
    EXPECT_EQ(c->pss[0]->shape.scale, Vec3(2, 4, 6)) << "sized";
    EXPECT_LT(glm::length(made[0]->transform().position() - Vec3(1, 2, 3)), 1e-4f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
