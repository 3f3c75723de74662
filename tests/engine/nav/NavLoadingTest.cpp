// The level's mesh arriving without a long frame: built on the worker while
// game time stands still, or read from the prebaked file next to the scene;
// the crowd's capacity from the level; avoidance and the crowd's step thinned
// out away from the player.
#include "NavTestScene.h"
#include "TempAssets.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/nav/NavMeshSettings.h"
#include "engine/nav/NavigationService.h"
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourPathCorridor.h>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

namespace nav_test {
namespace {

using engine::LogLevel;
using engine::NavMesh;
using engine::NavigationService;
using Detail = engine::NavigationService::Detail;

NavigationService& Nav() { return engine::Engine::Get().Service<NavigationService>(); }

// A level whose scene has a file, so that its prebaked mesh has a place:
// scenes/NavLevel.json in a throw-away assets folder.
class SceneLevel : public NavTest {
public:
    SceneLevel() {
        engine().activeScene()->SetPath("scenes/NavLevel.json");
        std::filesystem::create_directories(assets.dir() / "scenes");
    }
    ~SceneLevel() override { Shutdown(); }

    // A floor with a wall across it, and an agent south of the wall.
    engine::NavMeshAgent* MakeLevel(float wallWidth = 6) {
        Floor(Vec3(0), Vec3(16, 0, 16));
        Wall(Vec3(0, 0, 0), Vec3(wallWidth, 2, 0.5f));
        auto* a = Agent(Vec3(0, 0, -5));
        a->stoppingDistance = 0.5f;
        return a;
    }
    std::filesystem::path File() const { return assets.dir() / "scenes/NavLevel.navmesh"; }
    // Walks the agent around the wall to the far side.
    void ExpectWalksAcross(engine::NavMeshAgent* a) {
        ASSERT_TRUE(a->isOnNavMesh());
        ASSERT_TRUE(a->SetDestination(Vec3(0, 0, 5)));
        EXPECT_GT(WalkUntilStopped(a, 900), 0);
        EXPECT_LE(Flat(a->transform().position(), Vec3(0, 0, 5)), 0.6f);
    }

