// Particle simulation cost per frame: impact-style systems (fixed buffers,
// one reused emit record) stepped by the engine, against a naive store that
// grows and erases a vector per system. Reports nanoseconds and heap
// allocations per frame (counted by replacing the global allocator), then the
// ratio of the two and the share of the 11.1 ms frame of a 90 Hz headset.
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "CountingAllocator.h"

namespace {

// Steps particle systems at 90 frames a second and sets their cost beside hand-written vectors
// under the same load. RunEngine builds a Scene and drives it through Frame, while BM_NaiveVectors
// repeats the emission, the particle cap and the motion without an engine; both run 200 untimed
// frames first. Results travel as named counters to RatioReporter, which groups them by system
// count and benchmark name, so a renamed benchmark or counter must be changed there too.
constexpr float kFrame = 1.0f / 90.0f;
// At 8 particles an impact this is 160 new particles a frame, whatever the number of systems.
constexpr int kImpactsPerFrame = 20;  // a shotgun blast's worth of hits every frame

// One engine per run, with `systems` impact systems over a floor.
struct Scene {
    std::unique_ptr<engine::Engine> engine;
    // Borrowed pointers to components that live in the engine above; they are of no use once it is
    // destroyed.
    std::vector<engine::ParticleSystem*> systems;
    explicit Scene(int count, bool collide) {
        // Seeding here gives each new scene the same random sequence, even when the library
        // repeats a benchmark.
        engine::Random::InitState(7);
        engine = std::make_unique<engine::Engine>();
        auto* floor = engine::GameObject::Create("Floor");
        // The box is 1 high, so a centre at -0.5 puts its top at y = 0, one unit below the
        // impacts. Its width of 100 reaches far past their range of -5 to 5.
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<engine::BoxCollider>()->SetSize({100, 1, 100});
        for (int i = 0; i < count; ++i) {
            auto* ps = engine::GameObject::Create("Impact")->AddComponent<engine::ParticleSystem>();
            ps->main.playOnAwake = false;
            ps->main.simulationSpace = engine::ParticleSimulationSpace::World;
            // The cap decides the load for few systems: with 6, each is offered about 27 particles
            // a frame that live 0.75 s on average, far more than 200. With 60 the average demand
            // is about 180 each. The naive version uses the same limit.
            ps->main.maxParticles = 200;
            ps->main.startLifetime = engine::MinMaxValue(0.5f, 1.0f);
            ps->main.startSpeed = engine::MinMaxValue(1, 3);
            ps->main.gravityModifier = 1;
            ps->shape.shapeType = engine::ParticleShapeType::Cone;
            // One switch turns on both the collision tests and their messages, so the colliding
            // figures include the cost of both.
            ps->collision.enabled = collide;
            ps->collision.sendCollisionMessages = collide;
            systems.push_back(ps);
        }
    }
};

// The caller keeps next across frames, so the round robin carries on where it stopped: with 6
// systems the first frame ends at 20 and the second starts at system 20 % 6 = 2. The scene needs
// at least one system, or the remainder divides by zero.
void Frame(Scene& s, engine::EmitParams& params, int& next) {
    for (int i = 0; i < kImpactsPerFrame; ++i) {
        engine::ParticleSystem* ps = s.systems[static_cast<std::size_t>(next++) % s.systems.size()];
        // Braces fix the order of the two random draws, x before z; the order of plain constructor
        // arguments would be left to the compiler.
        params.position = engine::Vec3{engine::Random::Range(-5.0f, 5.0f), 1.0f, engine::Random::Range(-5.0f, 5.0f)};
        ps->Emit(params, 8);
    }
    s.engine->Tick(kFrame);
}

void RunEngine(benchmark::State& state, bool collide) {
    Scene scene(static_cast<int>(state.range(0)), collide);
    engine::EmitParams params;
    // Set once and kept for every emit, since Frame rewrites only the position.
    params.applyShapeToPosition = true;
    int next = 0;
    // 200 frames are about 2.2 s, over twice the longest particle life of 1 s.
    for (int i = 0; i < 200; ++i) Frame(scene, params, next);  // reach the steady state
    const std::size_t before = shamble_bench::allocations;
    std::size_t frames = 0;
    for (auto _ : state) {
        Frame(scene, params, next);
        ++frames;
    }
    // Holds seconds per frame despite its name; RatioReporter multiplies by 1e9 for its own table.
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate |
                                                                                         benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] =
        static_cast<double>(shamble_bench::allocations - before) / static_cast<double>(frames ? frames : 1);
    // A single sample after the last frame, taken outside the timed loop, not an average over the
    // run.
    int live = 0;
    for (auto* ps : scene.systems) live += ps->particleCount();
    state.counters["live_particles"] = live;
}

void BM_ParticleSystems(benchmark::State& state) { RunEngine(state, false); }
void BM_ParticleSystemsColliding(benchmark::State& state) { RunEngine(state, true); }

