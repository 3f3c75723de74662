/*
 * Checks what a bullet hit shows, from the effects chosen for a tag down to where the particles
 * sit. ImpactFxTest builds emitters with small particle systems, hands hits to
 * BulletImpactFxSystem or straight to the emitters, and counts particles. Waking an emitter and
 * starting the service both emit particles, so tests call Settle before they count.
 * BloodNormalTest throws real particles at a tilted box, and OldFacadeTest drives EffectsManager
 * through the pool named FX.
 */
#include "CombatFxFixture.h"

#include "combat/BloodCheckNormal.h"
#include "combat/EffectsManager.h"
#include "engine/pool/PoolManager.h"
#include "combat/BulletImpactFxSystem.h"
#include "combat/ImpactFx.h"
#include "engine/core/Math.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include "framework/FastPoolManager.h"
#include "framework/MessageSystem.h"
#include <glm/trigonometric.hpp>
#include <map>
#include <set>

using engine::GameObject;
using engine::LogLevel;
using engine::ParticleSystem;
using engine::Vec3;
using TAGS = FastTag::TAGS;

namespace {

const char* kMissing = "BulletImpactFxSetting not found in Resources folder";
// Short, so that Settle needs few frames to empty the systems.
constexpr float kLife = 0.2f;

// Particles of a system within 1e-3 of a point.
int NearCount(const ParticleSystem& ps, const Vec3& at) {
    int n = 0;
    for (const auto& p : ps.particles())
        if (glm::length(p.position - at) < 1e-3f) ++n;
    return n;
}

class ImpactFxTest : public CombatFxTest {
protected:
    // A point-shaped, world-space system whose first burst holds `burst`
    // particles (none when 0), on an object under `parent`.
    ParticleSystem* System(const std::string& name, GameObject* parent, int burst, Vec3 local = Vec3(0)) {
        GameObject* g = Make(name, parent);
        g->transform().SetLocalPosition(local);
        return Configure(g->AddComponent<ParticleSystem>(), burst);
    }
    static ParticleSystem* Configure(ParticleSystem* ps, int burst) {
        // Particles must come from the emitters' own calls alone; a system that played on waking
        // would add its burst to the counts.
        ps->main.playOnAwake = false;
        // World space lets NearCount compare particle positions with hit points directly.
        ps->main.simulationSpace = engine::ParticleSimulationSpace::World;
        ps->main.startLifetime = kLife;
        // Without speed the particles stay where they were emitted, so a position check still
        // holds some frames later.
        ps->main.startSpeed = 0;
        // Waking an emitter fills its systems up to this limit, which is the 40 expected further
        // down.
        ps->main.maxParticles = 40;
        ps->shape.shapeType = engine::ParticleShapeType::Point;
        // The emitters take the number of particles per hit from this first burst; a system
        // without one gets 0 and stays silent.
        if (burst > 0) ps->emission.bursts.push_back(engine::ParticleBurst(0, static_cast<float>(burst)));
        return ps;
    }
    // An emitter object, built inactive so that it wakes with its systems in place.
    template <class Fx>
    Fx* Emitter(const std::string& name, GameObject*& holder) {
        // The object goes back through the reference because the caller still has to add the
        // systems and then activate it. Systems added after the waking would come too late to be
        // gathered.
        holder = Make(name);
        holder->SetActive(false);
        return holder->AddComponent<Fx>();
    }
    // One emitter of each kind, each with one system at its origin.
    void FullSet() {
        // The bursts are all 3, so a played effect shows as a rise of exactly 3. The systems sit
        // at their emitter's origin, which leaves no offset to allow for.
        GameObject* g = nullptr;
        Emitter<ImpactConcreteFx>("Concrete", g);
        sys["concrete"] = System("ConcretePs", g, 3);
        g->SetActive(true);
        Emitter<ImpactMetalFx>("Metal", g);
        sys["metal"] = System("MetalPs", g, 3);
        g->SetActive(true);
        Emitter<ImpactWoodFx>("Wood", g);
        sys["wood"] = System("WoodPs", g, 3);
        g->SetActive(true);
        Emitter<ImpactBloodShotFx>("BloodShot", g);
        sys["shot"] = System("ShotPs", g, 3);
        g->SetActive(true);
        Emitter<ImpactBloodGroundFx>("BloodGround", g);
        sys["ground"] = System("GroundPs", g, 3);
        g->SetActive(true);
        Emitter<ImpactBulletHoleFx>("BulletHole", g);
        sys["hole"] = System("HolePs", g, 3);
        g->SetActive(true);
    }
    // Lets the warm-up particles die.
    void Settle() { Tick(static_cast<int>(kLife / kFrame) + 3); }
    BulletImpactData Hit(TAGS tag, Vec3 point = Vec3(1, 2, 3), Vec3 normal = engine::kUp) {
        BulletImpactData d;
        d.point = point;
        d.normal = normal;
        d.tag = tag;
        d.fxScale = Vec3(1);
        return d;
    }
    // Filled by FullSet only; tests that build their own emitters leave it empty.
    std::map<std::string, ParticleSystem*> sys;
};

TEST_F(ImpactFxTest, EachTagPlaysItsEffectsOrLogsOneError) {
    // An asset without fields is enough: it keeps the service from logging that the setting is
    // missing.
    Write("resources/BulletImpactFxSetting.json", R"({"type": "BulletImpactFxSetting", "fields": {}})");
    FullSet();
    BulletImpactFxSystem* fx = BulletImpactFxSystem::Instance();
    // Clears both the particles from waking the emitters and those from the service's warm-up.
    Settle();
    // NONE is silent, while a tag without an effect logs an error. Tags are bit values, but a
    // combination counts as a value of its own: ZOMBIE with ZOMBIE_HEAD gives 65 and METAL with
    // WOOD 24, which play neither tag's effects and appear in the error as plain numbers.
    struct Case {
        TAGS tag;
        std::set<std::string> effects;
        const char* error;  // the tag's text in the error line, or null
    } cases[] = {
        {TAGS::NONE, {}, nullptr},
        {TAGS::ZOMBIE, {"ground", "shot"}, nullptr},
        {TAGS::ZOMBIE_HEAD, {"ground", "shot"}, nullptr},
        {TAGS::METAL, {"metal", "hole"}, nullptr},
        {TAGS::WOOD, {"wood", "hole"}, nullptr},
        {TAGS::CONCRETE, {"concrete", "hole"}, nullptr},
        {TAGS::PICKUP, {"metal"}, nullptr},
        {TAGS::METAL_NO_BULLET_HOLE, {"metal"}, nullptr},
        {TAGS::WOOD_NO_BULLET_HOLE, {"wood"}, nullptr},
        {TAGS::DIRT, {}, "DIRT"},
        {TAGS::GUN, {}, "GUN"},
        {TAGS::BRICK, {}, "BRICK"},
        {TAGS::ZOMBIE | TAGS::ZOMBIE_HEAD, {}, "65"},
        {TAGS::METAL | TAGS::WOOD, {}, "24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FastTagName(c.tag));
        engine::LogCapture cap;
        std::map<std::string, int> before;
        // The check is on the rise caused by this one hit, so it does not depend on what a system
        // already holds.
        for (auto& [k, ps] : sys) before[k] = ps->particleCount();
        fx->Handle(Hit(c.tag));
        for (auto& [k, ps] : sys) EXPECT_EQ(ps->particleCount() - before[k], c.effects.count(k) ? 3 : 0) << k;
        if (c.error) {
            ASSERT_EQ(cap.Count(LogLevel::Error), 1);
            EXPECT_TRUE(cap.Contains(std::string("This BulletImpact for tag ") + c.error + " is not implemented yet!"));
        } else {
            // Errors and warnings are added up, so the sum is 0 only if there were none of either.
            EXPECT_EQ(cap.Count(LogLevel::Error) + cap.Count(LogLevel::Warning), 0);
        }
        Settle();
    }
}

TEST_F(ImpactFxTest, EmittersPlaceAndTurnTheirParticles) {
    GameObject* g = nullptr;
    auto* concrete = Emitter<ImpactConcreteFx>("Concrete", g);
    ParticleSystem* up = System("Up", g, 4, Vec3(0, 0.1f, 0));
    ParticleSystem* silent = System("NoBurst", g, 0, Vec3(0.3f, 0, 0));
    g->SetActive(true);
    auto* shot = Emitter<ImpactBloodShotFx>("Shot", g);
    ParticleSystem* aside = System("Aside", g, 2, Vec3(0.5f, 0, 0));
    g->SetActive(true);
    Emitter<ImpactBloodGroundFx>("Ground", g);
    ParticleSystem* ground = System("GroundPs", g, 2);
    g->SetActive(true);
    auto* hole = Emitter<ImpactBulletHoleFx>("Hole", g);
    ParticleSystem* holePs = System("HolePs", g, 1, Vec3(0, 0, 0.02f));
    g->SetActive(true);

    // Waking parks each emitter far away and fills its systems there once.
    EXPECT_EQ(concrete->transform().position(), kImpactParking);
    // The full limit of 40, not the burst of 4: waking fills the system completely.
    EXPECT_EQ(up->particleCount(), 40);
    EXPECT_EQ(concrete->pss_count, 2);
    // One entry per child system in order, with the silent one kept as 0, so the indices still
    // match the systems.
    EXPECT_EQ(concrete->emitCount, (std::vector<int>{4, 0}));
    EXPECT_TRUE(concrete->parameters.applyShapeToPosition);
    // Matches the 0.02 by which HolePs was placed in front of its emitter.
    EXPECT_FLOAT_EQ(hole->offsetMag, 0.02f);
    EXPECT_EQ(ImpactConcreteFx::Get(), concrete);
    EXPECT_EQ(ImpactMetalFx::Get(), nullptr);
    Settle();

    const Vec3 p(2, 1, -4);
    // A floor, a wall facing along x and one facing along negative z. The hit point stays the
    // same, so only the effect of the normal changes.
    for (Vec3 n : {Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0, 0, -1)}) {
        SCOPED_TRACE(testing::Message() << "normal " << n.x << "," << n.y << "," << n.z);
        concrete->EmitParticles(p, n);
        shot->EmitParticles(p, n);
        ImpactBloodGroundFx::Get()->EmitParticles(p, n);
        hole->EmitParticles(p, n);
        // Concrete: the child's local offset whatever the normal; its shape turned to the normal.
        EXPECT_EQ(NearCount(*up, p + Vec3(0, 0.1f, 0)), 4);
        EXPECT_EQ(silent->particleCount(), 0);
        // These angles are in degrees, as the shape's rotation is.
        const Vec3 euler = engine::math::ToEuler(engine::math::LookRotation(n));
        EXPECT_LT(glm::length(up->shape.rotation - euler), 1e-4f);
        // Blood shot at the hit point itself; blood on the ground there too.
        EXPECT_EQ(NearCount(*aside, p), 2);
        // Aside was placed 0.5 to the side of its emitter, yet its particles are expected at the
        // hit point: this emitter ignores the child's offset, where the concrete one adds it and
        // gives (2, 1.1, -4).
        EXPECT_EQ(NearCount(*ground, p), 2);
        // The hole sits offsetMag out from the surface, turned to face along the normal.
        EXPECT_EQ(NearCount(*holePs, p + n * 0.02f), 1);
        // Start rotations are in radians, so the same Euler angles are converted before comparing.
        // For the normal (1, 0, 0) the hole itself lies at (2.02, 1, -4).
        EXPECT_NEAR(holePs->main.startRotationX.constant(), glm::radians(euler.x), 1e-5f);
        EXPECT_NEAR(holePs->main.startRotationY.constant(), glm::radians(euler.y), 1e-5f);
        EXPECT_NEAR(holePs->main.startRotationZ.constant(), glm::radians(euler.z), 1e-5f);
        // Otherwise the particles of this normal would still be counted for the next, as the hit
        // point does not change.
        Settle();
    }

    // A later emitter of a kind replaces the earlier one; a destroyed one is no longer handed out.
    auto* second = Emitter<ImpactConcreteFx>("Concrete2", g);
    g->SetActive(true);
    EXPECT_EQ(ImpactConcreteFx::Get(), second);
    // The holder now refers to Concrete2. The first concrete emitter still exists, but Get gives
    // null and does not fall back to it.
    engine::Engine::DestroyImmediate(g);
    EXPECT_EQ(ImpactConcreteFx::Get(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(ImpactFxTest, TheServiceIsMadeOnceWarmsEmittersAndListensOnTheBus) {
    FullSet();
    Settle();
    // The emitters alone do not bring the service into being; the first call to Instance does.
    EXPECT_EQ(engine().Find("[BulletImpactFxSystem]"), nullptr);
    BulletImpactFxSystem* fx = BulletImpactFxSystem::Instance();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(BulletImpactFxSystem::Instance(), fx);
    EXPECT_EQ(fx->gameObject().name(), "[BulletImpactFxSystem]");
    // In the persistent scene it outlives a change of level.
    EXPECT_EQ(fx->gameObject().scene(), engine().persistentScene());
    // No asset: one error, and every effect but the splash still works.
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(kMissing));
    EXPECT_EQ(fx->setting, nullptr);

    // Before its first frame it warms each emitter once, far from play.
    Tick();
    const Vec3 far(-9999, -9999, -9999);
    // The particles from waking died in the first Settle, so these 3 are one burst from the
    // service. With the systems at their emitters' origins, even the bullet hole lands on the
    // point itself.
    for (auto& [k, ps] : sys) EXPECT_EQ(NearCount(*ps, far), 3) << k;
    Settle();
    for (auto& [k, ps] : sys) EXPECT_EQ(ps->particleCount(), 0) << k;

    // Developer tools reach it over the bus.
    Quorvel::MessageSystem<BulletImpactData>::SendMessage(Hit(TAGS::WOOD_NO_BULLET_HOLE));
    // Checked without a tick in between: the message is delivered during the send.
    EXPECT_EQ(sys["wood"]->particleCount(), 3);
    fx->Handle(Hit(TAGS::TOXIC));
    // Without the setting there is no splash template, and the hit does not even create the pool
    // manager.
    EXPECT_EQ(engine().Find("[FastPoolManager]"), nullptr);

    // A second service placed in a later scene removes its own object.
    engine::Scene* later = engine().CreateScene("Later");
    engine().SetActiveScene(later);
    GameObject* dup = GameObject::Create("LevelFx");
    dup->AddComponent<BulletImpactFxSystem>();
    // The duplicate's removal shows only after a frame has run.
    Tick();
    EXPECT_EQ(engine().Find("LevelFx"), nullptr);
    // It warmed nothing on its way out.
    for (auto& [k, ps] : sys) EXPECT_EQ(NearCount(*ps, far), 0) << k;
    EXPECT_EQ(BulletImpactFxSystem::Instance(), fx);
    // If the duplicate were still subscribed, a hit sent over the bus would be handled twice.
    EXPECT_EQ(Quorvel::MessageSystem<BulletImpactData>::SubscriberCount(), 1u);
    Settle();
    Quorvel::MessageSystem<BulletImpactData>::SendMessage(Hit(TAGS::PICKUP));
    EXPECT_EQ(sys["metal"]->particleCount(), 3);
    // Still the one error about the missing asset: neither the toxic hit nor the duplicate added
    // another.
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

TEST_F(ImpactFxTest, ToxicSplashComesFromTheRingFacingTheNormalAndScaled) {
    RingOf("Toxic", 2);
    Write("resources/BulletImpactFxSetting.json",
          R"({"type": "BulletImpactFxSetting", "fields": {"globalScaleMultiplier": 2, "toxicPrefab": "templates/Toxic.json"}})");
    BulletImpactFxSystem* fx = BulletImpactFxSystem::Instance();
    EXPECT_EQ(fx->toxicPrefab.path, "templates/Toxic.json");
    fx->Handle(Hit(TAGS::TOXIC, Vec3(4, 0, 1), Vec3(1, 0, 0)));
    GameObject* manager = engine().Find("[FastPoolManager]");
    ASSERT_NE(manager, nullptr);
    GameObject* splash = nullptr;
    // The ring's instances hang under the manager, and the one handed out is recognised by being
    // active.
    for (auto* c : manager->transform().children())
        if (c->gameObject().activeSelf()) splash = &c->gameObject();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->transform().position(), Vec3(4, 0, 1));
    // The splash turns its up axis to the normal; the rotation is computed, so a small tolerance
    // is allowed.
    EXPECT_LT(glm::length(splash->transform().up() - Vec3(1, 0, 0)), 1e-5f);
    // The hit's scale of 1 times the setting's multiplier of 2.
    EXPECT_EQ(splash->transform().localScale(), Vec3(2));
    // Emitters are untouched by the multiplier: none exist here, and nothing complains.
    fx->Handle(Hit(TAGS::CONCRETE));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(ImpactFxTest, ToxicSplashWithoutARingShowsNothing) {
    // The template exists, but with an empty list no ring is built for it, and the hit passes
    // without a splash or an error.
    Write("resources/FastPoolManagerSetting.json", R"({"type": "FastPoolManagerSetting", "fields": {"prefabList": []}})");
    Write("templates/Toxic.json", R"({"name": "Toxic", "components": []})");
    Write("resources/BulletImpactFxSetting.json",
          R"({"type": "BulletImpactFxSetting", "fields": {"toxicPrefab": "templates/Toxic.json"}})");
    BulletImpactFxSystem::Instance()->Handle(Hit(TAGS::TOXIC));
    EXPECT_EQ(engine().Find("Toxic"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Sits on the surface to prove that drops really arrived. Without it, the cases that expect the
// root to stay visible would also pass if nothing were hit.
class HitCounter : public engine::Component, public engine::IParticleCollisionHandler {
public:
    int calls = 0;
    void OnParticleCollision(ParticleSystem&, GameObject&) override { ++calls; }
};

// Blood drops thrown straight at a face tilted from the floor by `tilt` degrees.
class BloodNormalTest : public shamble_test::EngineTest {};

TEST_F(BloodNormalTest, OnlyNearlyVerticalSurfacesHideTheRoot) {
    struct Case {
        float tilt;  // 0: floor, 90: wall
        // The limit lies between 10 and 20 degrees from the vertical: 80 and 100 hide the root, 70
        // does not. An overhang of 135 counts as sloping, like 45.
        bool hides;
    } cases[] = {{0, false}, {45, false}, {70, false}, {80, true}, {90, true}, {100, true}, {135, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tilt " << c.tilt);
        const float a = glm::radians(c.tilt);
        // The up vector turned by the tilt about z, matching the rotation given to the box: 0
        // gives (0, 1, 0) and 90 gives (-1, 0, 0).
        const Vec3 normal(-std::sin(a), std::cos(a), 0);
        GameObject* surface = Make("Surface");
        surface->transform().SetPosition(Vec3(0));
        surface->transform().SetRotation(engine::math::AngleAxis(c.tilt, Vec3(0, 0, 1)));
        surface->AddComponent<engine::BoxCollider>()->SetSize({4, 0.2f, 4});
        auto* hits = surface->AddComponent<HitCounter>();

        GameObject* root = Make("Root");
        GameObject* blood = Make("Blood", root);
        // Inactive until the collision settings and the root are in place, so the check wakes
        // fully set up.
        blood->SetActive(false);
        auto* ps = blood->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->main.simulationSpace = engine::ParticleSimulationSpace::World;
        ps->main.startSize = 0.02f;
        ps->main.startLifetime = 5;
        ps->collision.enabled = true;
        ps->collision.sendCollisionMessages = true;
        auto* check = blood->AddComponent<BloodCheckNormal>();
        check->root = root;
        blood->SetActive(true);

        engine::EmitParams p;
        // The box is 0.2 thick, so its face lies 0.1 out from the centre. Starting at 0.6, the
        // drops have 0.5 to go, about 0.1 seconds at speed 5 and far less than their lifetime.
        p.position = normal * 0.6f;
        p.velocity = -normal * 5.0f;
        ps->Emit(p, 3);
        Tick(10);
        EXPECT_GT(hits->calls, 0);
        EXPECT_EQ(root->activeSelf(), !c.hides);
        engine::Engine::DestroyImmediate(root);
        // Each surface stands at the origin, so one left behind would catch the drops of the next
        // case.
        engine::Engine::DestroyImmediate(surface);
        Tick();
    }
}

}  // namespace

namespace {

class OldFacadeTest : public CombatFxTest {
protected:
    int Active(const std::string& prefix) {
        int n = 0;
        engine().ForEachObject(
            [&](GameObject* g) {
                // Compares the start of the name only, so \"Gib\" counts GibA and GibB together.
                if (g->name().rfind(prefix, 0) == 0) ++n;
            },
            false);
        return n;
    }
};

TEST_F(OldFacadeTest, GibsRespectTheirCooldownAndEffectsComeFromThePoolFx) {
    Write("templates/GibA.json", R"({"name": "GibA", "components": []})");
    Write("templates/GibB.json", R"({"name": "GibB", "components": []})");
    EXPECT_EQ(EffectsManager::Instance(), nullptr);  // found, never made
    GameObject* holder = Make("Effects");
    auto* fx = holder->AddComponent<EffectsManager>();
    auto* gib = holder->AddComponent<BloodGibEngine>();
    gib->fxOne = "templates/GibA.json";
    gib->fxTwo = "templates/GibB.json";
    gib->cooldownInterval = 0.5f;
    fx->bloodGibEngine = gib;
    fx->hitWallPrefab = "templates/GibA.json";
    ASSERT_EQ(EffectsManager::Instance(), fx);

    // Without the pool: an error, nothing shown.
    fx->HitWallFx(Vec3(0), engine::kIdentity);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("there is no pool \"FX\""));
    EXPECT_EQ(Active("Gib"), 0);

    engine::PoolManager::Pools().Create("FX");
    fx->HitZombieFx(Vec3(1, 0, 0), engine::kIdentity);
    EXPECT_EQ(Active("GibA"), 1);
    EXPECT_EQ(Active("GibB"), 1);
    fx->HitZombieFx(Vec3(1, 0, 0), engine::kIdentity);  // still cooling down
    Tick(10);
    fx->HitZombieFx(Vec3(1, 0, 0), engine::kIdentity);
    // Ten frames are not enough for the half-second cooldown, so both later calls added nothing
    // and only the first pair is there.
    EXPECT_EQ(Active("Gib"), 2);
    Tick(25);
    fx->HitZombieFx(Vec3(1, 0, 0), engine::kIdentity);
    // The 35 frames since the first pair exceed the cooldown. That pair is still active, so the
    // new one makes 4.
    EXPECT_EQ(Active("Gib"), 4);

    fx->BulletHoleFX(Vec3(0), engine::kIdentity);  // no template: nothing, silently
    fx->HitWallFx(Vec3(2, 0, 0), engine::kIdentity);
    // Two come from the gib pairs and one from the wall hit, which uses the same template.
    EXPECT_EQ(Active("GibA"), 3);
    // Still the single error from the call made before the pool existed.
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

}  // namespace