    shamble_test::TempAssets assets{"nav-loading", shamble_test::TempAssets::Seed::ProjectPhysics};
};

TEST_F(SceneLevel, WhileTimeStandsStillTheMeshIsBuiltOnTheWorkerAndTakenUpWhenTimeRuns) {
    engine::Time::SetTimeScale(0);
    auto* a = MakeLevel();
    Tick();  // the build starts
    EXPECT_TRUE(NavMesh::isBuilding());
    // Not taken up while time stands still, however long the worker has had:
    // which frame takes the mesh up never depends on the worker's speed.
    Tick(20);
    EXPECT_TRUE(NavMesh::isBuilding());
    EXPECT_FALSE(a->isOnNavMesh());
    EXPECT_FALSE(a->SetDestination(Vec3(0, 0, 5))) << "off the mesh, the agent refuses a destination";
    EXPECT_FALSE(log.Contains(LogLevel::Info, "NavMesh: built"));

    engine::Time::SetTimeScale(1);
    Tick();  // taken up before anything updates
    EXPECT_FALSE(NavMesh::isBuilding());
    EXPECT_TRUE(log.Contains(LogLevel::Info, "NavMesh: built"));
    ExpectWalksAcross(a);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(SceneLevel, AskingForTheMeshWaitsForTheWorker) {
    engine::Time::SetTimeScale(0);
    MakeLevel();
    Tick();
    ASSERT_TRUE(NavMesh::isBuilding());
    engine::NavMeshPath p;
    EXPECT_TRUE(NavMesh::CalculatePath(Vec3(0, 0, -5), Vec3(0, 0, 5), p));
    EXPECT_EQ(p.status, engine::NavMeshPathStatus::PathComplete);
    EXPECT_FALSE(NavMesh::isBuilding());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(SceneLevel, BuildSettingOffBuildsAtOnceEvenWhileTimeStandsStill) {
    engine::NavMeshSettings s;
    s.buildInBackground = false;
    NavMesh::SetSettings(s);
    engine::Time::SetTimeScale(0);
    auto* a = MakeLevel();
    Tick();
    EXPECT_FALSE(NavMesh::isBuilding());
    EXPECT_TRUE(a->isOnNavMesh());
}

TEST_F(SceneLevel, ALevelSwitchedOffWhileItsMeshIsBuiltLeavesNothingBehind) {
    engine::Time::SetTimeScale(0);
    MakeLevel();
    Tick();
    ASSERT_TRUE(NavMesh::isBuilding());
    NavMesh::Clear();  // the build under way is dropped
    EXPECT_FALSE(NavMesh::isBuilding());
    engine::Time::SetTimeScale(1);
    Tick();
    EXPECT_FALSE(NavMesh::isBuilt());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    // A build still under way when the engine goes is waited for, not left
    // running on freed data.
    engine::Time::SetTimeScale(0);
    NavMesh::RequestBuild();
    Tick();
    EXPECT_TRUE(NavMesh::isBuilding());
    Shutdown();
}

// The prebaked mesh next to the scene: taken when it fits the level, built
// over (with a line saying why) when it does not.
TEST_F(SceneLevel, PrebakedMeshIsTakenWhenItFitsAndRebuiltWhenStaleOrDamaged) {
    auto* a = MakeLevel();
    Tick();
    ASSERT_TRUE(NavMesh::isBuilt());
    EXPECT_TRUE(log.Contains(LogLevel::Info, "NavMesh: built")) << "no file yet";
    const std::string polys = "NavMesh: loaded " + std::to_string(Nav().data().polygonCount()) + " polygons in " +
                              std::to_string(Nav().data().tileCount()) + " tiles from scenes/NavLevel.navmesh";
    ASSERT_TRUE(NavMesh::Save(File().string()));
    std::vector<char> good;
    {
        std::ifstream in(File(), std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The same floor with a wider wall: a file of another level's geometry.
    std::vector<char> stale;
    {
        engine::NavGeometry other;
        other.AddBox(engine::Mat4(1), Vec3(0, -0.1f, 0), Vec3(16, 0.2f, 16));
        other.AddBox(engine::Mat4(1), Vec3(0, 1, 0), Vec3(10, 2, 0.5f));
        ASSERT_TRUE(NavMesh::Build(other));
        ASSERT_TRUE(NavMesh::Save(File().string()));
        std::ifstream in(File(), std::ios::binary);
        stale.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<char> damaged = good;
    damaged[damaged.size() / 2] ^= 0x21;

    struct Case {
        const char* name;
        const std::vector<char>* bytes;
        bool background;
        const char* line;  // what the log says about the file
        LogLevel level;
    };
    const Case cases[] = {
        {"current", &good, false, "NavMesh: loaded ", LogLevel::Info},
        {"current, on the worker", &good, true, "NavMesh: loaded ", LogLevel::Info},
        {"stale", &stale, false,
         "NavMesh: scenes/NavLevel.navmesh was made from other geometry or settings; building the mesh instead",
         LogLevel::Warning},
        {"damaged", &damaged, true, "is not a usable navigation mesh file: checksum mismatch", LogLevel::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream out(File(), std::ios::binary | std::ios::trunc);
            out.write(c.bytes->data(), static_cast<std::streamsize>(c.bytes->size()));
        }
        log.Clear();
        engine::Time::SetTimeScale(c.background ? 0.0f : 1.0f);
        NavMesh::RequestBuild();
        Tick();
        EXPECT_EQ(NavMesh::isBuilding(), c.background);
        engine::Time::SetTimeScale(1);
        Tick();
        EXPECT_TRUE(log.Contains(c.level, c.line));
        const bool loaded = c.level == LogLevel::Info;
        EXPECT_EQ(log.Contains(LogLevel::Info, polys), loaded);
        EXPECT_EQ(log.Contains(LogLevel::Info, "NavMesh: built"), !loaded) << "rebuilt when the file does not fit";
        EXPECT_EQ(log.Count(LogLevel::Error), c.level == LogLevel::Error ? 1 : 0);
        EXPECT_EQ(log.Count(LogLevel::Warning), c.level == LogLevel::Warning ? 1 : 0);
        // Whichever way it came, the mesh is this level's: the short way
        // round the six-metre wall.
        engine::NavMeshPath p;
        ASSERT_TRUE(NavMesh::CalculatePath(Vec3(0, 0, -5), Vec3(0, 0, 5), p));
        EXPECT_LT(p.Length(), 13.0f);
        a->transform().SetPosition(Vec3(0, 0, -5));
        Tick();
        ExpectWalksAcross(a);
    }
}

TEST_F(NavTest, CrowdCapacityFollowsTheLevelAndAbsurdValuesAreRefused) {
    struct Case {
        int surface;         // the floor's crowdCapacity
        int capacity;        // what the crowd gets
        const char* error;   // the one error, if any
    };
    const Case cases[] = {
        {0, 1024, nullptr},  // NavMeshSetting's maxAgents
        {3, 3, nullptr},
        {100000, 1024, "NavMeshSurface on 'Floor': crowdCapacity 100000 is outside [0, 8192]; ignored"},
        {-1, 1024, "NavMeshSurface on 'Floor': crowdCapacity -1 is outside [0, 8192]; ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        log.Clear();
        auto* floor = Floor(Vec3(0), Vec3(10, 0, 10));
        floor->crowdCapacity = c.surface;
        ASSERT_TRUE(NavMesh::Build());
        EXPECT_EQ(Nav().crowdCapacity(), c.capacity);
        EXPECT_EQ(log.Count(LogLevel::Error), c.error ? 1 : 0);
        if (c.error) {
            EXPECT_TRUE(log.Contains(LogLevel::Error, c.error));
        }
        engine::Engine::DestroyImmediate(&floor->gameObject());
    }
    // The level's capacity is what the crowd holds: a fourth agent waits.
    auto* floor = Floor(Vec3(0), Vec3(10, 0, 10));
    floor->crowdCapacity = 3;
    ASSERT_TRUE(NavMesh::Build());
    log.Clear();
    std::vector<engine::NavMeshAgent*> agents;
    for (int i = 0; i < 4; ++i) agents.push_back(Agent(Vec3(-3.0f + 2 * i, 0, 0), "Agent" + std::to_string(i)));
    Tick();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(agents[i]->isOnNavMesh());
    EXPECT_FALSE(agents[3]->isOnNavMesh());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "NavMeshAgent on 'Agent3': the crowd is full (3 agents"));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    // Freed slots are taken again lowest first, as the crowd's own placement
    // would (slot order is the crowd's update order).
    const dtCrowdAgentParams* slot[3];
    for (int i = 0; i < 3; ++i) slot[i] = Nav().CrowdParams(*agents[i]);
    EXPECT_TRUE(std::less<>()(slot[0], slot[1]) && std::less<>()(slot[1], slot[2]));
    agents[0]->gameObject().SetActive(false);
    agents[1]->gameObject().SetActive(false);
    Tick();
    ASSERT_TRUE(agents[3]->isOnNavMesh());
    EXPECT_EQ(Nav().CrowdParams(*agents[3]), slot[0]);
    agents[1]->gameObject().SetActive(true);
    agents[0]->gameObject().SetActive(true);
    Tick();
    EXPECT_EQ(Nav().CrowdParams(*agents[1]), slot[1]);
    EXPECT_FALSE(agents[0]->isOnNavMesh());
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "NavMeshAgent on 'Agent0': the crowd is full (3 agents"));

    // The settings refuse an absurd default the same way.
    log.Clear();
    engine::NavMeshSettings s;
    s.maxAgents = 1000000;
    NavMesh::SetSettings(s);
    EXPECT_EQ(NavMesh::settings().maxAgents, 1024);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "maxAgents = 1000000 is outside [1, 8192]; using 1024"));
}

// Agents near the player steer exactly as they would without one; further
// out they sample less and look less far for neighbours; far out they plan
// avoidance and path shortcuts on one step in four.
TEST_F(NavTest, AvoidanceFallsOffWithTheDistanceFromThePlayer) {
    Floor(Vec3(0), Vec3(140, 0, 20));
    engine::NavMeshAgent* near = Agent(Vec3(5, 0, 0), "Near");
    engine::NavMeshAgent* mid = Agent(Vec3(30, 0, 0), "Mid");
    engine::NavMeshAgent* far = Agent(Vec3(60, 0, 0), "Far");
    ASSERT_TRUE(NavMesh::Build());
    Tick();
    // Without a player (nor a main camera) every agent is at full quality.
    dtCrowdAgentParams full[3];
    engine::NavMeshAgent* agents[3] = {near, mid, far};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Nav().DetailOf(*agents[i]), Detail::Full);
        ASSERT_NE(Nav().CrowdParams(*agents[i]), nullptr);
        full[i] = *Nav().CrowdParams(*agents[i]);
        EXPECT_TRUE(full[i].updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE);
        EXPECT_TRUE(full[i].updateFlags & DT_CROWD_OPTIMIZE_TOPO);
    }

