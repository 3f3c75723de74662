// Navigation costs against the 11.1 ms frame of a 90 Hz headset:
//  - the crowd update (one navigation step of every agent) for 5, 50 and 500
//    agents walking a synthetic level, side by side with a bare DetourCrowd
//    update of the same agents on the same mesh (the reference: what the
//    library costs without the component layer);
//  - zombies chasing a moving player: every agent gets a new destination
//    every frame, the worst case of the game's per-frame destination calls;
//  - the same two with the player as the focus that avoidance falls off
//    from (agents beyond 20 m sample less, beyond 40 m plan avoidance and
//    path shortcuts on one step in four), for 500 and 1000 agents, against the same runs
//    without a focus (every agent at full quality, as before);
//  - the navigation-mesh build of the synthetic level, and reading the same
//    mesh back from its prebaked file (what a level with a current file does
//    instead of the build).
// Reported: microseconds per frame, per agent, the share of the frame
// budget, and heap allocations per frame (operator new and Detour's own
// allocator are both counted).
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavigationService.h"
#include <benchmark/benchmark.h>
#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "CountingAllocator.h"

namespace {

void* CountedDetourAlloc(std::size_t size, dtAllocHint) {
    ++shamble_bench::allocations;
    return std::malloc(size);
}
void CountedDetourFree(void* p) { std::free(p); }
const bool g_detourCounted = [] {
    dtAllocSetCustom(CountedDetourAlloc, CountedDetourFree);
    return true;
}();

using engine::Vec3;
constexpr float kFrame = 1.0f / 90.0f;
constexpr double kBudgetUs = 11100.0;
constexpr float kHalf = 40.0f;  // the level is 80 x 80 m

// A courtyard level: an 80 x 80 m floor with a grid of 2 x 2 m pillars every
// 8 m, a few long walls with gaps, and raised platforms reached by ramps.
engine::NavGeometry SyntheticLevel() {
    engine::NavGeometry g;
    const engine::Mat4 id(1);
    g.AddBox(id, Vec3(0, -0.25f, 0), Vec3(2 * kHalf, 0.5f, 2 * kHalf));
    for (float x = -kHalf + 6; x < kHalf - 4; x += 8)
        for (float z = -kHalf + 6; z < kHalf - 4; z += 8) g.AddBox(id, Vec3(x, 1.5f, z), Vec3(2, 3, 2));
    for (int i = -2; i <= 2; ++i) {
        g.AddBox(id, Vec3(-kHalf / 2 - 2, 1, i * 14.0f + 2), Vec3(kHalf - 8, 2, 0.5f));
        g.AddBox(id, Vec3(kHalf / 2 + 2, 1, i * 14.0f - 2), Vec3(kHalf - 8, 2, 0.5f));
    }
    for (int i = 0; i < 4; ++i) {
        const float cx = (i % 2 ? 1 : -1) * 18.0f, cz = (i / 2 ? 1 : -1) * 18.0f;
        g.AddBox(id, Vec3(cx, 0.5f, cz), Vec3(6, 1, 6));
        // A ramp of about 20 degrees up to the platform's top (y = 1).
        const Vec3 a(cx - 1.5f, 0, cz + 3 + 2.75f), b(cx + 1.5f, 0, cz + 3 + 2.75f);
        const Vec3 c(cx + 1.5f, 1, cz + 3), d(cx - 1.5f, 1, cz + 3);
        g.AddTriangle(a, c, b);
        g.AddTriangle(a, d, c);
    }
    return g;
}

// A random point of the walkable floor (not inside a pillar or platform).
Vec3 RandomPoint(const engine::NavMeshData& data) {
    for (;;) {
        const Vec3 p(engine::Random::Range(-kHalf + 2, kHalf - 2), 0, engine::Random::Range(-kHalf + 2, kHalf - 2));
        Vec3 hit;
        if (data.SamplePosition(p, Vec3(0.2f, 0.5f, 0.2f), hit)) return hit;
    }
}

struct World {
    std::unique_ptr<engine::Engine> engine;
    engine::GameObject* player = nullptr;
    std::vector<engine::NavMeshAgent*> agents;
    std::vector<Vec3> goals;
    engine::NavigationService* nav = nullptr;
    int frame = 0;
};

std::unique_ptr<World> MakeWorld(int count, bool focus = false) {
    auto w = std::make_unique<World>();
    w->engine = std::make_unique<engine::Engine>();
    engine::Random::InitState(7);
    w->nav = &w->engine->Service<engine::NavigationService>();
    if (focus) {
        w->player = engine::GameObject::Create("Player");
        w->nav->SetFocus(w->player);
    }
    if (!w->nav->Build(SyntheticLevel())) std::abort();
    for (int i = 0; i < count; ++i) {
        auto* g = engine::GameObject::Create("Zombie" + std::to_string(i));
        g->transform().SetPosition(RandomPoint(w->nav->data()));
        auto* a = g->AddComponent<engine::NavMeshAgent>();
        a->speed = 2.5f;
        a->stoppingDistance = 0.5f;
        a->obstacleAvoidanceType = engine::ObstacleAvoidanceType::LowQuality;
        w->agents.push_back(a);
        w->goals.push_back(RandomPoint(w->nav->data()));
    }
    w->nav->Update(kFrame);  // places the agents
    for (std::size_t i = 0; i < w->agents.size(); ++i) w->agents[i]->SetDestination(w->goals[i]);
    return w;
}

// Each agent gets a new goal every 4 s, staggered, so that path searches
// spread over frames as they do in play.
void Retarget(World& w) {
    const int f = w.frame++;
    for (std::size_t i = 0; i < w.agents.size(); ++i)
        if ((f + static_cast<int>(i) * 7) % 360 == 0) w.agents[i]->SetDestination(w.goals[(i + f) % w.goals.size()]);
}

void Report(benchmark::State& state, int agents, std::size_t allocations) {
    state.counters["agents"] = agents;
    state.counters["us_per_agent"] =
        benchmark::Counter(static_cast<double>(agents), benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

void CrowdUpdate(benchmark::State& state, bool focus) {
    const int n = static_cast<int>(state.range(0));
    auto w = MakeWorld(n, focus);
    for (int i = 0; i < 400; ++i) {
        Retarget(*w);
        w->nav->Update(kFrame);
    }
    const std::size_t before = shamble_bench::allocations;
    for (auto _ : state) {
        Retarget(*w);
        w->nav->Update(kFrame);
    }
    Report(state, n, shamble_bench::allocations - before);
}
void BM_CrowdUpdate(benchmark::State& state) { CrowdUpdate(state, false); }
// The player stands in the middle of the level.
void BM_CrowdUpdateFocus(benchmark::State& state) { CrowdUpdate(state, true); }

// Every zombie heads for the player, who walks a circle: a new destination
// for every agent in every frame.
void CrowdChasePlayer(benchmark::State& state, bool focus) {
    const int n = static_cast<int>(state.range(0));
    auto w = MakeWorld(n, focus);
    float t = 0;
    auto step = [&] {
        t += kFrame;
        const Vec3 player(10 * std::cos(t * 0.3f), 0, 10 * std::sin(t * 0.3f));
        if (w->player) w->player->transform().SetPosition(player);
        for (engine::NavMeshAgent* a : w->agents) a->SetDestination(player);
        w->nav->Update(kFrame);
    };
    for (int i = 0; i < 200; ++i) step();
    const std::size_t before = shamble_bench::allocations;
    for (auto _ : state) step();
    Report(state, n, shamble_bench::allocations - before);
}
void BM_CrowdChasePlayer(benchmark::State& state) { CrowdChasePlayer(state, false); }
void BM_CrowdChasePlayerFocus(benchmark::State& state) { CrowdChasePlayer(state, true); }

// The reference: DetourCrowd alone with the same agents, parameters and
// goal changes on the same mesh, no components or transforms.
void BM_DetourCrowdReference(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto w = MakeWorld(0);
    engine::NavMeshData& data = w->nav->data();
    dtCrowd* crowd = dtAllocCrowd();
    crowd->init(n, 1.0f, data.navMesh());
    dtCrowdAgentParams p{};
    p.radius = 0.5f;
    p.height = 2.0f;
    p.maxAcceleration = 8.0f;
    p.maxSpeed = 2.5f;
    p.obstacleAvoidanceType = 0;
    p.collisionQueryRange = 6.0f;
    p.pathOptimizationRange = 15.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    std::vector<Vec3> goals;
    const float ext[3] = {2, 4, 2};
    auto request = [&](int i, const Vec3& goal) {
        dtPolyRef ref = 0;
        float pt[3];
        data.query()->findNearestPoly(&goal.x, ext, data.filter(), &ref, pt);
        if (ref) crowd->requestMoveTarget(i, ref, pt);
    };
    // The low-quality avoidance preset the agents use.
    dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 5;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 1;
    crowd->setObstacleAvoidanceParams(0, &avoid);
    for (int i = 0; i < n; ++i) {
        const Vec3 at = RandomPoint(data);
        crowd->addAgent(&at.x, &p);
        goals.push_back(RandomPoint(data));
        request(i, goals.back());
    }
    int frame = 0;
    auto step = [&] {
        const int f = frame++;
        for (int i = 0; i < n; ++i)
            if ((f + i * 7) % 360 == 0) request(i, goals[(static_cast<std::size_t>(i) + f) % goals.size()]);
        crowd->update(kFrame, nullptr);
    };
    for (int i = 0; i < 400; ++i) step();
    const std::size_t before = shamble_bench::allocations;
    for (auto _ : state) step();
    Report(state, n, shamble_bench::allocations - before);
    dtFreeCrowd(crowd);
}

void BM_NavMeshBuild(benchmark::State& state) {
    const engine::NavGeometry level = SyntheticLevel();
    engine::NavMeshSettings settings;
    int tiles = 0, polys = 0;
    for (auto _ : state) {
        engine::NavMeshData data;
        std::string error;
        if (!data.Build(level, settings, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        tiles = data.tileCount();
        polys = data.polygonCount();
    }
    state.counters["triangles"] = level.triangleCount();
    state.counters["tiles"] = tiles;
    state.counters["polygons"] = polys;
}

void BM_NavMeshLoadPrebaked(benchmark::State& state) {
    const engine::NavGeometry level = SyntheticLevel();
    engine::NavMeshSettings settings;
    std::string error;
    const std::string file = "/tmp/shamble_nav_bench_" + std::to_string(::getpid()) + ".navmesh";
    {
        engine::NavMeshData data;
        if (!data.Build(level, settings, error) || !data.Save(file, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const std::uint64_t key = engine::NavMeshData::SourceKey(level, settings);
    int tiles = 0;
    for (auto _ : state) {
        engine::NavMeshBuilt built;
        if (engine::NavMeshData::LoadApart(file, key, built, error) != engine::NavMeshFileResult::Loaded) {
            state.SkipWithError(error.c_str());
            break;
        }
        engine::NavMeshData data;
        data.Adopt(std::move(built));
        tiles = data.tileCount();
    }
    std::remove(file.c_str());
    state.counters["tiles"] = tiles;
}

BENCHMARK(BM_CrowdUpdate)->Arg(5)->Arg(50)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrowdUpdateFocus)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetourCrowdReference)->Arg(5)->Arg(50)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrowdChasePlayer)->Arg(5)->Arg(50)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrowdChasePlayerFocus)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NavMeshBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshLoadPrebaked)->Unit(benchmark::kMillisecond);

// Prints each frame cost as a share of the 90 Hz budget after the table.
class BudgetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.benchmark_name().rfind("BM_NavMesh", 0) == 0) continue;
            const double us = r.GetAdjustedRealTime();  // in the run's unit: microseconds
            lines_.push_back(r.benchmark_name() + ": " + std::to_string(us) + " us per frame = " +
                             std::to_string(100.0 * us / kBudgetUs) + " % of the 11.1 ms frame");
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const std::string& l : lines_) std::printf("%s\n", l.c_str());
    }

private:
    std::vector<std::string> lines_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    BudgetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
