/*
 * Checks how blasts travel from their sources through the explosion service to whatever stands in
 * reach. Blasts sent directly or over the message bus wait in a bounded queue; the service takes
 * one a frame, gathers colliders by layer and radius, and hands the blast to the handler on each
 * collider's object. Probes record what arrives, while barrels answer by burning a fuse and
 * queuing a blast of their own, which makes chains. Tests that need the settings asset write it
 * before they first ask for the service, because a missing one is reported when the service is
 * made. Scorch marks and the loading of settings and level data are covered at the end.
 */
#include "CombatFxFixture.h"

#include "combat/BulletImpactFxSetting.h"
#include "combat/ExplosionBarrel.h"
#include "combat/ExplosionSystem.h"
#include "combat/Explosive.h"
#include "combat/StickScorchToGround.h"
#include "engine/core/Math.h"
#include "engine/core/StartupHooks.h"
#include "engine/data/SceneFile.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/SphereCollider.h"
#include "framework/MessageSystem.h"
#include <vector>

using engine::GameObject;
using engine::LogLevel;
using engine::Vec3;

namespace {

// Bit 8 gives the mask 256 written by Settings.
constexpr int kShootable = 8;
// Bit 9 is 512, which lies outside the mask 256, so colliders on this layer must be passed over.
constexpr int kOther = 9;

// Records every blast handed to its object.
class BlastProbe : public engine::Component, public Quorvel::IMessageSystemHandler<ExplosionData> {
public:
    // One entry per delivery, in order of arrival. An object with several colliders in reach gets
    // several entries from a single blast.
    std::vector<ExplosionData> got;
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(ExplosionData data) override { got.push_back(data); }
};

ExplosionData Blast(Vec3 at, float radius, float damage) {
    ExplosionData d;
    d.sourcePosition = at;
    d.radius = radius;
    // A fixed force, which the sphere test expects to arrive unchanged.
    d.force = 100;
    d.damage = damage;
    return d;
}

class ExplosionTest : public CombatFxTest {
protected:
    // Shootable layer only; a ring of two blast effects.
    void Settings(bool withFx = true) {
        // Writes the Boom template and its pool entry; the path in the settings below has to match
        // the one used there.
        if (withFx) RingOf("Boom", 2);
        Write("resources/ExplosionSetting.json",
              std::string(R"({"type": "ExplosionSetting", "fields": {"explosionLayerMask": 256, "explodeFxPrefab": ")") +
                  (withFx ? "templates/Boom.json" : "") + R"("}})");
    }
    // An object with a probe and one unit box per offset.
    BlastProbe* Target(const std::string& name, Vec3 pos, std::vector<Vec3> boxes = {Vec3(0)}, int layer = kShootable,
                       bool trigger = false) {
        GameObject* g = Make(name);
        g->SetLayer(layer);
        g->transform().SetPosition(pos);
        for (Vec3 c : boxes) {
            auto* b = g->AddComponent<engine::BoxCollider>();
            b->SetCenter(c);
            // The box is half a unit wide, so it reaches 0.25 to each side of its centre. The edge
            // case of the sphere test depends on this.
            b->SetSize(Vec3(0.5f));
            b->SetTrigger(trigger);
        }
        return g->AddComponent<BlastProbe>();
    }
    ExplosionBarrel* Barrel(const std::string& name, Vec3 pos, float initialHealth, float delay, float damage = 60,
                            float radius = 3) {
        GameObject* g = Make(name);
        // Fields are set before the object wakes, since waking copies initialHealth into health.
        g->SetActive(false);
        g->SetLayer(kShootable);
        g->transform().SetPosition(pos);
        g->AddComponent<engine::BoxCollider>()->SetSize(Vec3(0.8f));
        auto* s = g->AddComponent<engine::SphereCollider>();
        s->SetRadius(radius);
        // The sphere gives the blast its centre and radius. As a trigger it is ignored when
        // colliders are gathered, so a blast finds the barrel once, through its box: 60 damage on
        // 50 health gives -10 and not -70.
        s->SetTrigger(true);
        auto* b = g->AddComponent<ExplosionBarrel>();
        b->initialHealth = initialHealth;
        b->delay = delay;
        b->damage = damage;
        b->force = 50;
        // The object that gets hidden when the barrel goes off, here the barrel's own.
        b->root = g;
        g->SetActive(true);
        return b;
    }
};

