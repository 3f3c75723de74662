// Zombie groups, spawn points and the spawner, with zombies made in code and
// handed out by the pool "Zombies" through the spawner's pool factory.
#include "GameTestSupport.h"

#include "enemies/BasicHiveMindAi.h"
#include "enemies/Enemy.h"
#include "enemies/EnemyInterfaces.h"
#include "enemies/Tracker.h"
#include "engine/core/Math.h"
#include "engine/path/PathMover.h"
#include "engine/pool/PoolManager.h"
#include "framework/GameObjectFactory.h"
#include "framework/MessageSystem.h"
#include "game/CheckpointSystem.h"
#include "game/GameManager.h"
#include "game/LevelDirector.h"
#include "game/Player.h"
#include "game/SpawnZombieOnEnable.h"
#include "game/Spawner.h"
#include "game/WaypointReachedTellDirector.h"
#include "game/ZombieGroup.h"
#include <fmt/format.h>
#include <string>
#include <vector>

using namespace engine;
using Kind = SpawnNewEnemyCommandData::ZOMBIE_TYPE;

namespace {

// Records, in order, what reaches one zombie: its own skin and pose records,
// its announcement and the wake-up animation choice.
class SpawnProbe : public Component,
                   public ISetSpawnActivationAnimationType,
                   public Quorvel::IMessageSystemHandler<SetSkinTypeData>,
                   public Quorvel::IMessageSystemHandler<SetSpawnPoseTypeData>,
                   public Quorvel::IMessageSystemHandler<NewEnemySpawnData> {
public:
    // Later tests compare this whole list with an expected one, so an extra, missing or misplaced
    // record fails them.
    std::vector<std::string> calls;
    // Template path the zombie was built from. It is set once at creation and outlives pooling,
    // since activation clears `calls` alone.
    std::string templ;

    GameObject* GetGameObject() override { return &gameObject(); }
    // Nothing is filtered here: a record meant for another zombie would show up as an extra entry
    // in this list.
    void Handle(SetSkinTypeData d) override {
        calls.push_back(fmt::format("skin {} {}", static_cast<int>(d.type), d.skinTypeIndexValue));
    }
    void Handle(SetSpawnPoseTypeData d) override { calls.push_back(fmt::format("pose {}", d.blendValue)); }
    // An announcement names the new zombie, so those for other instances are skipped. A missing
    // group is written as "-" instead of being dereferenced.
    void Handle(NewEnemySpawnData d) override {
        if (d.instance.Get() == &gameObject())
            calls.push_back("announced in " + (d.groupTransform ? d.groupTransform->gameObject().name() : "-"));
    }
    void SetSpawnActivateTypeBlendValue(float v) override { calls.push_back(fmt::format("blend {}", v)); }
    void SetUseSpawnActivateAnimation(bool b) override { calls.push_back(fmt::format("use {}", b)); }

protected:
    void OnActivate() override {
        // Cleared before the listeners are added, so a zombie taken from the pool again starts
        // with an empty list.
        calls.clear();  // one life at a time
        Quorvel::MessageSystem<SetSkinTypeData>::AddListener(this);
        Quorvel::MessageSystem<SetSpawnPoseTypeData>::AddListener(this);
        Quorvel::MessageSystem<NewEnemySpawnData>::AddListener(this);
    }
    // Mirrors the three registrations in OnActivate, so a zombie resting in the pool records
    // nothing.
    void OnDeactivate() override {
        Quorvel::MessageSystem<SetSkinTypeData>::RemoveListener(this);
        Quorvel::MessageSystem<SetSpawnPoseTypeData>::RemoveListener(this);
        Quorvel::MessageSystem<NewEnemySpawnData>::RemoveListener(this);
    }
};

class SpawnTest : public game_test::GameTest {
protected:
    SpawnTest() {
        // Stands in for loading a template: the path becomes the object's name and picks no asset.
        // The pose is set after the parent, so the requested position and rotation are the ones
        // that hold.
        PoolManager::Pools().SetInstantiate([](const TemplateRef& t, const Vec3& p, const Quat& r, Transform* parent) {
            GameObject* z = GameObject::Create(t.path);
            z->AddComponent<Enemy>();
            z->AddComponent<SpawnProbe>()->templ = t.path;
            z->transform().SetParent(parent, false);
            z->transform().SetPositionAndRotation(p, r);
            z->transform().SetLocalScale(Vec3(3));  // the spawner puts it back to 1
            return z;
        });
        PoolManager::Pools().Create(Enemy::POOL_NAME);
        auto* factory = Make("ZombieFactory")->AddComponent<GamePoolFactory>();
        // Must be the same name the pool was just created under, as this is how the factory finds
        // it.
        factory->poolName = Enemy::POOL_NAME;
        spawner = Make("Spawner")->AddComponent<Spawner>();
        spawner->factory = factory;
        // One row per kind here, though a kind may have several rows and then yields a zombie for
        // each. FATTY is left out, which EdgeOrders relies on.
        spawner->zombieTypes = {{Kind::WALKER, TemplateRef("walker")}, {Kind::RUNNER, TemplateRef("runner")}};
    }

