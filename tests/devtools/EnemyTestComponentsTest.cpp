// The enemy and effect test components: the keyboard zombie driver, the old
// chaser zombie, the activation sweeps and the blood loops.
#include "EngineFixture.h"
#include "combat/ImpactFx.h"
#include "devtools/Demo.h"
#include "devtools/TestGameObjectActivate.h"
#include "devtools/TestParticleSystem.h"
#include "devtools/Zombie.h"
#include "devtools/ZombieGameObject.h"
#include "enemies/EnemyInterfaces.h"
#include "enemies/SyncBoneTransform.h"
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/data/Invoke.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/xr/InputSystem.h"
#include "engine/xr/ScriptedInputBackend.h"
#include "framework/GameObjectFactory.h"
#include "framework/MessageSystemAdmin.h"
#include "framework/messages/ZombieOrderMessages.h"
#include "game/GameManager.h"
#include <glm/geometric.hpp>
#include <string>
#include <vector>

namespace {
using engine::GameObject;
using engine::LogLevel;
using engine::Vec3;

// Stands in for a zombie: records every order and hit that reaches it.
struct OrderProbe : engine::Component,
                    IHurtable,
                    Quorvel::IMessageSystemHandler<TargetCommandData>,
                    Quorvel::IMessageSystemHandler<AttackCommandData>,
                    Quorvel::IMessageSystemHandler<IdleCommandData>,
                    Quorvel::IMessageSystemHandler<MoveCommandData>,
                    Quorvel::IMessageSystemHandler<DirectDamageData>,
                    Quorvel::IMessageSystemHandler<ProjectileShotData> {
    // Names are kept in order of arrival across all kinds, so one comparison checks which orders
    // came, how often and in what sequence. The typed lists below keep the contents for closer
    // checks.
    std::vector<std::string> got;
    std::vector<TargetCommandData> targets;
    std::vector<AttackCommandData> attacks;
    std::vector<DirectDamageData> damage;
    std::vector<ProjectileShotData> shots;
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    // Hurt is a plain interface call and not a message, so it needs no listener, but it is logged
    // in the same list to show where it falls among the orders.
    void Hurt() override { got.push_back("hurt"); }
    void Handle(TargetCommandData d) override {
        got.push_back("target");
        targets.push_back(d);
    }
    void Handle(AttackCommandData d) override {
        got.push_back("attack");
        attacks.push_back(d);
    }
    void Handle(IdleCommandData) override { got.push_back("idle"); }
    void Handle(MoveCommandData) override { got.push_back("move"); }
    void Handle(DirectDamageData d) override {
        got.push_back("damage");
        damage.push_back(d);
    }
    void Handle(ProjectileShotData d) override {
        got.push_back("shot");
        shots.push_back(d);
    }
    // Registering for all six kinds lets the probe hear broadcasts as well as orders addressed to
    // its object. Without it, a test could not tell a broadcast from an order meant for one
    // zombie.
    void OnCreate() override {
        Quorvel::MessageSystem<TargetCommandData>::AddListener(this);
        Quorvel::MessageSystem<AttackCommandData>::AddListener(this);
        Quorvel::MessageSystem<IdleCommandData>::AddListener(this);
        Quorvel::MessageSystem<MoveCommandData>::AddListener(this);
        Quorvel::MessageSystem<DirectDamageData>::AddListener(this);
        Quorvel::MessageSystem<ProjectileShotData>::AddListener(this);
    }
};

// Makes probe zombies in code, so no template file is needed.
struct ProbeFactory : GameObjectFactory {
    // Counts the objects made so far and numbers their names from Zombie1. Tests read it to see
    // whether a spawn took place.
    int made = 0;
    engine::GameObject* Make(const engine::TemplateRef&, const Vec3& position, const engine::Quat& rotation) override {
        GameObject* g = GameObject::Create("Zombie" + std::to_string(++made));
        g->transform().SetPositionAndRotation(position, rotation);
        g->AddComponent<OrderProbe>();
        return g;
    }
    void Free(engine::GameObject* g) override { engine::Engine::Destroy(g); }
};

// Allows one script at a time: Script removes the previous backend before adding its own, and the
// destructor removes the last one, so no test leaves input running for the next.
class DevComponentsTest : public shamble_test::EngineTest {
protected:
    DevComponentsTest() {
        Quorvel::MessageSystemAdmin::Reset();
        engine::Screen::SetResolution(800, 600);
    }
    ~DevComponentsTest() override {
        EndScript();
        Quorvel::MessageSystemAdmin::Reset();
    }
    void Script(const std::string& json) {
        EndScript();
        backend_ = engine::InputSystem::Get().AddBackend(engine::ScriptedInputBackend::FromJson(json));
    }
    void EndScript() {
        if (backend_) engine::InputSystem::Get().RemoveBackend(backend_);
        backend_ = nullptr;
    }
    GameObject* Camera() {
        GameObject* cam = Make("Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<engine::Camera>();
        // With the pointer in the middle of the 800 by 600 screen, the ray runs along +Z at height
        // 1, which is where the tests put their boxes.
        cam->transform().SetPosition({0, 1, -10});
        return cam;
    }
    Demo* MakeDemo(Vec3 at, ProbeFactory*& factory) {
        GameObject* g = Make("Demo");
        // The object stays inactive while it is put together, because Demo spawns its first zombie
        // as it wakes and needs the factory by then. Callers rely on this: they find one zombie
        // made before any tick.
        g->SetActive(false);
        g->transform().SetPosition(at);
        factory = g->AddComponent<ProbeFactory>();
        auto* d = g->AddComponent<Demo>();
        d->factory = factory;
        g->SetActive(true);
        return d;
    }
    // Returns null for a reference whose object is gone, and also for an object without a probe.
    static OrderProbe* ProbeOf(const engine::Ref<GameObject>& g) { return g ? g->GetComponent<OrderProbe>() : nullptr; }

private:
    engine::ScriptedInputBackend* backend_ = nullptr;
};

TEST_F(DevComponentsTest, DemoKeysOrderItsZombieAndEveryZombie) {
    ProbeFactory* factory = nullptr;
    Demo* demo = MakeDemo({1, 0, 2}, factory);
    ASSERT_EQ(factory->made, 1);
    OrderProbe* first = ProbeOf(demo->zombieInstance);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->transform().position(), Vec3(1, 0, 2));