TEST_F(ExplosionTest, BlastsGoOffOneAFrameInQueueOrderAndTheQueueHoldsAHundred) {
    Settings();
    ExplosionSystem* sys = ExplosionSystem::Instance();
    BlastProbe* probe = Target("Probe", Vec3(0));
    for (float dmg : {1.0f, 2.0f, 3.0f}) sys->Handle(Blast(Vec3(0), 2, dmg));
    // Handle just queues; nothing may arrive before the service's own update.
    EXPECT_TRUE(probe->got.empty());
    for (float expect : {1.0f, 2.0f, 3.0f}) {
        Tick();
        ASSERT_FALSE(probe->got.empty());
        EXPECT_EQ(probe->got.back().damage, expect);
    }
    Tick(3);
    EXPECT_EQ(probe->got.size(), 3u);

    // The ring wraps: 100 pending fit, the 101st is dropped.
    probe->got.clear();
    // Damage doubles as a serial number. The checks below expect 0 to 99 in order, so it is the
    // newest blast, number 100, that is refused, and no waiting one is overwritten.
    for (int i = 0; i < 101; ++i) sys->Handle(Blast(Vec3(0), 2, static_cast<float>(i)));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("Overshot already"));
    EXPECT_EQ(sys->pendingCount(), 100);
    // One blast a frame needs 100 frames; the five extra would show a blast being delivered twice.
    Tick(105);
    ASSERT_EQ(probe->got.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(probe->got[static_cast<std::size_t>(i)].damage, static_cast<float>(i));
    EXPECT_EQ(sys->pendingCount(), 0);
}

TEST_F(ExplosionTest, EveryColliderInTheSphereGetsTheWholeBlast) {
    Settings();
    ExplosionSystem* sys = ExplosionSystem::Instance();
    // All three boxes lie inside the radius of 4. The damage is neither shared out between them
    // nor weakened by distance, so this object receives 35 three times, 105 in all.
    BlastProbe* zombie = Target("Zombie", Vec3(1, 0, 0), {Vec3(0), Vec3(0, 0.6f, 0), Vec3(0, 1.2f, 0)});
    // The centre is outside the radius, but the box starts at 4.2 - 0.25 = 3.95. Reach is measured
    // to the collider, not to the object's position.
    BlastProbe* edge = Target("Edge", Vec3(4.2f, 0, 0));  // its box reaches into the radius of 4
    // This one and the next stand one unit from the centre, so distance can't be what keeps them
    // out: it is the trigger flag here and the layer there.
    BlastProbe* trigger = Target("Trigger", Vec3(0, 0, 1), {Vec3(0)}, kShootable, true);
    BlastProbe* otherLayer = Target("OtherLayer", Vec3(0, 0, -1), {Vec3(0)}, kOther);
    BlastProbe* outside = Target("Outside", Vec3(10, 0, 0));
    // A collider in the middle of the blast with nothing to receive it; it has to be skipped
    // without an error.
    GameObject* bare = Make("NoHandler");
    bare->SetLayer(kShootable);
    bare->AddComponent<engine::BoxCollider>();

    const ExplosionData b = Blast(Vec3(0), 4, 35);
    Quorvel::MessageSystem<ExplosionData>::SendMessage(b);  // the bus queues it like a direct call
    Tick();
    ASSERT_EQ(zombie->got.size(), 3u);
    for (const auto& d : zombie->got) {
        EXPECT_EQ(d.damage, 35);
        EXPECT_EQ(d.sourcePosition, Vec3(0));
        EXPECT_EQ(d.radius, 4);
        EXPECT_EQ(d.force, 100);
    }
    ASSERT_EQ(edge->got.size(), 1u);
    EXPECT_EQ(edge->got[0].damage, 35);
    EXPECT_TRUE(trigger->got.empty());
    EXPECT_TRUE(otherLayer->got.empty());
    EXPECT_TRUE(outside->got.empty());

    // The effect comes from the ring at the blast's centre, unturned.
    GameObject* manager = engine().Find("[FastPoolManager]");
    ASSERT_NE(manager, nullptr);
    // The ring holds two effects, and a single blast may switch on just one of them.
    int shown = 0;
    for (auto* c : manager->transform().children())
        if (c->gameObject().activeSelf()) {
            ++shown;
            EXPECT_EQ(c->position(), Vec3(0));
            EXPECT_EQ(c->rotation(), engine::kIdentity);
        }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(sys->GetGameObject()->name(), "[ExplosionSystem]");
}