    engine::GameObject* player = Make("Player");
    NavMesh::SetFocus(player);
    int avoiding[3] = {0, 0, 0}, shortcuts[3] = {0, 0, 0};
    for (int step = 0; step < 8; ++step) {
        Tick();
        for (int i = 0; i < 3; ++i) {
            if (Nav().CrowdParams(*agents[i])->updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE) ++avoiding[i];
            if (Nav().CrowdParams(*agents[i])->updateFlags & DT_CROWD_OPTIMIZE_VIS) ++shortcuts[i];
        }
    }
    EXPECT_EQ(Nav().DetailOf(*near), Detail::Full);
    EXPECT_EQ(Nav().DetailOf(*mid), Detail::Reduced);
    EXPECT_EQ(Nav().DetailOf(*far), Detail::Sparse);
    const dtCrowdAgentParams& n = *Nav().CrowdParams(*near);
    EXPECT_EQ(n.obstacleAvoidanceType, full[0].obstacleAvoidanceType);
    EXPECT_EQ(n.updateFlags, full[0].updateFlags);
    EXPECT_EQ(n.collisionQueryRange, full[0].collisionQueryRange);
    EXPECT_EQ(n.pathOptimizationRange, full[0].pathOptimizationRange);
    EXPECT_EQ(n.separationWeight, full[0].separationWeight);
    EXPECT_EQ(avoiding[0], 8);
    for (engine::NavMeshAgent* a : {mid, far}) {
        const dtCrowdAgentParams& p = *Nav().CrowdParams(*a);
        EXPECT_NE(p.obstacleAvoidanceType, full[0].obstacleAvoidanceType) << a->name();
        EXPECT_LT(p.collisionQueryRange, full[0].collisionQueryRange) << a->name();
        EXPECT_FALSE(p.updateFlags & DT_CROWD_OPTIMIZE_TOPO) << a->name();
    }
    EXPECT_EQ(avoiding[1], 8) << "mid agents still avoid on every step";
    EXPECT_EQ(shortcuts[1], 8);
    EXPECT_EQ(avoiding[2], 2) << "far agents plan avoidance on one step in four";
    EXPECT_EQ(shortcuts[2], 2) << "and look for shortcuts on the same steps";