    // A group object with one spawn point per entry, built inactive so that the
    // group collects its points when it first wakes.
    struct PointSpec {
        Kind type = Kind::WALKER;
        // An automatic point spawns when its group wakes and again on a SpawnGrp order; the others
        // wait for the order.
        bool autoSpawn = false;
    };
    // Points become children in the order given, so child k belongs to `points[k]`. With `active`
    // false the group stays asleep until something such as SpawnGrp wakes it.
    ZombieGroup* MakeGroup(const std::string& name, const std::vector<PointSpec>& points, bool active = true) {
        GameObject* g = Make(name);
        g->SetActive(false);
        for (std::size_t k = 0; k < points.size(); ++k) {
            auto* p = Make(name + "/pt" + std::to_string(k), g)->AddComponent<SpawnZombieOnEnable>();
            p->type = points[k].type;
            p->autoSpawn = points[k].autoSpawn;
            // One unit apart, so a zombie placed at the wrong point fails a position check.
            p->transform().SetLocalPosition({static_cast<float>(k), 0, 0});
        }
        auto* group = g->AddComponent<ZombieGroup>();
        if (active) g->SetActive(true);
        return group;
    }
    // Runs frames until the group has no order left.
    int Drain(ZombieGroup* g, int limit = 200) {
        // Returns the number of frames used, 0 for a group already idle. A result equal to `limit`
        // means the group was still busy.
        for (int k = 0; k < limit; ++k) {
            // Both tests are needed: an order being carried out may leave the queue empty, and a
            // queued one may not have started.
            if (g->currentTask() == ZombieGroup::INSTRUCTION::NONE && g->pendingOrders() == 0) return k;
            Tick();
        }
        return limit;
    }
    static int Alive() { return GameManager::Instance()->GetZombieActiveCount(); }