TEST_F(ExplosionTest, OnlyTwoHundredCollidersAreReached) {
    Settings(false);
    ExplosionSystem* sys = ExplosionSystem::Instance();
    GameObject* crowd = Make("Crowd");
    crowd->SetLayer(kShootable);
    auto* probe = crowd->AddComponent<BlastProbe>();
    // A grid of 10 columns and 25 rows, from x = 0 to 2.7 and y = 0 to 2.4. The farthest part is
    // about 2.2 from the blast at (1, 1), so the radius of 10 covers all 250 and the limit alone
    // decides the count.
    for (int i = 0; i < 250; ++i) {
        GameObject* g = Make("Part", crowd);
        g->SetLayer(kShootable);
        g->transform().SetPosition(Vec3(static_cast<float>(i % 10) * 0.3f, static_cast<float>(i / 10) * 0.1f, 0));
        g->AddComponent<engine::SphereCollider>()->SetRadius(0.05f);
        g->AddComponent<BlastProbe>();
    }
    sys->Handle(Blast(Vec3(1, 1, 0), 10, 1));
    Tick();
    int reached = 0;
    for (auto* c : crowd->transform().children()) reached += static_cast<int>(c->gameObject().GetComponent<BlastProbe>()->got.size());
    // Each part has one collider and its own probe, so the sum is the number of colliders reached.
    // Which 200 they are is left open.
    EXPECT_EQ(reached, 200);
    // The parent has no collider. A blast goes to the struck collider's own object and does not
    // climb to its parents.
    EXPECT_TRUE(probe->got.empty());
}