// The reference: the same motion in per-system vectors that grow on emit and
// erase dead particles from the middle.
void BM_NaiveVectors(benchmark::State& state) {
    struct P {
        engine::Vec3 pos, vel;
        float life;
    };
    engine::Random::InitState(7);
    std::vector<std::vector<P>> systems(static_cast<std::size_t>(state.range(0)));
    int next = 0;
    // Emits first and steps afterwards, the same order as Frame.
    auto frame = [&] {
        for (int i = 0; i < kImpactsPerFrame; ++i) {
            auto& v = systems[static_cast<std::size_t>(next++) % systems.size()];
            const engine::Vec3 at{engine::Random::Range(-5.0f, 5.0f), 1.0f, engine::Random::Range(-5.0f, 5.0f)};
            // The cap is checked for each particle, so a burst can be cut short: a vector holding
            // 196 takes four of the eight.
            for (int k = 0; k < 8; ++k)
                if (v.size() < 200)
                    v.push_back({at + engine::Random::insideUnitSphere(),
                                 engine::Random::onUnitSphere() * engine::Random::Range(1.0f, 3.0f),
                                 engine::Random::Range(0.5f, 1.0f)});
        }
        for (auto& v : systems) {
            for (auto& p : v) {
                p.life -= kFrame;
                // Velocity changes before position, so a particle moves with this frame's speed.
                // There is no floor here, which makes this the counterpart of the run without
                // collisions.
                p.vel.y -= 9.81f * kFrame;
                p.pos += p.vel * kFrame;
            }
            // Erasing shifts the next particle into slot i, so i moves on only when nothing was
            // erased; otherwise the second of two dead neighbours would be skipped. Each erase
            // also moves the whole tail, which is part of the cost being compared.
            for (std::size_t i = 0; i < v.size();)
                if (v[i].life <= 0)
                    v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
                else
                    ++i;
            if (v.empty()) v.shrink_to_fit();  // drops its storage, as a per-effect list would
        }
    };
    for (int i = 0; i < 200; ++i) frame();
    const std::size_t before = shamble_bench::allocations;
    std::size_t frames = 0;
    for (auto _ : state) {
        frame();
        // Makes the particle data count as used, so the compiler cannot drop the work.
        benchmark::DoNotOptimize(systems.data());
        ++frames;
    }
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate |
                                                                                         benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] =
        static_cast<double>(shamble_bench::allocations - before) / static_cast<double>(frames ? frames : 1);
}

// All three benchmarks take the same arguments, because each row of the ratio table joins them on
// that number.
BENCHMARK(BM_ParticleSystems)->Arg(6)->Arg(60);
BENCHMARK(BM_ParticleSystemsColliding)->Arg(6)->Arg(60);
BENCHMARK(BM_NaiveVectors)->Arg(6)->Arg(60);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Skips summary rows such as mean and median. With repetitions, each later run
            // overwrites the entry of the one before.
            if (r.run_type != Run::RT_Iteration) continue;
            const std::string name = r.benchmark_name();
            const auto slash = name.find('/');
            const auto ns = r.counters.find("ns_per_frame");
            const auto al = r.counters.find("allocs_per_frame");
            if (slash == std::string::npos || ns == r.counters.end()) continue;
            // For "BM_NaiveVectors/60" the row is 60 and the column "BM_NaiveVectors". stoi stops
            // at the first character that is not a digit, so a further suffix after the number
            // does no harm.
            Entry& e = table_[std::stoi(name.substr(slash + 1))][name.substr(0, slash)];
            e.ns = ns->second.value * 1e9;
            e.allocs = al == r.counters.end() ? 0 : al->second.value;
            if (auto lp = r.counters.find("live_particles"); lp != r.counters.end()) e.live = lp->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nsystems  live particles  engine us/frame  colliding us/frame  naive us/frame  engine/naive  "
                    "engine allocs/frame  colliding allocs/frame  naive allocs/frame  colliding %% of 11.1 ms\n");
        for (auto& [n, row] : table_) {
            // Looking up a benchmark that was filtered out adds an entry of zeros, so its columns
            // print 0 and the ratio below needs its guard against a zero divisor. References into
            // a std::map stay valid while the later look-ups insert.
            const Entry& e = row["BM_ParticleSystems"];
            const Entry& c = row["BM_ParticleSystemsColliding"];
            const Entry& v = row["BM_NaiveVectors"];
            // Times go from nanoseconds to microseconds, and 11111 is the 90 Hz frame in
            // microseconds: a colliding run of 250,000 ns prints 250.0 and a share of 2.25.
            std::printf("%7d  %14.0f  %15.1f  %18.1f  %14.1f  %12.2f  %19.3f  %22.3f  %18.3f  %22.2f\n", n, e.live, e.ns / 1e3,
                        c.ns / 1e3, v.ns / 1e3, v.ns > 0 ? e.ns / v.ns : 0.0, e.allocs, c.allocs, v.allocs,
                        c.ns / 1e3 / 11111.0 * 100.0);
        }
    }

private:
    struct Entry {
        double ns = 0;
        double allocs = 0;
        double live = 0;
    };
    // Ordered by system count, so the row for 6 prints before the row for 60.
    std::map<int, std::map<std::string, Entry>> table_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