    // Back near the player, full quality again; a main camera stands in
    // for a player that is gone.
    player->transform().SetPosition(Vec3(60, 0, 0));
    Tick();
    EXPECT_EQ(Nav().DetailOf(*far), Detail::Full);
    EXPECT_EQ(Nav().CrowdParams(*far)->obstacleAvoidanceType, full[2].obstacleAvoidanceType);
    EXPECT_EQ(Nav().CrowdParams(*far)->updateFlags, full[2].updateFlags);
    engine::Engine::DestroyImmediate(player);
    engine::GameObject* camera = Make("Camera");
    camera->SetTag("MainCamera");
    Tick(31);  // the camera is looked for now and then, not on every step
    EXPECT_EQ(Nav().DetailOf(*near), Detail::Full);
    EXPECT_EQ(Nav().DetailOf(*far), Detail::Sparse);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Away from the player, an agent that a set velocity moves (root motion)
// skips the crowd's step on most steps: it takes one in two beyond the near
// distance, one in eight beyond the far one, and samples no avoidance (its
// velocity replaces the steering). It still moves by its velocity on every
// step; agents the steering moves, and agents near the player, go through
// every step with their own parameters.
TEST_F(NavTest, AwayFromThePlayerAnAgentMovedByItsVelocitySkipsMostCrowdSteps) {
    Floor(Vec3(0), Vec3(140, 0, 20));
    struct Case {
        const char* name;
        Vec3 at;
        bool setVelocity;
        int crowdSteps;  // of 8
    };
    const Case cases[] = {
        {"Near", Vec3(5, 0, 0), true, 8},
        {"Mid", Vec3(30, 0, 0), true, 4},
        {"Far", Vec3(60, 0, 5), true, 1},
        {"FarSteered", Vec3(60, 0, -5), false, 8},
    };
    std::vector<engine::NavMeshAgent*> agents;
    for (const Case& c : cases) agents.push_back(Agent(c.at, c.name));
    ASSERT_TRUE(NavMesh::Build());
    Tick();
    NavMesh::SetFocus(Make("Player"));
    const Vec3 v(0.9f, 0, 0);
    auto run = [&](int (&stepped)[4]) {
        for (int step = 0; step < 8; ++step) {
            Vec3 before[4];
            for (std::size_t i = 0; i < agents.size(); ++i) {
                before[i] = agents[i]->transform().position();
                if (cases[i].setVelocity) agents[i]->SetVelocity(v);
            }
            Tick();
            for (std::size_t i = 0; i < agents.size(); ++i) {
                if (Nav().CrowdStepped(*agents[i])) ++stepped[i];
                if (!cases[i].setVelocity) continue;
                // Alone on the floor: exactly its velocity, stepped or not.
                const Vec3 moved = agents[i]->transform().position() - before[i];
                EXPECT_NEAR(moved.x, v.x * kFrame, 1e-4f) << cases[i].name << " step " << step;
                EXPECT_NEAR(moved.z, 0, 1e-4f) << cases[i].name << " step " << step;
            }
        }
    };
    int stepped[4] = {0, 0, 0, 0};
    run(stepped);
    for (std::size_t i = 0; i < agents.size(); ++i) EXPECT_EQ(stepped[i], cases[i].crowdSteps) << cases[i].name;
    const unsigned char nearFlags = Nav().CrowdParams(*agents[0])->updateFlags;
    EXPECT_TRUE(nearFlags & DT_CROWD_OBSTACLE_AVOIDANCE);
    for (std::size_t i : {1, 2}) {
        // Planning flags throughout (the crowd reads them on its steps only), but no avoidance.
        const unsigned char flags = Nav().CrowdParams(*agents[i])->updateFlags;
        EXPECT_FALSE(flags & DT_CROWD_OBSTACLE_AVOIDANCE) << cases[i].name;
        EXPECT_TRUE(flags & DT_CROWD_SEPARATION) << cases[i].name;
        EXPECT_TRUE(flags & DT_CROWD_OPTIMIZE_VIS) << cases[i].name;
    }
    EXPECT_TRUE(Nav().CrowdParams(*agents[3])->updateFlags & DT_CROWD_SEPARATION);

    // The player comes to the far ones: every step again.
    NavMesh::SetFocus(nullptr);
    int again[4] = {0, 0, 0, 0};
    run(again);
    for (std::size_t i = 0; i < agents.size(); ++i) {
        EXPECT_EQ(again[i], 8) << cases[i].name;
        if (cases[i].setVelocity) {
            EXPECT_EQ(Nav().CrowdParams(*agents[i])->updateFlags, nearFlags) << cases[i].name;
        }
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// A far agent driven the way a walker's root motion drives it (its velocity
// set each step toward where it steers) still follows its path around a wall
// to the goal, and two such agents walking into each other stay apart.
TEST_F(NavTest, AFarAgentMovedByItsVelocityStillWalksItsPathAndKeepsOffOthers) {
    Floor(Vec3(0), Vec3(20, 0, 20));
    Wall(Vec3(0, 0, 0), Vec3(14, 2, 0.6f));
    ASSERT_TRUE(NavMesh::Build());
    engine::GameObject* player = Make("Player");
    player->transform().SetPosition(Vec3(200, 0, 0));
    NavMesh::SetFocus(player);
    auto* a = Agent(Vec3(0, 0, -5));
    a->stoppingDistance = 0.5f;
    Tick();
    const Vec3 goal(0, 0, 5);
    ASSERT_TRUE(a->SetDestination(goal));
    int frames = 0, skipped = 0;
    for (; frames < 900 && !a->RemainingDistanceAtMost(a->stoppingDistance); ++frames) {
        a->SetVelocity(a->desiredVelocity());
        Tick();
        if (!Nav().CrowdStepped(*a)) ++skipped;
        const Vec3 p = a->transform().position();
        ASSERT_FALSE(std::fabs(p.x) < 7.0f && std::fabs(p.z) < 0.3f + 0.4f) << "through the wall at frame " << frames;
    }
    EXPECT_EQ(Nav().DetailOf(*a), Detail::Sparse);
    EXPECT_GT(skipped, frames / 2);
    ASSERT_LT(frames, 900) << "the agent never arrived";
    EXPECT_LE(Flat(a->transform().position(), goal), a->stoppingDistance + 0.1f);
    engine::Engine::DestroyImmediate(&a->gameObject());

    auto* l = Agent(Vec3(-2, 0, 8), "Left");
    auto* r = Agent(Vec3(2, 0, 8), "Right");
    Tick();
    for (int i = 0; i < 120; ++i) {
        l->SetVelocity(Vec3(1, 0, 0));
        r->SetVelocity(Vec3(-1, 0, 0));
        Tick();
    }
    EXPECT_GT(Flat(l->transform().position(), r->transform().position()), l->radius + r->radius - 0.25f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// However an agent leaves and comes back (its object, its own switch, both,
// twice in one frame), the service lists each active agent once and places
// it again: a join tests the agent's own flag, so a flag left set by a leave
// or a second join that lists it twice shows here.
TEST_F(NavTest, AgentsThatLeaveAndComeBackAreListedOnceAndPlacedAgain) {
    Floor(Vec3(0), Vec3(12, 0, 12));
    ASSERT_TRUE(NavMesh::Build());
    std::vector<engine::NavMeshAgent*> agents;
    for (int i = 0; i < 6; ++i) agents.push_back(Agent(Vec3(-5.0f + 2 * i, 0, 1), "Agent" + std::to_string(i)));
    Tick();
    ASSERT_EQ(Nav().agentCount(), 6);
    using Way = std::function<void(engine::NavMeshAgent*)>;
    auto cycleObject = [](engine::NavMeshAgent* a) {
        a->gameObject().SetActive(false);
        a->gameObject().SetActive(true);
    };
    auto cycleSwitch = [](engine::NavMeshAgent* a) {
        a->SetEnabled(false);
        a->SetEnabled(true);
    };
    const std::vector<Way> ways = {
        cycleObject,
        cycleSwitch,
        [](engine::NavMeshAgent* a) {  // switched off, then its object goes and comes, then on again
            a->SetEnabled(false);
            a->gameObject().SetActive(false);
            a->gameObject().SetActive(true);
            a->SetEnabled(true);
        },
        [cycleObject](engine::NavMeshAgent* a) {  // twice in one frame
            cycleObject(a);
            cycleObject(a);
        },
    };
    for (std::size_t w = 0; w < ways.size(); ++w) {
        SCOPED_TRACE("way " + std::to_string(w));
        // The first, a middle one and the newest leave and come back.
        for (int i : {0, 3, 5}) ways[w](agents[i]);
        EXPECT_EQ(Nav().agentCount(), 6);
        Tick();
        for (auto* a : agents) EXPECT_TRUE(a->isOnNavMesh()) << a->name();
        // Off for good: the others stay listed and placed.
        agents[3]->gameObject().SetActive(false);
        EXPECT_EQ(Nav().agentCount(), 5);
        agents[3]->gameObject().SetActive(true);
        EXPECT_EQ(Nav().agentCount(), 6);
    }
    Tick();
    std::vector<const dtCrowdAgentParams*> slots;
    for (auto* a : agents) slots.push_back(Nav().CrowdParams(*a));
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(std::unique(slots.begin(), slots.end()), slots.end());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Where an agent is placed: the narrow first look gives what one query over
// the whole placement box gives, at every point of a level with a raised
// platform, a floating slab over the floor, its edges and the space around
// them (points on the floor, above and below each level, beside the edges,
// off the mesh).
TEST_F(NavTest, PlacementFindsWhatTheWholeBoxFinds) {
    Floor(Vec3(0), Vec3(16, 0, 16));
    Wall(Vec3(3, 0, 3), Vec3(4, 1.5f, 4), "Platform");
    auto* slab = Make("Slab");
    slab->transform().SetPosition(Vec3(-3, 2.2f, -3));
    slab->AddComponent<engine::NavMeshSurface>()->size = Vec3(4, 0.2f, 4);
    ASSERT_TRUE(NavMesh::Build());
    const engine::NavMeshData& mesh = Nav().data();
    const engine::NavMeshSettings& s = mesh.settings();
    const Vec3 box(s.placementHorizontal, s.placementVertical, s.placementHorizontal);
    int found = 0, differing = 0;
    for (float y : {-0.3f, 0.0f, 0.35f, 0.6f, 1.2f, 1.5f, 1.9f, 2.3f, 2.8f, 4.5f})
        for (float x = -9.5f; x <= 9.5f; x += 0.25f)
            for (float z = -9.5f; z <= 9.5f; z += 0.5f) {
                const Vec3 p(x, y, z);
                Vec3 narrow(0), wide(0);
                std::uint32_t narrowRef = 0, wideRef = 0;
                const bool a = mesh.SamplePosition(p, box, narrow, &narrowRef);
                const bool b = mesh.SamplePositionWide(p, box, wide, &wideRef);
                found += b ? 1 : 0;
                if (a != b || narrowRef != wideRef || narrow != wide) {
                    if (++differing <= 5) ADD_FAILURE() << "at (" << x << ", " << y << ", " << z << ")";
                }
            }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(found, 1000);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Slots are kept one bit each, 64 to a word: freed slots in any word are
// taken again lowest first, and a crowd whose size is no multiple of 64 holds
// exactly that many.
TEST_F(NavTest, FreedCrowdSlotsAcrossTheWordsAreTakenLowestFirst) {
    engine::NavMeshSurface* floor = Floor(Vec3(0), Vec3(24, 0, 24));
    floor->crowdCapacity = 130;
    ASSERT_TRUE(NavMesh::Build());
    std::vector<engine::NavMeshAgent*> agents;
    for (int i = 0; i < 131; ++i)
        agents.push_back(Agent(Vec3(-10.0f + 1.5f * static_cast<float>(i % 14), 0, -10.0f + 1.5f * static_cast<float>(i / 14)),
                               "Agent" + std::to_string(i)));
    Tick();
    std::vector<const dtCrowdAgentParams*> slot;
    for (int i = 0; i < 130; ++i) slot.push_back(Nav().CrowdParams(*agents[i]));
    EXPECT_TRUE(std::is_sorted(slot.begin(), slot.end()));
    EXPECT_EQ(Nav().CrowdParams(*agents[130]), nullptr);  // the crowd is full
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    // Slots in the third, first and second word free up; the waiting agent
    // takes the lowest, the ones that come back the others in turn.
    for (int i : {129, 5, 70}) agents[i]->gameObject().SetActive(false);
    Tick();
    EXPECT_EQ(Nav().CrowdParams(*agents[130]), slot[5]);
    agents[70]->gameObject().SetActive(true);
    agents[129]->gameObject().SetActive(true);
    agents[5]->gameObject().SetActive(true);
    Tick();
    EXPECT_EQ(Nav().CrowdParams(*agents[70]), slot[70]);
    EXPECT_EQ(Nav().CrowdParams(*agents[129]), slot[129]);
    EXPECT_EQ(Nav().CrowdParams(*agents[5]), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 2);  // Agent5 found the crowd full
}

// A pooled agent coming back may take the slot another agent left: the crowd
// steers it with its own parameters from its first step.
TEST_F(NavTest, AnAgentBackInAnotherAgentsSlotSteersWithItsOwnParameters) {
    Floor(Vec3(0), Vec3(12, 0, 12));
    ASSERT_TRUE(NavMesh::Build());
    engine::NavMeshAgent* slow = Agent(Vec3(-2, 0, 0), "Slow");
    engine::NavMeshAgent* quick = Agent(Vec3(2, 0, 0), "Quick");
    slow->speed = 1.5f;
    slow->radius = 0.3f;
    quick->speed = 4;
    quick->radius = 0.6f;
    Tick();
    const dtCrowdAgentParams* first = Nav().CrowdParams(*slow);
    const dtCrowdAgentParams* second = Nav().CrowdParams(*quick);
    ASSERT_TRUE(first && second);
    slow->gameObject().SetActive(false);
    quick->gameObject().SetActive(false);
    quick->gameObject().SetActive(true);  // takes the lowest free slot, the slow one's
    slow->gameObject().SetActive(true);
    Tick();
    ASSERT_EQ(Nav().CrowdParams(*quick), first);
    ASSERT_EQ(Nav().CrowdParams(*slow), second);
    for (engine::NavMeshAgent* a : {slow, quick}) {
        SCOPED_TRACE(a->name());
        EXPECT_EQ(Nav().CrowdParams(*a)->maxSpeed, a->speed);
        EXPECT_EQ(Nav().CrowdParams(*a)->radius, a->radius);
        EXPECT_EQ(Nav().CrowdParams(*a)->userData, a);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// A placement asked again gets the kept answer only while the mesh under it
// stays: carving, uncarving and a new mesh each change what the point finds.
TEST_F(NavTest, PlacementAskedAgainFollowsTheMesh) {
    Floor(Vec3(0), Vec3(8, 0, 8));
    ASSERT_TRUE(NavMesh::Build());
    const engine::NavMeshData& mesh = Nav().data();
    const engine::NavMeshSettings& s = mesh.settings();
    const Vec3 box(s.placementHorizontal, s.placementVertical, s.placementHorizontal);
    const Vec3 at(1, 0, 1), beyond(7, 0, 1);  // on the floor; off it, more than a box away
    struct Answer {
        bool found = false;
        Vec3 hit{0};
        std::uint32_t polygon = 0;
        bool operator==(const Answer&) const = default;
    };
    auto asked = [&](const Vec3& p, const Vec3& b) {
        Answer a;
        a.found = mesh.SamplePosition(p, b, a.hit, &a.polygon);
        return a;
    };
    auto whole = [&](const Vec3& p, const Vec3& b = Vec3(0)) {
        Answer a;
        a.found = mesh.SamplePositionWide(p, b == Vec3(0) ? box : b, a.hit, &a.polygon);
        return a;
    };
    // Each question twice in a row (the second answer is the kept one), then
    // another; the point off the floor also with a box that reaches the floor.
    const std::pair<Vec3, Vec3> questions[] = {{at, box},     {at, box},         {beyond, box},
                                               {beyond, box}, {beyond, box * 2.0f}, {at, box}};
    auto expectWhole = [&](const char* when) {
        for (const auto& [p, b] : questions)
            EXPECT_EQ(asked(p, b), whole(p, b)) << when << " at (" << p.x << ", " << p.z << "), box " << b.x;
    };
    expectWhole("first mesh");
    const Answer open = whole(at);
    ASSERT_TRUE(open.found);
    ASSERT_FALSE(whole(beyond).found);
    ASSERT_TRUE(whole(beyond, box * 2.0f).found);

    auto* crate = Make("Crate");
    crate->transform().SetPosition(Vec3(1, 0.5f, 1));
    crate->AddComponent<engine::NavMeshObstacle>()->size = Vec3(2, 1, 2);
    Tick();
    ASSERT_TRUE(crate->GetComponent<engine::NavMeshObstacle>()->isCarving());
    EXPECT_NE(whole(at).hit, open.hit);  // pushed out of the hole
    expectWhole("carved");

    crate->SetActive(false);
    Tick();
    expectWhole("uncarved");

    Floor(Vec3(6, 0, 0), Vec3(4, 0, 8), "Annex");
    ASSERT_TRUE(NavMesh::Build());
    EXPECT_TRUE(whole(beyond).found);
    expectWhole("new mesh");
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Where the write-back skips the corridor's move to the point it stands on,
// the move would have left position and path exactly as they are: corridors
// set where placement puts agents, off the mesh, on another polygon, at
// unsnapped heights, after real moves (against walls, onto the platform) and
// with the first polygon again later on the path.
TEST_F(NavTest, ACorridorSaidToStayPutIsWhereItsMoveLeavesIt) {
    Floor(Vec3(0), Vec3(16, 0, 16));
    Wall(Vec3(3, 0, 3), Vec3(4, 0.3f, 4), "Platform");
    Wall(Vec3(-3, 0, -3), Vec3(2, 2, 2), "Block");
    ASSERT_TRUE(NavMesh::Build());
    const engine::NavMeshData& mesh = Nav().data();
    dtNavMeshQuery* query = mesh.query();
    const dtQueryFilter* filter = mesh.filter();
    const engine::NavMeshSettings& s = mesh.settings();
    const Vec3 box(s.placementHorizontal, s.placementVertical, s.placementHorizontal);
    dtPathCorridor kept, moved;
    ASSERT_TRUE(kept.init(16) && moved.init(16));
    // Each right after Placed, whose answer the height query keeps: the same
    // polygon at a point off the mesh, another polygon at the same point.
    enum class Set { Placed, Outside, OtherPolygon, Unsnapped, AfterMove, FirstAgainLater };
    const Set sets[] = {Set::Placed, Set::Outside, Set::Placed, Set::OtherPolygon, Set::Unsnapped,
                        Set::AfterMove, Set::FirstAgainLater};
    int stays[6] = {}, total[6] = {}, wrong = 0;
    for (float x = -7.5f; x <= 7.5f; x += 0.3f)
        for (float z = -7.5f; z <= 7.5f; z += 0.7f) {
            Vec3 snapped(0);
            std::uint32_t ref = 0;
            Vec3 across(0);
            std::uint32_t otherRef = 0;
            if (!mesh.SamplePositionWide(Vec3(x, 0.1f, z), box, snapped, &ref) ||
                !mesh.SamplePositionWide(Vec3(-x, 0.1f, -z), box, across, &otherRef))
                continue;
            for (Set set : sets) {
                for (dtPathCorridor* c : {&kept, &moved}) {
                    Vec3 at = snapped;
                    if (set == Set::Unsnapped) at.y += 0.2f;
                    if (set == Set::Outside) at.z += 40;
                    c->reset(set == Set::OtherPolygon ? otherRef : ref, &at.x);
                    if (set == Set::AfterMove) {
                        const Vec3 goal = snapped + Vec3(0.9f, 0.4f, 0.5f);
                        c->movePosition(&goal.x, query, filter);
                    }
                    if (set == Set::FirstAgainLater) {
                        // The move keeps the path from the polygon's last place on it.
                        const dtPolyRef path[3] = {ref, ref + 1, ref};
                        c->setCorridor(&at.x, path, 3);
                    }
                }
                const Vec3 at(kept.getPos()[0], kept.getPos()[1], kept.getPos()[2]);
                ++total[static_cast<int>(set)];
                // A goal a centimetre off is a move.
                for (const Vec3& off : {Vec3(0.01f, 0, 0), Vec3(0, 0.01f, 0), Vec3(0, 0, 0.01f)})
                    if (mesh.StaysPut(kept, at + off) && ++wrong <= 5)
                        ADD_FAILURE() << "goal off by " << off.x << ", " << off.y << ", " << off.z;
                if (!mesh.StaysPut(kept, at)) continue;
                ++stays[static_cast<int>(set)];
                moved.movePosition(&at.x, query, filter);
                const bool same = std::memcmp(moved.getPos(), kept.getPos(), sizeof(float) * 3) == 0 &&
                                  moved.getPathCount() == kept.getPathCount() &&
                                  std::equal(kept.getPath(), kept.getPath() + kept.getPathCount(), moved.getPath());
                if (!same && ++wrong <= 5)
                    ADD_FAILURE() << "set " << static_cast<int>(set) << " at (" << at.x << ", " << at.y << ", " << at.z << ")";
            }
        }
    EXPECT_EQ(wrong, 0);
    // Most placed agents stand still this way; a corridor above its polygon,
    // or one whose move would cut its path, never does.
    EXPECT_GT(stays[static_cast<int>(Set::Placed)], total[static_cast<int>(Set::Placed)] * 3 / 4);
    EXPECT_GT(stays[static_cast<int>(Set::AfterMove)], 0);
    EXPECT_EQ(stays[static_cast<int>(Set::Unsnapped)], 0);
    EXPECT_EQ(stays[static_cast<int>(Set::Outside)], 0);
    EXPECT_EQ(stays[static_cast<int>(Set::FirstAgainLater)], 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
}  // namespace nav_test