    // Each key has a frame of its own, which fixes the order in the probes' lists. S comes first
    // and spawns the second zombie, so later addressed orders go to that one.
    Script(R"({"inputs": [{"frame": 2, "tap": "key:S"}, {"frame": 3, "tap": "key:T"}, {"frame": 4, "tap": "key:A"},
                          {"frame": 5, "tap": "key:H"}, {"frame": 6, "tap": "key:I"}, {"frame": 7, "tap": "key:M"},
                          {"frame": 8, "tap": "key:K"}]})");
    Tick(9);
    ASSERT_EQ(factory->made, 2);
    OrderProbe* second = ProbeOf(demo->zombieInstance);
    ASSERT_NE(second, first);
    // Broadcasts reach both; addressed orders only the one made last.
    EXPECT_EQ(first->got, (std::vector<std::string>{"target", "move"}));
    EXPECT_EQ(second->got, (std::vector<std::string>{"target", "attack", "hurt", "idle", "move", "damage"}));
    EXPECT_EQ(second->targets[0].type, TargetCommandData::Type::TRANSFORM);
    EXPECT_EQ(second->targets[0].transformTarget.Get(), &demo->transform());
    EXPECT_EQ(second->attacks[0].type, AttackCommandData::Type::NON_TARGETTED);
    EXPECT_EQ(second->damage[0].damage, Demo::kKillDamage);
    EXPECT_EQ(second->damage[0].source.Get(), &demo->gameObject());
    // Demo logs damage that is broadcast, so silence here shows that the K order went to one
    // zombie and was not sent to everyone.
    EXPECT_FALSE(log.Contains(LogLevel::Info, "Took damage")) << "the kill is addressed to the zombie";

    DirectDamageData hit;
    hit.damage = 12.5f;
    // The same message without an addressee does reach Demo, which proves that the silence checked
    // above was not just a missing listener.
    Quorvel::MessageSystem<DirectDamageData>::SendMessage(hit);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Took damage : 12.5"));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(DevComponentsTest, DemoClickTargetsTheGroundAndShootsWhatIsShootable) {
    constexpr int kLayer = 8;
    // Whether the hit's layer is in the ground mask, in the shootable mask.
    struct Case {
        const char* name;
        bool target, shot;
    } cases[] = {
        {"ground", true, false},
        {"shootable", false, true},
        {"both", true, true},
        {"neither", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quorvel::MessageSystemAdmin::Reset();
        GameObject* cam = Camera();
        ProbeFactory* factory = nullptr;
        Demo* demo = MakeDemo({0, 0, 0}, factory);
        GameObject* box = Make("Box");
        box->transform().SetPosition({0, 1, 0});
        box->SetLayer(kLayer);
        box->AddComponent<engine::BoxCollider>();
        // The masks are set after Demo has woken, which works because they are read when the click
        // comes. A mask of 0 matches no layer.
        demo->sceneStaticLayer = c.target ? (1 << kLayer) : 0;
        demo->shootableLayer = c.shot ? (1 << kLayer) : 0;
        auto* onBox = box->AddComponent<OrderProbe>();
        Script(R"({"inputs": [{"frame": 1, "mousePosition": [400, 300]}, {"frame": 2, "tap": "mouse:0"}]})");
        Tick(3);
        std::vector<std::string> expected;
        if (c.target) expected.push_back("target");
        if (c.shot) expected.push_back("shot");
        EXPECT_EQ(onBox->got, expected);
        if (c.target) {
            // A click sends a point in space, unlike the T key, which sends Demo's own transform.
            EXPECT_EQ(onBox->targets[0].type, TargetCommandData::Type::POSITIONAL);
            // The ray from z = -10 stops at the unit box's near face, at -0.5, and that point
            // becomes the target.
            EXPECT_NEAR(onBox->targets[0].positionalTarget.z, -0.5f, 1e-3f);
        }
        if (c.shot) {
            EXPECT_EQ(onBox->shots[0].impactForce, Demo::kImpactForce);
            EXPECT_EQ(onBox->shots[0].damage, 0.0f);
            EXPECT_NEAR(onBox->shots[0].origin.z, -10, 1e-4f);
        }
        // Only the box was addressed: the demo's zombie saw at most the broadcast.
        OrderProbe* zombie = ProbeOf(demo->zombieInstance);
        EXPECT_EQ(zombie->shots.size(), 0u);
        EndScript();
        // The zombie is listed separately because the factory made it. The whole list is built
        // before the loop starts, so demo->zombieInstance is read while Demo still exists.
        for (GameObject* g : {cam, &demo->gameObject(), demo->zombieInstance.Get(), box}) engine::Engine::DestroyImmediate(g);
        Tick();
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

class ChaserTest : public DevComponentsTest {
protected:
    // The walkable mesh is built before any zombie is made, so agents have ground as soon as they
    // wake. The floor's top is at y = 0 and it reaches 15 units each way, which covers the
    // player's places at z = 6 and z = -6.
    ChaserTest() {
        GameObject* floor = Make("Floor");
        floor->transform().SetPosition({0, -0.1f, 0});
        floor->AddComponent<engine::NavMeshSurface>()->size = Vec3(30, 0.2f, 30);
        EXPECT_TRUE(engine::NavMesh::Build());
        player = Make("Player");
        player->SetTag("Player");
        player->transform().SetPosition({0, 0, 6});
    }
    Zombie* MakeZombie(bool withAgent = true) {
        GameObject* g = Make("OldZombie");
        // Speed, damage, range and both intervals are filled in while the object is inactive, so
        // the zombie wakes with these values and not with its defaults.
        g->SetActive(false);
        if (withAgent) g->AddComponent<engine::NavMeshAgent>();
        auto* z = g->AddComponent<Zombie>();
        z->speed = 3;
        z->attack = 10;
        z->attackDistance = 1.5f;
        z->attackSpeed = 0.5f;
        z->checkCanAttackSpeed = 0.25f;
        g->SetActive(true);
        return z;
    }
    GameObject* player = nullptr;
};

TEST_F(ChaserTest, WalksToWhereThePlayerStoodThenAttacksEveryIntervalByBroadcast) {
    GameManager::Instance()->GameStart();
    ProbeFactory* factory = nullptr;
    // Demo is here for its log: it writes a line for each damage broadcast, which is how the test
    // sees the zombie's attacks land.
    MakeDemo({5, 0, 0}, factory);
    Zombie* z = MakeZombie();
    Tick();
    EXPECT_EQ(z->currentState, Zombie::State::Moving);
    player->transform().SetPosition({0, 0, -6});  // it does not follow later moves
    auto* agent = z->GetComponent<engine::NavMeshAgent>();
    // The player has already moved to z = -6, but the goal is still z = 6: the position was read
    // once, when the walk began.
    EXPECT_NEAR(glm::length(agent->destination() - Vec3(0, 0, 6)), 0, 0.1f);
    // Together with the single tick above this makes 60 frames, the full first second.
    Tick(59);
    EXPECT_EQ(z->currentState, Zombie::State::Moving) << "no range check in the first second";
    int frames = 0;
    // From 6 units away to within 1.5 at 3 units a second takes about 1.5 s. The limit of 600
    // frames, ten seconds, keeps the loop from hanging if the zombie never arrives.
    while (z->currentState != Zombie::State::Attacking && frames < 600) {
        Tick();
        ++frames;
    }
    ASSERT_EQ(z->currentState, Zombie::State::Attacking);
    // The zombie stops by dropping its speed to 0 and keeps its path, so the remaining distance
    // can still be read.
    EXPECT_EQ(agent->speed, 0.0f);
    EXPECT_LE(agent->remainingDistance(), 1.5f);
    // The repeating range check has to end once the attack starts, or it would go on running
    // beside the attack timer.
    EXPECT_FALSE(engine::IsInvoking(z, "CheckCanAttack"));
    // Attacks fall at about 0, 30 and 60 frames, so 61 frames hold three. Each writes two lines,
    // which gives the six expected below.
    Tick(61);  // the first attack at once, then every half second
    const auto lines = log.Messages(LogLevel::Info);
    std::vector<std::string> fight;
    // A result of 0 from rfind with start 0 means the line begins with the text, so the damage
    // amount can differ without the line being missed.
    for (const auto& l : lines)
        if (l == "Zombie Attack" || l.rfind("Took damage", 0) == 0) fight.push_back(l);
    ASSERT_EQ(fight.size(), 6u);
    for (std::size_t i = 0; i < fight.size(); i += 2) {
        // The damage line comes before the attack line in every pair, so the broadcast is
        // delivered before the zombie logs its own attack.
        EXPECT_EQ(fight[i], "Took damage : 10");
        EXPECT_EQ(fight[i + 1], "Zombie Attack");
    }

    GameManager::Instance()->gameLose = true;  // no more attacks once the game is lost
    // Another second would have added two attacks, so a count still at 3 shows that the loss
    // stopped them.
    Tick(60);
    EXPECT_EQ(log.Count(LogLevel::Info, "Zombie Attack"), 3);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(ChaserTest, DiesOfItsDamageAndIsCounted) {
    GameManager::Instance()->GameStart();
    Zombie* z = MakeZombie();
    Tick();
    // The reference turns false once the object is destroyed, which lets the last check look at a
    // zombie that a raw pointer could no longer reach.
    engine::Ref<GameObject> obj = &z->gameObject();
    // Read beforehand, so the test checks the rise by one and does not depend on the counter
    // starting at 0.
    const int killed = GameManager::Instance()->killed;
    // Damage adds up: 60 leaves it alive, and 40 more, 100 in all, kills it.
    z->GetDamage(60);
    EXPECT_FALSE(z->dead);
    z->GetDamage(40);
    EXPECT_TRUE(z->dead);
    EXPECT_EQ(z->currentState, Zombie::State::Dead);
    EXPECT_EQ(GameManager::Instance()->killed, killed + 1);
    // Its timers are gone as soon as it dies, a tick before the object itself, so nothing can fire
    // on a dying zombie.
    EXPECT_FALSE(engine::IsInvoking(z));
    Tick();
    EXPECT_FALSE(obj);
}

TEST_F(ChaserTest, OutsidePlayOrWithoutAnAgentItStands) {
    Zombie* inMenu = MakeZombie();
    Tick(120);
    // Two seconds pass and the message appears once, so the zombie does not keep asking whether
    // the game has begun.
    EXPECT_EQ(log.Count(LogLevel::Info, "Game is not start yet, the zombie can not workz!"), 1);
    EXPECT_LT(glm::length(inMenu->transform().position()), 1e-3f);
    EXPECT_NE(inMenu->currentState, Zombie::State::Moving);

    GameManager::Instance()->GameStart();
    Zombie* noAgent = MakeZombie(false);
    Tick(120);
    EXPECT_EQ(log.Count(LogLevel::Warning, "No Nav Mesh Agent!"), 1);
    EXPECT_LT(glm::length(noAgent->transform().position()), 1e-3f);
    // Without an agent it must not leave timers behind either, since they would go on checking a
    // path that does not exist.
    EXPECT_FALSE(engine::IsInvoking(noAgent));
}

TEST_F(DevComponentsTest, TriggerSweepsZombiesOnFirstToLastAndOffLastToFirst) {
    std::vector<GameObject*> zs;
    for (int i = 0; i < 3; ++i) {
        zs.push_back(Make("Z" + std::to_string(i)));
        zs.back()->AddComponent<engine::Animator>();
    }
    auto* body = Make("Body", zs[0])->AddComponent<engine::SkinnedMeshRenderer>();
    GameObject* root = Make("Root", zs[1]);
    root->AddComponent<SimpleRootBoneTransform>();
    auto* zgo = zs[2]->AddComponent<ZombieGameObject>();
    // The tool collects the zombies and root bones while it is being added, so it has to be made
    // after them.
    auto* tool = Make("Tool")->AddComponent<TestGameObjectActivate>();
    ASSERT_EQ(tool->zombies.size(), 3u);
    EXPECT_EQ(tool->zombies[2].Get(), zs[2]);
    ASSERT_EQ(tool->simple_root_bone_transforms.size(), 1u);

    Script(R"({"inputs": [{"frame": 1, "controller": "right"}, {"frame": 3, "tap": "key:O"},
                          {"frame": 5, "tap": "trigger"}, {"frame": 9, "tap": "trigger"},
                          {"frame": 13, "tap": "key:W"}, {"frame": 14, "tap": "key:A"}, {"frame": 15, "tap": "key:C"}]})");
    // One digit for each zombie in order of creation, so "110" means the first two are on.
    auto pattern = [&] {
        std::string s;
        for (GameObject* z : zs) s += z->activeSelf() ? '1' : '0';
        return s;
    };
    std::vector<std::string> seen;
    for (int f = 1; f <= 12; ++f) {
        Tick();
        seen.push_back(pattern());
    }
    // O clears all three on frame 3. The trigger on frame 5 switches one on per frame, giving 100,
    // 110, 111, and the trigger on frame 9 takes them off from the far end, giving 110, 100, 000.
    // The doubled entries show that nothing changes between commands.
    EXPECT_EQ(seen, (std::vector<std::string>{"111", "111", "000", "000", "100", "110", "111", "111", "110", "100",
                                              "000", "000"}));
    EXPECT_EQ(tool->spawnState(), TestGameObjectActivate::SPAWN_STATE::IDLE);
    // The sweep left all three off, so they are switched on again before the part keys are tried.
    for (GameObject* z : zs) z->SetActive(true);
    Tick(3);  // W, A, C
    EXPECT_FALSE(body->enabled());
    EXPECT_FALSE(root->activeSelf());
    for (GameObject* z : zs) EXPECT_FALSE(z->GetComponent<engine::Animator>()->enabled());
    EXPECT_TRUE(zgo->IsActive()) << "it switched its parts off after its first frame; C switches them on";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(DevComponentsTest, ASweepWithNoZombiesEndsAtOnce) {
    auto* tool = Make("Tool")->AddComponent<TestGameObjectActivate>();
    Script(R"({"inputs": [{"frame": 1, "controller": "right"}, {"frame": 2, "tap": "trigger"}, {"frame": 4, "tap": "trigger"}]})");
    // The trigger falls on the second of these frames, and the state is idle by the end of that
    // same frame. The second press asks for the opposite sweep, which has to end just as quickly
    // with an empty list.
    Tick(2);
    EXPECT_EQ(tool->spawnState(), TestGameObjectActivate::SPAWN_STATE::IDLE);
    Tick(3);
    EXPECT_EQ(tool->spawnState(), TestGameObjectActivate::SPAWN_STATE::IDLE);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

class BloodLoopTest : public DevComponentsTest {
protected:
    // A blood emitter with one long-lived world-space system, emptied after
    // its wake-up fill.
    template <class Fx>
    engine::ParticleSystem* Emitter(const std::string& name) {
        GameObject* g = Make(name);
        // The effect and its particle system are joined while inactive, so the effect finds its
        // child when it wakes.
        g->SetActive(false);
        g->AddComponent<Fx>();
        auto* ps = Make(name + "Ps", g)->AddComponent<engine::ParticleSystem>();
        Configure(ps);
        // A single particle per burst means that each particle found later is one bleed.
        ps->emission.bursts.push_back(engine::ParticleBurst(0, 1.0f));
        g->SetActive(true);
        ps->Clear();
        return ps;
    }
    // Makes particles countable afterwards: with no speed, a point shape and world space they stay
    // exactly where they were emitted, and a lifetime of 1000 s outlasts the tests. The cap of 200
    // has to stay above the number emitted, or bleeds would go missing from the count.
    static void Configure(engine::ParticleSystem* ps) {
        ps->main.playOnAwake = false;
        ps->main.simulationSpace = engine::ParticleSimulationSpace::World;
        ps->main.startLifetime = 1000;
        ps->main.startSpeed = 0;
        ps->main.maxParticles = 200;
        ps->shape.shapeType = engine::ParticleShapeType::Point;
    }
    // Counts the particles within 0.01 of a point, which leaves room for rounding but keeps the
    // two cubes, 6 units apart, well separated.
    static int At(const engine::ParticleSystem& ps, Vec3 p) {
        int n = 0;
        for (const auto& q : ps.particles())
            if (glm::length(q.position - p) < 1e-2f) ++n;
        return n;
    }
};

TEST_F(BloodLoopTest, EachPressOfFAddsALoopThatBleedsOnTheCubesEveryHalfSecond) {
    engine::ParticleSystem* ground = Emitter<ImpactBloodGroundFx>("Ground");
    engine::ParticleSystem* shot = Emitter<ImpactBloodShotFx>("Shot");
    GameObject* holder = Make("Tool");
    // The tool fires a burst on waking, so its systems and cubes are filled in first. The count
    // after SetActive shows that this burst reached extra.
    holder->SetActive(false);
    auto* extra = Make("Extra")->AddComponent<engine::ParticleSystem>();
    Configure(extra);
    auto* tool = holder->AddComponent<TestParticleSystem>();
    tool->pss = {extra};
    GameObject* cubeA = Make("CubeA");
    cubeA->transform().SetPosition({3, 0, 0});
    GameObject* cubeB = Make("CubeB");
    cubeB->transform().SetPosition({-3, 0, 0});
    tool->cubes = {&cubeA->transform(), &cubeB->transform()};
    holder->SetActive(true);
    EXPECT_EQ(extra->particleCount(), TestParticleSystem::kWakeBurst);

    // Loop one from frame 2 bleeds at about frames 32, 62, 92; loop two from frame 47 at 77, 107.
    Script(R"({"inputs": [{"frame": 2, "tap": "key:F"}, {"frame": 47, "tap": "key:F"}]})");
    Tick(25);
    // By frame 25 the first loop has been running for less than half a second, so it waits before
    // its first bleed instead of starting with one.
    EXPECT_EQ(At(*ground, cubeA->transform().position()), 0);
    // Loop one has bled at 32, 62 and 92 and loop two at 77, which makes four on every cube from
    // each emitter.
    Tick(75);  // frame 100
    for (engine::ParticleSystem* ps : {ground, shot})
        for (GameObject* c : {cubeA, cubeB}) EXPECT_EQ(At(*ps, c->transform().position()), 4) << c->name();
    // Switched off, each loop still finishes the wait it is in, then ends.
    tool->SetEnabled(false);
    // Two waits are still open at frame 100: loop two ends its own at about 107 and loop one at
    // about 122. That brings four to six, and the remaining frames, up to 200, show that neither
    // loop starts another wait.
    Tick(100);
    for (engine::ParticleSystem* ps : {ground, shot})
        for (GameObject* c : {cubeA, cubeB}) EXPECT_EQ(At(*ps, c->transform().position()), 6) << c->name();
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(BloodLoopTest, Fire1BleedsWhereThePointerHits) {
    engine::ParticleSystem* ground = Emitter<ImpactBloodGroundFx>("Ground");
    engine::ParticleSystem* shot = Emitter<ImpactBloodShotFx>("Shot");
    Camera();
    GameObject* box = Make("Box");
    box->transform().SetPosition({0, 1, 0});
    box->AddComponent<engine::BoxCollider>();
    // The tool has no cubes and no systems of its own here, so the blood can only come from the
    // click.
    Make("Tool")->AddComponent<TestParticleSystem>();
    Script(R"({"inputs": [{"frame": 1, "mousePosition": [400, 300]}, {"frame": 2, "tap": "mouse:0"}]})");
    Tick(3);
    // One click gives one particle from each emitter, placed on the near face of the box and not
    // at its centre.
    EXPECT_EQ(At(*ground, {0, 1, -0.5f}), 1);
    EXPECT_EQ(At(*shot, {0, 1, -0.5f}), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
