/*
 * Drives breakable props one frame at a time, from the hit, trigger or click that lights the fuse
 * to the moment the loose pieces vanish. A prop hides its pieces when it wakes, burns its fuse
 * down in its updates, then switches its own body off and throws the pieces; switching the object
 * off and on makes it whole again. Where explosions take part, the settings asset is written
 * before the explosion service is first asked for, and a queued blast needs a further frame to
 * arrive. The last test builds the same parts from scene JSON, to check that field names and
 * references resolve.
 */
#include "CombatFxFixture.h"
#include "engine/data/Reflection.h"

#include "combat/Destructable.h"
#include "combat/ExplosionBarrel.h"
#include "combat/ExplosionSystem.h"
#include "combat/Explosive.h"
#include "combat/TargetController.h"
#include "combat/WeaponPickups.h"
#include "engine/data/SceneFile.h"
#include "engine/core/Math.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Renderer.h"
#include <vector>

using engine::GameObject;
using engine::LogLevel;
using engine::Vec3;

namespace {

// The layer number, not a mask. The settings asset holds the mask 1 << 8 = 256, and the scene JSON
// further down writes the 8 out again, so a change here must be made in those places too.
constexpr int kShootable = 8;

class DestructableTest : public CombatFxTest {
protected:
    // Plain pointers to objects that live in the scene. Once a test has destroyed the crate, d and
    // go() must not be used again; the loops therefore build a new Prop on each round.
    struct Prop {
        Destructable* d = nullptr;
        std::vector<GameObject*> chunks;
        GameObject* go() const { return &d->gameObject(); }
    };