    Spawner* spawner = nullptr;
};

TEST_F(SpawnTest, SpawnOrderMakesOneZombiePerPointPlacedUnderIt) {
    ZombieGroup* g = MakeGroup("G", {{Kind::WALKER}, {Kind::RUNNER}});
    // Scaling the group separates local from world positions: with the group at the origin, the
    // second point has local x 1 but world x 2.
    g->transform().SetLocalScale(Vec3(2));
    // Only the second point is customised; the first keeps its defaults, so the two zombies must
    // end up with different records.
    SpawnZombieOnEnable* pt = g->transform().GetChild(1)->gameObject().GetComponent<SpawnZombieOnEnable>();
    pt->spawnPoseTypeBlendValue = 3;
    pt->skinTypeIndexValue = 2;
    pt->useActivateAnimation = true;
    pt->activateAnimationBlendValue = 4;
    pt->transform().SetLocalRotation(math::Euler(Vec3(0, 90, 0)));
    // Lets the waking pass finish first, so what follows comes from the explicit order alone.
    Drain(g);
    EXPECT_EQ(g->counter, 0) << "no automatic points";

    g->SpawnGrp();
    // The counter rises as soon as the order is given, before a frame has run; the zombies
    // themselves appear during Drain.
    EXPECT_EQ(g->counter, 2);
    Drain(g);
    ASSERT_EQ(g->zombieInstances().size(), 2u);
    EXPECT_EQ(Alive(), 2);
    for (int k = 0; k < 2; ++k) {
        GameObject* z = g->zombieInstances()[k].Get();
        ASSERT_NE(z, nullptr);
        Transform* point = g->transform().GetChild(k);
        EXPECT_EQ(z->transform().parent(), point);
        EXPECT_TRUE(math::Approximately(glm::length(z->transform().position() - point->position()), 0));
        // The factory made it at scale 3, so 1 shows that the spawner reset it.
        EXPECT_EQ(z->transform().localScale(), Vec3(1));
        // The zombie hangs under its point but reports to the group, two levels up.
        EXPECT_EQ(z->GetComponent<Enemy>()->groupTransform.Get(), &g->transform());
    }
    EXPECT_EQ(g->zombieInstances()[0]->GetComponent<SpawnProbe>()->templ, "walker");
    EXPECT_EQ(g->zombieInstances()[0]->GetComponent<SpawnProbe>()->calls,
              (std::vector<std::string>{"skin 0 -1", "pose 0", "announced in G", "blend 0", "use false"}));
    // Each record is addressed to its own zombie only.
    SpawnProbe* runner = g->zombieInstances()[1]->GetComponent<SpawnProbe>();
    EXPECT_EQ(runner->templ, "runner");
    EXPECT_EQ(runner->calls, (std::vector<std::string>{"skin 1 2", "pose 3", "announced in G", "blend 4", "use true"}));
    // A quaternion and its negative describe the same rotation, so a dot product of 1 or -1 counts
    // as a match.
    EXPECT_TRUE(math::Approximately(
        glm::abs(glm::dot(runner->transform().rotation(), pt->transform().rotation())), 1.0f));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(SpawnTest, WakingAnInactiveGroupSpawnsItsAutomaticPointsTwice) {
    ZombieGroup* g = MakeGroup("G", {{Kind::WALKER, true}, {Kind::WALKER, false}, {Kind::RUNNER, true}}, false);
    g->SpawnGrp();  // wakes it: the automatic pass first, then the full one
    EXPECT_TRUE(g->gameObject().activeSelf());
    EXPECT_EQ(g->spawnPointCount(), 3);
    // Two automatic points from waking plus all three from the order; points 0 and 2 therefore get
    // two zombies each.
    EXPECT_EQ(g->counter, 2 + 3);
    Drain(g);
    EXPECT_EQ(g->zombieInstances().size(), 5u);
    EXPECT_EQ(Alive(), 5);
}

struct CapCase {
    const char* name;
    int aliveBefore;
    int walkerRows;  // rows of the spawner's table for the points' kind
    // Zombies made, which can exceed the points that passed when the kind has several rows.
    int made;
    // Points that passed the cap, as the group counts them once its orders are done.
    int counter;
};

TEST_F(SpawnTest, LiveZombieCapDropsSpawnsForGood) {
    // The cap of five is checked per point, not per zombie. From four alive, the first point
    // passes and its two rows bring the total to six, so the second point is dropped: two made,
    // counter 1. From three, the points pass at three and four.
    const CapCase cases[] = {
        {"five alive: every point dropped", 5, 1, 0, 0},
        {"four alive: the point passes, both rows made", 4, 2, 2, 1},
        {"three alive: two points pass", 3, 1, 2, 2},
    };
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameManager* gm = GameManager::Instance();
        // Alive is the total less the killed, so this sets the starting number exactly, whatever
        // earlier cases left behind.
        gm->totalEnemiesCount = gm->killed + c.aliveBefore;
        spawner->zombieTypes.assign(static_cast<std::size_t>(c.walkerRows), {Kind::WALKER, TemplateRef("walker")});
        ZombieGroup* g = MakeGroup(std::string("G") + c.name, {{Kind::WALKER}, {Kind::WALKER}});
        g->SpawnGrp();
        Drain(g);
        EXPECT_EQ(static_cast<int>(g->zombieInstances().size()), c.made);
        EXPECT_EQ(g->counter, c.counter);
        EXPECT_EQ(Alive(), c.aliveBefore + c.made);
    }
}

TEST_F(SpawnTest, EdgeOrders) {
    // No spawn points: the order ends at once and adds nothing.
    ZombieGroup* empty = MakeGroup("Empty", {});
    Drain(empty);
    empty->SpawnGrp();
    EXPECT_EQ(empty->counter, 0);
    // Far below Drain's default limit of 200, so a small result proves the order ended and did not
    // time out.
    EXPECT_LE(Drain(empty), 8);

    // A kind without a spawner row makes nothing, yet the group counts it.
    ZombieGroup* fat = MakeGroup("Fat", {{Kind::FATTY}});
    fat->SpawnGrp();
    Drain(fat);
    EXPECT_TRUE(fat->zombieInstances().empty());
    // The counter follows points, not zombies, so it can stay above zero with nothing alive.
    EXPECT_EQ(fat->counter, 1);
    EXPECT_EQ(Alive(), 0);

    // Activating before any zombie exists walks an empty list and ends.
    fat->Handle(ActivateZombieGroupData{});
    EXPECT_LE(Drain(fat), 8);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(SpawnTest, SpawnerWithoutFactorySaysSoOnce) {
    // Undoes the fixture's wiring. Both points then fail to spawn, yet the message may appear once
    // only.
    spawner->factory.Reset();
    ZombieGroup* g = MakeGroup("G", {{Kind::WALKER}, {Kind::WALKER}});
    g->SpawnGrp();
    Drain(g);
    EXPECT_TRUE(g->zombieInstances().empty());
    EXPECT_EQ(log.Count(LogLevel::Error, "Spawner on \"Spawner\" has no factory; no zombie is made"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

class ActivationTest : public SpawnTest {
protected:
    ActivationTest() {
        player = Make("Player");
        player->AddComponent<Player>();
        player->transform().SetPosition({0, 0, 15});
        Make("HiveMind")->AddComponent<BasicHiveMindAi>();
        Tick();  // the hive mind finds the player before its first frame
    }
    // Compares transform addresses, so it is also false for a zombie that has no Tracker.
    static bool Targets(GameObject* z, GameObject* who) {
        Tracker* t = z->GetComponent<Tracker>();
        return t && t->TransformTarget() == &who->transform();
    }
    GameObject* player = nullptr;
};

TEST_F(ActivationTest, ActivationQueuedBehindTheSpawnReachesEveryZombie) {
    ZombieGroup* g = MakeGroup("G", {{Kind::WALKER}, {Kind::RUNNER}, {Kind::WALKER}});
    g->SpawnGrp();
    g->Handle(ActivateZombieGroupData{});
    // No frame has run since the group woke, so its waking pass is still queued. Activation has to
    // come after the spawn, or it would walk an empty list.
    EXPECT_EQ(g->pendingOrders(), 3u) << "the wake-up pass, the spawn and the activation, in that order";
    Drain(g);
    ASSERT_EQ(g->zombieInstances().size(), 3u);
    for (auto& z : g->zombieInstances()) {
        EXPECT_TRUE(Targets(z.Get(), player));
        EXPECT_EQ(z->GetComponent<Enemy>()->GetCurrentState(), Enemy::AiState::Moving);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(ActivationTest, LaterActivationPassesOverZombiesBackInThePool) {
    ZombieGroup* g = MakeGroup("G", {{Kind::WALKER}, {Kind::WALKER}});
    g->SpawnGrp();
    Drain(g);
    ASSERT_EQ(g->zombieInstances().size(), 2u);
    GameObject* gone = g->zombieInstances()[0].Get();
    GameObject* kept = g->zombieInstances()[1].Get();
    // The pool deactivates the zombie without destroying it, so the group's reference stays valid
    // and activation has to skip it by its inactive state.
    PoolManager::Pools().Despawn(gone);
    ASSERT_FALSE(gone->activeSelf());

    g->Handle(ActivateZombieGroupData{});
    Drain(g);
    EXPECT_FALSE(Targets(gone, player));
    EXPECT_TRUE(Targets(kept, player));
    EXPECT_EQ(g->zombieInstances().size(), 2u) << "the list is never emptied";
}

// The whole encounter: the director spawns and activates a group at the
// start waypoint, waits for its clear and wins the level.
TEST_F(ActivationTest, DirectorSpawnsActivatesWaitsForTheClearAndWins) {
    game_test::BusListener<GameWinData> wins;
    Make("Checkpoints")->AddComponent<CheckpointSystem>();
    // Left asleep so that the director's first action has to wake it. With no automatic points,
    // that gives two zombies and not more.
    ZombieGroup* g = MakeGroup("G", {{Kind::WALKER}, {Kind::RUNNER}}, false);
    GameObject* path = Make("Path");
    Make("Start", path);
    // A second waypoint leaves the mover somewhere to go after Start, which makes the pause
    // visible.
    Make("Gate", path)->transform().SetLocalPosition({0, 0, 10});
    GameObject* rig = Make("PlayerRig");
    auto* mover = rig->AddComponent<PathMover>();
    mover->SetPath(&path->transform());
    rig->AddComponent<WaypointReachedTellDirector>();
    auto* director = rig->AddComponent<LevelDirector>();
    LevelDirector::DirectorAction spawn, clear, win;
    spawn.action = LevelDirector::DIRECTOR_ACTION_TYPE::SPAWN_AND_ACTIVATE_GRP;
    spawn.grps = {Ref<Transform>(&g->transform())};
    clear.action = LevelDirector::DIRECTOR_ACTION_TYPE::REQUIRE_GRP_CLEAR;
    // The same group as the spawn action, so the sequence waits for exactly the zombies it made.
    clear.grps = spawn.grps;
    win.action = LevelDirector::DIRECTOR_ACTION_TYPE::FUNCTION;
    win.functions.AddListener([director] { director->WinGame(); });
    LevelDirector::EventNameAndAction start;
    // The event name has to equal the name of the waypoint object, "Start", for the sequence to
    // run.
    start.eventName = "Start";
    start.actionSequence = {spawn, clear, win};
    director->actions = {start};

    Tick(60);
    ASSERT_EQ(g->zombieInstances().size(), 2u);
    for (auto& z : g->zombieInstances()) EXPECT_TRUE(Targets(z.Get(), player));
    // The ride is held while the clear is outstanding, and the win action behind it has not run.
    EXPECT_TRUE(mover->isPaused());
    EXPECT_EQ(director->zombieLeft, 2);
    EXPECT_TRUE(wins.got.empty());

    // The zombies die and report to their group, as the enemy core does.
    for (auto& z : g->zombieInstances()) {
        ZombieDeadData dead;
        dead.source = z;
        dead.groupTransform = &g->transform();
        // Called on the group directly, so the count falls without damaging the zombies.
        g->Handle(dead);
    }
    Tick(8);
    // Exactly one win: the last action runs once, after both deaths are counted.
    EXPECT_EQ(wins.got.size(), 1u);
    EXPECT_FALSE(mover->isPaused());
    EXPECT_EQ(director->zombieLeft, 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(SpawnTest, SpawnerManagerKeepsTheFirstSceneOne) {
    // With no manager placed by the test, Instance still supplies one, and the next call returns
    // that same object.
    SpawnerManager* bare = SpawnerManager::Instance();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(SpawnerManager::Instance(), bare);
    auto* first = Make("A")->AddComponent<SpawnerManager>();
    EXPECT_EQ(SpawnerManager::Instance(), first) << "a scene one takes over from the bare one";
    GameObject* b = Make("B");
    b->AddComponent<SpawnerManager>();
    // No frame runs in between, so the duplicate is already gone when AddComponent returns, while
    // its object B remains.
    EXPECT_EQ(b->GetComponent<SpawnerManager>(), nullptr) << "a later duplicate removes itself";
    EXPECT_EQ(SpawnerManager::Instance(), first);
}

}  // namespace