TEST_F(ExplosionTest, TheServiceStartsBeforeTheFirstSceneAndStaysTheOnlyOne) {
    const engine::StartupHooks::Entry* hook = nullptr;
    for (const auto& e : engine::StartupHooks::All())
        if (e.name == "ExplosionSystem.OnGameStart") hook = &e;
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->group, engine::StartupGroup::BeforeSceneLoad);
    // Called directly, in place of a game start. No settings asset was written in this test, which
    // is what causes the one error expected next.
    hook->fn();
    // No asset: the error, and blasts are still taken off the queue, harmlessly.
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("ExplosionSetting not found in Resources folder"));
    GameObject* made = engine().Find("[ExplosionSystem]");
    ASSERT_NE(made, nullptr);
    // The persistent scene keeps the service alive when levels change.
    EXPECT_EQ(made->scene(), engine().persistentScene());
    ExplosionSystem* sys = ExplosionSystem::Instance();
    EXPECT_EQ(&sys->gameObject(), made);
    BlastProbe* probe = Target("Probe", Vec3(0));
    sys->Handle(Blast(Vec3(0), 2, 5));
    sys->Handle(Blast(Vec3(0), 2, 5));
    // Without settings the queue still moves on by one blast a frame, so it can't fill up; the
    // probe stands at the centre and yet gets nothing.
    Tick();
    EXPECT_EQ(sys->pendingCount(), 1);
    Tick();
    EXPECT_EQ(sys->pendingCount(), 0);
    EXPECT_TRUE(probe->got.empty());

    // A second service placed in a level has to remove itself together with its object. The
    // subscriber count matters as well: two subscribers would queue each blast sent over the bus
    // twice.
    GameObject* dup = Make("LevelExplosions");
    dup->AddComponent<ExplosionSystem>();
    Tick();
    EXPECT_EQ(engine().Find("LevelExplosions"), nullptr);
    EXPECT_EQ(ExplosionSystem::Instance(), sys);
    EXPECT_EQ(Quorvel::MessageSystem<ExplosionData>::SubscriberCount(), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

TEST_F(ExplosionTest, SourcesBlastFromTheirSphereCentreUnturnedAndUnscaled) {
    Settings(false);
    ExplosionSystem* sys = ExplosionSystem::Instance();
    GameObject* prop = Make("Prop");
    prop->transform().SetPosition(Vec3(5, 0, 0));
    prop->transform().SetRotation(engine::math::AngleAxis(180, Vec3(1, 0, 0)));  // upside down
    prop->transform().SetLocalScale(Vec3(3));
    auto* sphere = prop->AddComponent<engine::SphereCollider>();
    // Position plus centre gives (5, 0, 0) + (0, 1, 0) = (5, 1, 0). Had rotation and scale been
    // applied, the centre would be (5, -3, 0) and the radius 7.5 in place of 2.5.
    sphere->SetCenter(Vec3(0, 1, 0));
    sphere->SetRadius(2.5f);
    sphere->SetTrigger(true);
    auto* charge = prop->AddComponent<Explosive>();
    charge->sphere = sphere;
    charge->damage = 80;
    charge->force = 300;
    BlastProbe* above = Target("Above", Vec3(5, 1, 0));
    charge->NotifyExplosion();
    EXPECT_EQ(sys->pendingCount(), 1);
    Tick();
    ASSERT_EQ(above->got.size(), 1u);
    EXPECT_EQ(above->got[0].sourcePosition, Vec3(5, 1, 0));
    EXPECT_EQ(above->got[0].radius, 2.5f);
    EXPECT_EQ(above->got[0].damage, 80);
    EXPECT_EQ(above->got[0].force, 300);

    // A charge without its sphere says so and queues nothing.
    Make("Loose")->AddComponent<Explosive>()->NotifyExplosion();
    EXPECT_EQ(sys->pendingCount(), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("has no sphere collider"));
}

TEST_F(ExplosionTest, ABarrelBlowsOnceAfterItsDelayAndSetsOffItsNeighbours) {
    Settings(false);
    ExplosionSystem* sys = ExplosionSystem::Instance();
    // The barrels are 2 apart and their blast radius is 3, so either one reaches the other.
    ExplosionBarrel* first = Barrel("First", Vec3(0), 50, 0.5f);
    ExplosionBarrel* second = Barrel("Second", Vec3(2, 0, 0), 50, 0.25f);
    BlastProbe* zombie = Target("Zombie", Vec3(-1, 0, 0));
    EXPECT_EQ(first->health, 50);

    // The blast ends at x = -1.5 + 1.2 = -0.3. The first barrel's box starts at -0.4 and is
    // touched; the second's starts at 1.6 and is not.
    sys->Handle(Blast(Vec3(-1.5f, 0, 0), 1.2f, 60));  // reaches only the first barrel and the zombie
    Tick();
    EXPECT_TRUE(first->isBlown);
    EXPECT_FALSE(second->isBlown);
    EXPECT_EQ(first->health, -10);
    // A second blast before the fuse ends changes only its health.
    sys->Handle(Blast(Vec3(-1.5f, 0, 0), 1.2f, 5));
    Tick();
    EXPECT_EQ(first->health, -15);
    EXPECT_GT(first->delayTimer, 0.3f);
    EXPECT_TRUE(first->gameObject().activeSelf());

    // 0.5 s after arming: hidden, and its blast reaches the second barrel and the zombie, not itself.
    Tick(static_cast<int>(0.5f / kFrame) + 1);
    EXPECT_FALSE(first->gameObject().activeSelf());
    // The blast is delivered a frame later. The first barrel is inactive by then, so its health
    // stays at -15.
    Tick();
    EXPECT_TRUE(second->isBlown);
    EXPECT_EQ(second->health, -10);
    EXPECT_EQ(first->health, -15);
    // Two blasts from the test and one from the first barrel. The count is taken before the second
    // barrel goes off, because its radius of 3 around x = 2 would touch the zombie's box as well.
    ASSERT_EQ(zombie->got.size(), 3u);
    EXPECT_EQ(zombie->got[2].sourcePosition, Vec3(0));
    EXPECT_EQ(zombie->got[2].damage, 60);
    // The chain goes on with the second barrel's own delay.
    Tick(static_cast<int>(0.25f / kFrame) + 3);
    EXPECT_FALSE(second->gameObject().activeSelf());

    // Back on: health restored, but it never arms again.
    first->gameObject().SetActive(true);
    EXPECT_EQ(first->health, 50);
    first->Handle(ProjectileShotData{Vec3(0), 70, 0, {}});
    first->Boom();
    EXPECT_EQ(first->health, -20);
    // A full second, twice the delay, in which an armed barrel would have hidden itself.
    Tick(60);
    EXPECT_TRUE(first->gameObject().activeSelf());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(ExplosionTest, ABarrelWithNoDelayBlowsAtItsNextUpdate) {
    Settings(false);
    ExplosionSystem* sys = ExplosionSystem::Instance();
    ExplosionBarrel* barrel = Barrel("Quick", Vec3(0), 10, 0);
    BlastProbe* zombie = Target("Zombie", Vec3(1, 0, 0));
    // Boom arms the barrel without any damage and leaves hiding and blasting to the update, even
    // with a delay of 0.
    barrel->Boom();
    EXPECT_TRUE(barrel->isBlown);
    Tick();
    EXPECT_FALSE(barrel->gameObject().activeSelf());
    // The service was made first and has already had its turn this frame, so the new blast waits
    // for the next one.
    EXPECT_EQ(sys->pendingCount(), 1);
    Tick();
    EXPECT_EQ(zombie->got.size(), 1u);
}

TEST_F(ExplosionTest, AScorchMarkLandsOnlyOnFittingGround) {
    // Tags are compared with regard to case: "ground" does not accept a floor tagged "Ground", and
    // the mark then stays hidden.
    struct Case {
        const char* name;
        bool ground;
        std::string groundTag;
        std::string tagTarget;
        bool shown;
    } cases[] = {
        {"any surface", true, "Untagged", "", true},
        {"matching tag", true, "Ground", "Ground", true},
        {"other tag", true, "Ground", "ground", false},
        {"no ground", false, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* floor = nullptr;
        if (c.ground) {
            floor = Make("Floor");
            floor->SetTag(c.groundTag);
            // A box one unit high centred at -0.5 puts the floor's surface at y = 0.
            floor->transform().SetPosition(Vec3(0, -0.5f, 0));
            floor->AddComponent<engine::BoxCollider>()->SetSize({10, 1, 10});
        }
        GameObject* fx = Make("Blast");
        fx->SetActive(false);
        fx->transform().SetPosition(Vec3(1, 2, 1));
        GameObject* mark = Make("Scorch");
        auto* stick = fx->AddComponent<StickScorchToGround>();
        stick->raycastStart = &fx->transform();
        stick->targetToPositionToGround = &mark->transform();
        stick->tagTarget = c.tagTarget;
        // The ray starts at 2 + 0.5 = 2.5 and is 5 long, so it ends at -2.5 and crosses the floor
        // at 0. The mark then lands 0.01 above it, at (1, 0.01, 1).
        stick->raycastDistance = 5;
        stick->yOffsetAboveGroundRaycastStart = 0.5f;
        stick->yOffsetAboveGroundTarget = 0.01f;
        fx->SetActive(true);
        // Hidden at once; placed at the end of the frame.
        EXPECT_FALSE(mark->activeSelf());
        Tick();
        EXPECT_EQ(mark->activeSelf(), c.shown);
        if (c.shown) {
            EXPECT_LT(glm::length(mark->transform().position() - Vec3(1, 0.01f, 1)), 1e-4f);
        }
        engine::Engine::DestroyImmediate(fx);
        engine::Engine::DestroyImmediate(mark);
        // The floor must be gone before the next case, or the one without ground would still find
        // a surface.
        if (floor) engine::Engine::DestroyImmediate(floor);
        Tick();
    }
}

}  // namespace

namespace {

// The shipped settings assets read as their types.
class ShippedSettingsTest : public shamble_test::EngineTest {};

TEST_F(ShippedSettingsTest, TheProjectsEffectSettingsLoad) {
    // Settings are cached, and other tests write theirs under the same resource folder. Clearing
    // before the load makes sure the project's own assets are read, and clearing again at the end
    // keeps them from the tests that follow.
    engine::Resources::ClearCache();
    const auto* ex = engine::Resources::Load<ExplosionSetting>(ExplosionSetting::RES);
    ASSERT_NE(ex, nullptr);
    // The expected mask is built from layer names, so the asset has to agree with the project's
    // layer table and not with a number repeated here.
    EXPECT_EQ(ex->explosionLayerMask, engine::Layers::GetMask({"Shootable", "ShootableDestructable"}));
    const auto* fx = engine::Resources::Load<BulletImpactFxSetting>(BulletImpactFxSetting::RES);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->globalScaleMultiplier, 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    engine::Resources::ClearCache();
}

TEST_F(ExplosionTest, LevelDataFillsTheSourcesAndTheImpactRows) {
    // The charge names its sphere by component id, while the barrel's data names none; the barrel
    // has to find the sphere on its own object, as checked below. Its health of 30 comes from
    // initialHealth when the instance wakes.
    Write("templates/Props.json", R"({"name": "Props", "components": [
        {"type": "SphereCollider", "id": 1, "fields": {"radius": 4, "isTrigger": true}},
        {"type": "Explosive", "fields": {"sphere": 1, "damage": 90, "force": 250}},
        {"type": "ExplosionBarrel", "fields": {"delay": 0.75, "damage": 40, "force": 20, "initialHealth": 30}},
        {"type": "StickScorchToGround", "fields": {"tagTarget": "Ground", "raycastDistance": 3, "layerMask": 1024}}]})");
    // Tags are given by enum name and must keep their order. The Blood template is not written
    // here, so loading the row must not report an error for it.
    Write("resources/BulletImpactFxSetting.json", R"({"type": "BulletImpactFxSetting", "fields": {"fxList": [
        {"tags": ["ZOMBIE", "ZOMBIE_HEAD"], "prefab": "templates/Blood.json", "cooldownInterval": 0.1}]}})");
    GameObject* g = engine::Instantiate(engine::TemplateRef("templates/Props.json"));
    ASSERT_NE(g, nullptr);
    auto* charge = g->GetComponent<Explosive>();
    ASSERT_NE(charge, nullptr);
    EXPECT_EQ(charge->sphere.Get(), g->GetComponent<engine::SphereCollider>());
    EXPECT_EQ(charge->damage, 90);
    auto* barrel = g->GetComponent<ExplosionBarrel>();
    ASSERT_NE(barrel, nullptr);
    EXPECT_EQ(barrel->delay, 0.75f);
    EXPECT_EQ(barrel->health, 30);
    EXPECT_EQ(barrel->sphere.Get(), charge->sphere.Get());
    auto* scorch = g->GetComponent<StickScorchToGround>();
    ASSERT_NE(scorch, nullptr);
    EXPECT_EQ(scorch->tagTarget, "Ground");
    EXPECT_EQ(scorch->layerMask, 1024);
    const auto* fx = engine::Resources::Load<BulletImpactFxSetting>(BulletImpactFxSetting::RES);
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(fx->fxList.size(), 1u);
    EXPECT_EQ(fx->fxList[0].tags, (std::vector<FastTag::TAGS>{FastTag::TAGS::ZOMBIE, FastTag::TAGS::ZOMBIE_HEAD}));
    EXPECT_EQ(fx->fxList[0].cooldownInterval, 0.1f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