    // A crate at `pos` with its body, renderer, obstacle and `chunkCount`
    // pieces placed around it; the pieces float (no gravity) so their throw
    // can be read from their speed.
    Prop MakeProp(Vec3 pos, int chunkCount = 2, engine::Quat rot = engine::kIdentity) {
        Prop p;
        GameObject* g = Make("Crate");
        // The crate is assembled while inactive, so that Destructable wakes with its chunk list
        // and fuse time already set. Waking is when the pieces get hidden and the starting state
        // is taken; activated earlier, the prop would wake without its pieces.
        g->SetActive(false);
        g->SetLayer(kShootable);
        g->transform().SetPositionAndRotation(pos, rot);
        g->AddComponent<engine::BoxCollider>();
        g->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
        g->AddComponent<engine::MeshRenderer>();
        g->AddComponent<engine::NavMeshObstacle>();
        p.d = g->AddComponent<Destructable>();
        p.d->fuseTime = 0.5f;
        for (int i = 0; i < chunkCount; ++i) {
            GameObject* c = Make("Chunk" + std::to_string(i));
            // Pieces get the crate's rotation and stand 0.3 apart: for a crate at (1, 0, 0) the
            // second one is at (1.3, 0.5, 0).
            c->transform().SetPositionAndRotation(pos + Vec3(0.3f * static_cast<float>(i), 0.5f, 0), rot);
            c->AddComponent<engine::BoxCollider>()->SetSize(Vec3(0.2f));
            c->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
            p.d->Chunks.push_back(c);
            p.chunks.push_back(c);
        }
        g->SetActive(true);
        return p;
    }
    // Whole and Broken are not negations of each other: each wants all five states to agree, so a
    // prop that is only half switched over fails both. They read four components without a null
    // check and so fit props from MakeProp, not the bare crate of the backward-axis test.
    static bool Whole(const Prop& p) {
        return p.d->GetComponent<engine::BoxCollider>()->enabled() && p.d->GetComponent<engine::Renderer>()->enabled() &&
               p.d->GetComponent<engine::NavMeshObstacle>()->enabled() &&
               !p.d->GetComponent<engine::Rigidbody>()->isKinematic() &&
               p.d->GetComponent<engine::Rigidbody>()->detectCollisions();
    }
    static bool Broken(const Prop& p) {
        return !p.d->GetComponent<engine::BoxCollider>()->enabled() && !p.d->GetComponent<engine::Renderer>()->enabled() &&
               !p.d->GetComponent<engine::NavMeshObstacle>()->enabled() &&
               p.d->GetComponent<engine::Rigidbody>()->isKinematic() &&
               !p.d->GetComponent<engine::Rigidbody>()->detectCollisions();
    }
    static ProjectileShotData Shot(float damage) {
        ProjectileShotData s;
        s.damage = damage;
        return s;
    }
    // Must run before the service is first asked for. The mask 256 is 1 << 8, so blasts look for
    // colliders on the shootable layer.
    void Settings() {
        Write("resources/ExplosionSetting.json",
              R"({"type": "ExplosionSetting", "fields": {"explosionLayerMask": 256, "explodeFxPrefab": ""}})");
    }
};

TEST_F(DestructableTest, DamageIsCutTowardZeroAndOnlyALethalTotalLightsTheFuse) {
    struct Row {
        std::vector<float> hits;
        int health;
        bool lit;
    };
    // Each hit is cut to a whole number by itself, before it is subtracted: 99.9 takes 99 and
    // leaves 1, and 0.99 followed by 0.5 takes nothing, although the sum is above 1. Cutting
    // toward zero also turns -3.7 into -3, which raises health to 103; rounding down would give
    // 104.
    const Row rows[] = {
        {{99.9f}, 1, false},
        {{99.9f, 1.0f}, 0, true},
        {{0.99f, 0.5f}, 100, false},
        {{-3.7f}, 103, false},
        {{150.0f, 60.0f}, -110, true},  // keeps falling below zero
    };
    for (const Row& r : rows) {
        Prop p = MakeProp(Vec3(0));
        for (float h : r.hits) p.d->Handle(Shot(h));
        EXPECT_EQ(p.d->health, r.health) << r.hits.size() << " hits, first " << r.hits[0];
        EXPECT_EQ(p.d->alreadyTriggered(), r.lit) << r.hits[0];
        // Both crates would otherwise stand at the same spot while the next row runs.
        engine::Engine::DestroyImmediate(p.go());
    }
}

TEST_F(DestructableTest, TheFuseRunsOnceThenTheBodyHidesAndTheChunksFlyAndVanish) {
    Prop p = MakeProp(Vec3(0));
    for (GameObject* c : p.chunks) EXPECT_FALSE(c->activeSelf()) << "pieces are hidden until the break";
    p.d->Handle(Shot(100));
    // The timer starts at fuseTime plus 0.01 s. That small extra decides the frame of the break,
    // as the counts below show.
    EXPECT_NEAR(p.d->fuseTimer(), 0.51f, 1e-6f);
    Tick(10);
    p.d->Handle(Shot(100));  // a second lethal hit does not restart the fuse
    EXPECT_NEAR(p.d->fuseTimer(), 0.51f - 10 * kFrame, 1e-4f);
    EXPECT_EQ(p.d->health, -100);
    Tick(20);  // 30 frames = 0.5 s: not yet
    EXPECT_TRUE(Whole(p));
    // After 30 frames 0.51 - 0.50 = 0.01 s is left, so the prop is still whole; the 31st frame
    // takes the timer below zero and the break happens in that update.
    Tick();
    EXPECT_TRUE(Broken(p));
    EXPECT_TRUE(p.go()->activeSelf()) << "the prop's object stays active";
    EXPECT_NEAR(p.d->sleepRBTimer(), 3.0f - kFrame, 1e-4f) << "the break frame's time counts";
    for (GameObject* c : p.chunks) {
        EXPECT_TRUE(c->activeSelf());
        EXPECT_FALSE(c->GetComponent<engine::Rigidbody>()->isKinematic());
    }
    // The break frame has already used one frame of the 3 s, so 178 more make 179, or about 2.98
    // s. The pieces must still be visible here. The 180th frame reaches 3 s on paper, and one
    // further frame covers the rounding.
    Tick(178);
    for (GameObject* c : p.chunks) EXPECT_TRUE(c->activeSelf());
    Tick(2);  // 3 s from the break, give or take the rounding of the summed frames
    for (GameObject* c : p.chunks) EXPECT_FALSE(c->activeSelf()) << "gone 3 s after the break";
    EXPECT_EQ(p.d->sleepRBTimer(), 0);
}

TEST_F(DestructableTest, AZeroOrNegativeFuseBreaksAtTheFirstUpdate) {
    for (float fuse : {0.0f, -2.0f}) {
        Prop p = MakeProp(Vec3(0));
        p.d->fuseTime = fuse;
        p.d->Trigger();
        EXPECT_TRUE(p.d->alreadyTriggered());
        EXPECT_EQ(p.d->health, 100) << "Trigger does no damage";
        // With a fuse of 0 the timer holds 0.01 s, less than the 1/60 s of one frame, so a single
        // update is enough. Trigger itself must leave the break to that update.
        Tick();
        EXPECT_TRUE(Broken(p)) << "fuse " << fuse;
        engine::Engine::DestroyImmediate(p.go());
    }
}

TEST_F(DestructableTest, AClickLightsTheFuseOnlyWhenBreakByClickIsSet) {
    for (bool byClick : {false, true}) {
        Prop p = MakeProp(Vec3(0, 0, 5));
        p.d->BreakByClick = byClick;
        // The click reports the collider it struck whether or not the prop reacts, so both rounds
        // expect a hit and differ in the fuse alone. The ray runs from the origin along +z to the
        // crate at z = 5; the crate of the first round has to be gone for the second to be struck.
        engine::Collider* hit = engine::Physics::ClickAt(engine::Ray(Vec3(0), Vec3(0, 0, 1)));
        ASSERT_EQ(hit, p.d->GetComponent<engine::Collider>());
        EXPECT_EQ(p.d->alreadyTriggered(), byClick);
        EXPECT_EQ(p.d->health, 100);
        engine::Engine::DestroyImmediate(p.go());
    }
}

TEST_F(DestructableTest, EachChunkIsThrownAlongItsOwnBackwardAxis) {
    // The prop and its piece turned differently: the piece's own axes count.
    GameObject* c = Make("TurnedChunk");
    c->transform().SetPositionAndRotation(Vec3(0, 2, 0), engine::math::Euler(Vec3(0, -45, 0)));
    c->AddComponent<engine::BoxCollider>()->SetSize(Vec3(0.2f));
    c->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
    GameObject* g = Make("TurnedCrate");
    g->SetActive(false);
    g->transform().SetRotation(engine::math::Euler(Vec3(0, 90, 0)));
    g->AddComponent<engine::BoxCollider>();
    auto* d = g->AddComponent<Destructable>();
    d->fuseTime = 0;
    d->Chunks = {c};
    g->SetActive(true);
    // Read before the break, because the thrown piece spins and its forward axis turns with it.
    // The piece is yawed by -45 degrees and the crate by 90, so a throw along the crate's axis
    // would miss the expected direction by far more than the 2.6 degrees that a dot product of
    // 0.999 allows.
    const Vec3 back = -c->transform().forward();
    d->Trigger();
    Tick(3);
    auto* rb = c->GetComponent<engine::Rigidbody>();
    const Vec3 v = rb->velocity();
    ASSERT_GT(glm::length(v), 0.01f);
    EXPECT_GT(glm::dot(glm::normalize(v), back), 0.999f) << v.x << "," << v.y << "," << v.z;
    EXPECT_GT(glm::length(rb->angularVelocity()), 0.0f) << "the pieces spin";
}

TEST_F(DestructableTest, ReactivatingABrokenPropRestoresItWholeAndReadyToBreakAgain) {
    Prop p = MakeProp(Vec3(1, 0, 0));
    const Vec3 chunkAt = p.chunks[1]->transform().position();
    p.d->fuseTime = 0;
    p.d->Handle(Shot(200));
    // 30 frames are half a second, well inside the 3 s before the pieces are hidden, so the
    // restore below interrupts a flight.
    Tick(30);  // chunks in flight
    ASSERT_TRUE(Broken(p));
    ASSERT_GT(glm::length(p.chunks[1]->transform().position() - chunkAt), 0.01f);
    p.go()->transform().SetPosition(Vec3(7, 0, 0));  // pushed around while broken

    // Switching off and on is the whole reset. It has to bring back the body, the health and both
    // timers, and also the places: the crate returns from x = 7 to x = 1, and the piece to where
    // it stood before the throw.
    p.go()->SetActive(false);
    p.go()->SetActive(true);
    EXPECT_TRUE(Whole(p));
    EXPECT_EQ(p.d->health, 100);
    EXPECT_FALSE(p.d->alreadyTriggered());
    EXPECT_EQ(p.d->fuseTimer(), 0);
    EXPECT_EQ(p.d->sleepRBTimer(), 0);
    EXPECT_EQ(p.go()->transform().localPosition(), Vec3(1, 0, 0));
    for (GameObject* c : p.chunks) EXPECT_FALSE(c->activeSelf());
    EXPECT_LT(glm::length(p.chunks[1]->transform().position() - chunkAt), 1e-4f);

    // A second break proves that the pieces can be released again and that no old timer or trigger
    // flag holds it up.
    p.d->Handle(Shot(100));
    Tick();
    EXPECT_TRUE(Broken(p));
    for (GameObject* c : p.chunks) EXPECT_TRUE(c->activeSelf());
}

TEST_F(DestructableTest, APropWithoutChunksOrExplosiveBreaksIntoNothing) {
    Prop p = MakeProp(Vec3(0), 0);
    p.d->fuseTime = 0;
    p.d->Chunks.push_back({});  // an empty slot in the level data
    p.d->Trigger();
    // 200 frames are about 3.3 s, long enough to pass both the break and the later moment when
    // pieces are hidden, so the empty slot is met at each of them.
    Tick(200);
    EXPECT_TRUE(Broken(p));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// A shot prop's explosive reaches a barrel through the explosion service; the
// prop's own collider is already off when that blast is processed.
TEST_F(DestructableTest, ABreakingPropsExplosiveSetsOffABarrelButNotItself) {
    Settings();
    // Made before the level's objects, as at start-up: it updates before them.
    ExplosionSystem* sys = ExplosionSystem::Instance();
    Prop p = MakeProp(Vec3(0));
    p.d->fuseTime = 0;
    GameObject* charge = Make("Charge", p.go());
    auto* sphere = charge->AddComponent<engine::SphereCollider>();
    sphere->SetRadius(3);
    sphere->SetTrigger(true);
    auto* ex = charge->AddComponent<Explosive>();
    ex->sphere = sphere;
    ex->damage = 80;
    ex->force = 10;
    p.d->useExplosive = ex;

    GameObject* barrelGo = Make("Barrel");
    barrelGo->SetActive(false);
    barrelGo->SetLayer(kShootable);
    barrelGo->transform().SetPosition(Vec3(2, 0, 0));
    barrelGo->AddComponent<engine::BoxCollider>()->SetSize(Vec3(0.8f));
    auto* barrelSphere = barrelGo->AddComponent<engine::SphereCollider>();
    barrelSphere->SetRadius(1);
    barrelSphere->SetTrigger(true);
    auto* barrel = barrelGo->AddComponent<ExplosionBarrel>();
    barrel->initialHealth = 50;
    // Far longer than the two frames run here, so the barrel is still burning when it is checked
    // and adds no blast of its own to the queue.
    barrel->delay = 5;
    barrel->root = barrelGo;
    barrelGo->SetActive(true);

    p.d->Handle(Shot(100));
    // The service has its turn first in the frame and finds nothing queued; then the prop breaks
    // and queues its charge.
    Tick();  // the fuse of 0.01 s burns out; the blast is queued at the break
    EXPECT_TRUE(Broken(p));
    EXPECT_EQ(sys->pendingCount(), 1) << "queued, not yet delivered";
    EXPECT_FALSE(barrel->isActivate);
    // Now the blast is taken off the queue and hits the barrel: 80 damage against 50 health arms
    // it. The crate stands at the centre, but its collider went off a frame earlier, so its health
    // stays at the 0 left by the shot.
    Tick();
    EXPECT_EQ(sys->pendingCount(), 0);
    EXPECT_TRUE(barrel->fuseBurning()) << "the blast armed the barrel";
    EXPECT_EQ(p.d->health, 0) << "the prop's own blast does not reach it";
}

TEST_F(DestructableTest, ABlastThroughTheServiceLightsThePropsFuse) {
    Settings();
    Prop p = MakeProp(Vec3(0));
    ExplosionData blast;
    blast.sourcePosition = Vec3(0, 0, 1);
    blast.radius = 2;
    // Blast damage is cut like a shot's: 120.6 takes 120, which leaves 100 - 120 = -20.
    blast.damage = 120.6f;
    ExplosionSystem::Instance()->Handle(blast);
    Tick();
    EXPECT_EQ(p.d->health, -20);
    EXPECT_TRUE(p.d->alreadyTriggered());
}

}  // namespace

namespace {

// The level's props, pickups and aim parts come from scene files: their
// fields must load by name and their references must wire up.
TEST_F(DestructableTest, PropsPickupsAndAimPartsLoadFromASceneFile) {
    // The crate refers to objects 2 and 3 and to component 12 before their entries appear, so
    // references have to be resolved after everything is built. The pickup's kind is given by its
    // enum name.
    const engine::Json doc = engine::Json::parse(R"({"objects": [
      {"id": 1, "name": "Crate", "layer": 8, "components": [
        {"type": "BoxCollider"},
        {"type": "Destructable", "fields": {"Chunks": [2, 3], "fuseTime": 0, "initialHealth": 40,
                                            "ExplosionForce": 50, "ChunksRotation": 1, "BreakByClick": false,
                                            "useExplosive": 12}},
        {"type": "SphereCollider", "id": 11, "fields": {"radius": 2, "isTrigger": true}},
        {"type": "Explosive", "id": 12, "fields": {"sphere": 11, "damage": 10, "force": 5}}]},
      {"id": 2, "name": "ChunkA", "components": [{"type": "Rigidbody"}]},
      {"id": 3, "name": "ChunkB", "components": [{"type": "Rigidbody"}]},
      {"id": 4, "name": "Pickup", "components": [
        {"type": "WeaponPickups", "fields": {"root": 4, "type": "SHOTGUN"}}]},
      {"id": 5, "name": "FiringPt", "components": [{"type": "FiringPtTag"}]},
      {"id": 6, "name": "Reticle", "components": [
        {"type": "TargetController", "fields": {"hitLayer": 256}},
        {"type": "TargetHider", "fields": {"targets": [4]}}]}
    ]})");
    engine::BuildResult result;
    ASSERT_TRUE(engine::SceneFile::Build(doc, "props.json", engine().activeScene(), &result));
    EXPECT_EQ(result.errors, 0);
    auto* d = engine().FindFirst<Destructable>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->health, 40);
    EXPECT_FALSE(d->BreakByClick);
    ASSERT_EQ(d->Chunks.size(), 2u);
    EXPECT_EQ(d->Chunks[1]->name(), "ChunkB");
    for (auto& c : d->Chunks) EXPECT_FALSE(c->activeSelf()) << "hidden when the prop wakes";
    ASSERT_NE(d->useExplosive.Get(), nullptr);
    EXPECT_EQ(d->useExplosive->damage, 10);
    // 40.5 is cut to 40, exactly the initialHealth from the data, so this one shot is lethal; with
    // a fuse of 0 the next frame breaks the crate.
    d->Handle(Shot(40.5f));
    Tick();
    for (auto& c : d->Chunks) EXPECT_TRUE(c->activeSelf());

    auto* p = engine().FindFirst<WeaponPickups>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, WeaponPickupData::PICKUP_TYPE::SHOTGUN);
    EXPECT_EQ(p->root.Get(), &p->gameObject());

    TargetController* tc = TargetController::Instance();
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(tc->hitLayer, 256);
    // The JSON gives neither the controller's transform nor the hider's fpObj, so both must have
    // been found through the object that carries FiringPtTag.
    ASSERT_NE(tc->controllerTrans(), nullptr);
    EXPECT_EQ(tc->controllerTrans()->gameObject().name(), "FiringPt");
    auto* hider = engine().FindFirst<TargetHider>();
    ASSERT_NE(hider, nullptr);
    ASSERT_EQ(hider->targets.size(), 1u);
    EXPECT_EQ(hider->targets[0].Get(), &p->gameObject());
    EXPECT_EQ(hider->fpObj->name(), "FiringPt");
}

}  // namespace
