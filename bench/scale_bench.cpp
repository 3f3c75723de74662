// The scale scene (assets/scenes/Scale.json: a 60 x 60 m floor with a
// navigation mesh and pillars, one spawner, one group, the director's
// spawn-and-activate) with the spawner's walker row repeated N times, so that
// one spawn order makes N walkers in one frame, and the zombie pool preloading
// N of them (the `preload` argument 0 keeps the scene's one; 1 makes them all
// when the level wakes, as the scene's pool does; 2 spreads them over frames). Played at the
// headset's 90 frames a second, loaded directly (no menu), the player left
// alone and kept alive, so that every zombie ends up chasing or hitting him.
//
// Reports, against the 11.1 ms frame budget:
//   - load_ms: the scene load call; start_max_ms: the slowest frame after it
//     up to the spawn order (the level wakes and the pool preloads there);
//   - spawn_frame_ms: the frame that makes the N zombies (spawn_cpu_ms: the
//     main thread's processor time in it, which leaves out waits for a
//     processor on a busy machine; spawn_faults: the page faults it took,
//     fresh memory touched for the first time); spawn_max_ms: the
//     slowest frame from the spawn order to the last zombie's chase order;
//   - mean_ms, p99_ms, max_ms: over the 1,800 frames after the last zombie got
//     its chase order;
//   - allocs/zombie: heap allocations of the spawn frame per zombie made;
//     allocs/frame: of the 1,800 steady frames (operator new, Bullet's and
//     Detour's allocators all counted);
//   - zombies, errors: zombies made, error lines in the log (a full crowd says
//     so there); peak_MiB: the process's high-water resident size.
//
// The N rows are written into a copy of the scene in a temporary asset
// folder whose other entries link to the bundled ones.
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/data/Assets.h"
#include "engine/data/Registration.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/SavedSettings.h"
#include "devtools/AllTypes.h"
#include "framework/Health.h"
#include "game/ZombieGroup.h"
#include <recastnavigation/DetourAlloc.h>
#include <LinearMath/btAlignedAllocator.h>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
// valgrind's client macros; without its header the callgrind phases are off.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define SCALE_BENCH_TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define SCALE_BENCH_TOGGLE_COLLECT() ((void)0)
#endif

#include "CountingAllocator.h"

namespace {

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 90.0f;
constexpr double kBudgetMs = 1000.0 / 90.0;
constexpr int kSteadyFrames = 1800;
// preload:2 spreads the pool's preload over the frames before the spawn
// order, this many a frame (the director's order comes a second after the
// level wakes, so 2,000 are made in time).
constexpr int kSpreadPreloadPerFrame = 32;

// Bullet and Detour allocate through their own hooks; counted with the rest.
// (Bullet's aligned blocks come from the physics module's allocator, which
// takes them from operator new, counted there; the plain hook serves Bullet
// only where that allocator is not installed.)
void* CountedBulletAlloc(size_t size) {
    ++shamble_bench::allocations;
    return std::malloc(size);
}
void CountedBulletFree(void* p) { std::free(p); }
void* CountedDetourAlloc(size_t size, dtAllocHint) {
    ++shamble_bench::allocations;
    return std::malloc(size);
}
void CountedDetourFree(void* p) { std::free(p); }

struct Watch : engine::LogSink {
    bool hordeOrdered = false;
    int errors = 0;
    std::string firstError;
    bool echo = std::getenv("SCALE_BENCH_LOG") != nullptr;
    void Write(engine::LogLevel level, std::string_view message) override {
        if (echo) std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
        if (level >= engine::LogLevel::Error) {
            if (errors == 0) firstError = std::string(message);
            ++errors;
        }
        if (message == "Scale: the horde comes") hordeOrdered = true;
    }
};

// A copy of the asset folder with Scale.json holding N walker rows.
struct ScaleAssets {
    fs::path dir;
    std::string bundled;
    bool ok = false;
    ScaleAssets(int zombies, int preloadAll) {
        bundled = engine::Assets::Root();
        std::string tmpl = (fs::temp_directory_path() / "shamble-scale-bench-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        fs::path root = fs::absolute(bundled);
        for (const auto& e : fs::directory_iterator(root))
            if (e.path().filename() != "scenes") fs::create_directory_symlink(e.path(), dir / e.path().filename());
        fs::create_directory(dir / "scenes");
        for (const auto& e : fs::directory_iterator(root / "scenes"))
            if (e.path().filename() != "Scale.json") fs::create_symlink(e.path(), dir / "scenes" / e.path().filename());
        auto doc = engine::Assets::ReadJson("scenes/Scale.json");
        if (!doc) return;
        if (!Scale(*doc, zombies, preloadAll)) return;
        std::ofstream(dir / "scenes" / "Scale.json") << doc->dump(1);
        engine::Assets::SetRoot(dir.string());
        ok = true;
    }
    ~ScaleAssets() {
        engine::Assets::SetRoot(bundled);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Repeats the spawner's first row N times; the floor's crowd holds N; the
    // pool preloads N walkers.
    static bool Scale(engine::Json& node, int zombies, int preloadAll) {
        bool found = false;
        if (node.is_object()) {
            if (node.contains("type") && node["type"] == "Spawner" && node.contains("fields")) {
                engine::Json& rows = node["fields"]["zombieTypes"];
                engine::Json row = rows.at(0);
                rows = engine::Json::array();
                for (int i = 0; i < zombies; ++i) rows.push_back(row);
                found = true;
            }
            // The crowd is sized to the level's need: a bigger one costs per slot.
            if (node.contains("type") && node["type"] == "NavMeshSurface" && node.contains("fields"))
                node["fields"]["crowdCapacity"] = std::max(zombies, 64);
            if (preloadAll && node.contains("type") && node["type"] == "Pool" && node.contains("fields")) {
                for (engine::Json& t : node["fields"]["templates"]) t["preload"] = zombies;
                if (preloadAll == 2) node["fields"]["preloadPerFrame"] = kSpreadPreloadPerFrame;
            }
            for (auto& [key, value] : node.items()) found |= Scale(value, zombies, preloadAll);
        } else if (node.is_array()) {
            for (engine::Json& value : node) found |= Scale(value, zombies, preloadAll);
        }
        return found;
    }
};

struct FreshSettings {
    fs::path dir;
    FreshSettings() {
        std::string tmpl = (fs::temp_directory_path() / "shamble-scale-settings-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        engine::SavedSettings::UseDirectory(dir);
    }
    ~FreshSettings() {
        engine::SavedSettings::Close();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

double PeakMiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Profiling one phase: with SCALE_BENCH_PERF_FIFO naming the control fifo of
// `perf record --control fifo:FIFO -D -1` and SCALE_BENCH_PERF_PHASE "start"
// (the frames up to the spawn order; each one over budget is printed), "spawn"
// or "steady", the recorder runs only through that phase's frames. Under
// `valgrind --tool=callgrind --collect-atstart=no`, SCALE_BENCH_CALLGRIND=spawn
// collects the spawn frame alone and ends the run after it, "next" the frame
// after it, "start" the frames up to the spawn order (the pool's preload
// among them) and ends the run there (instruction counts repeat from run to
// run where the wall clock does not).
struct PerfPhase {
    std::FILE* fifo = nullptr;
    std::string phase;
    bool callgrind = false;
    PerfPhase() {
        const char* path = std::getenv("SCALE_BENCH_PERF_FIFO");
        const char* which = std::getenv("SCALE_BENCH_PERF_PHASE");
        if (path && which) {
            fifo = std::fopen(path, "w");
            phase = which;
        }
        if (const char* cg = std::getenv("SCALE_BENCH_CALLGRIND");
            cg && (std::string_view(cg) == "spawn" || std::string_view(cg) == "next" || std::string_view(cg) == "start")) {
            callgrind = true;
            phase = cg;
        }
    }
    ~PerfPhase() {
        if (fifo) std::fclose(fifo);
    }
    void Set(std::string_view name, bool on) {
        if (name != phase) return;
        if (callgrind && on != collecting) {
            SCALE_BENCH_TOGGLE_COLLECT();
            collecting = on;
        }
        if (!fifo) return;
        std::fputs(on ? "enable\n" : "disable\n", fifo);
        std::fflush(fifo);
    }
    bool collecting = false;
};

// The main thread's own processor time: apart from the wall clock it leaves
// out the time the thread stood waiting for a processor on a busy machine.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// Page faults the main thread took so far (a first touch of fresh memory
// shows up in the frame's time as kernel work).
long ThreadFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_ScaleChase(benchmark::State& state) {
    const int zombies = static_cast<int>(state.range(0));
    const int preloadAll = static_cast<int>(state.range(1));
    engine::Log::SetStderrLevel(engine::LogLevel::None);
    // A spawn that has not finished its chase orders by then has gone wrong.
    const int maxSpawnFrames = static_cast<int>(30.0f / kFrame) + zombies * 20;
    std::vector<double> steady, steadyCpu;
    steady.reserve(kSteadyFrames);
    steadyCpu.reserve(kSteadyFrames);
    long spawnFaults = 0;
    double loadMs = 0, startMaxMs = 0, spawnFrameMs = 0, spawnFrameCpuMs = 0, spawnMaxMs = 0;
    std::size_t spawnAllocs = 0, steadyAllocs = 0, made = 0;
    int errors = 0;
    std::string firstError;

    PerfPhase perf;
    for (auto _ : state) {
        ScaleAssets assets(zombies, preloadAll);
        if (!assets.ok) {
            state.SkipWithError("cannot read assets/scenes/Scale.json or it has no Spawner");
            break;
        }
        FreshSettings settings;
        Watch watch;
        engine::Log::AddSink(&watch);
        engine::Random::InitState(1);
        {
            engine::Engine engine;
            auto t0 = std::chrono::steady_clock::now();
            if (!engine::SceneManager::LoadScene("Scale")) {
                state.SkipWithError("cannot load the scene Scale");
                engine::Log::RemoveSink(&watch);
                break;
            }
            loadMs = Ms(std::chrono::steady_clock::now() - t0);
            // Up to the spawn order; the shared scene loads and the pool preloads in these frames.
            perf.Set("start", true);
            std::string startSteps;
            if (perf.phase == "start")
                engine.SetStepTimer([&startSteps](const char* step, int order, double ms) {
                    if (ms > 1) startSteps += " " + std::string(step) + ":" + std::to_string(order) + " " + std::to_string(ms);
                });
            for (int f = 0; f < 600 && !watch.hordeOrdered; ++f) {
                startSteps.clear();
                t0 = std::chrono::steady_clock::now();
                engine.Tick(kFrame);
                const double ms = Ms(std::chrono::steady_clock::now() - t0);
                if (perf.phase == "start" && ms > kBudgetMs)
                    std::fprintf(stderr, "start frame %d: %.2f ms:%s\n", f, ms, startSteps.c_str());
                startMaxMs = std::max(startMaxMs, ms);
            }
            engine.SetStepTimer(nullptr);
            perf.Set("start", false);
            if (perf.callgrind && perf.phase == "start") {
                state.SkipWithError("stopped at the spawn order (SCALE_BENCH_CALLGRIND=start)");
                engine::Log::RemoveSink(&watch);
                break;
            }
            for (Health* h : engine.FindAll<Health>(true))
                if (h->gameObject().name() == "Player") {
                    h->max = 1 << 30;
                    h->SetValue(1 << 30);
                }
            ZombieGroup* group = engine.FindFirst<ZombieGroup>(true);
            if (!watch.hordeOrdered || !group) {
                state.SkipWithError("the director gave no spawn order");
                engine::Log::RemoveSink(&watch);
                break;
            }
            // From the spawn order to the last chase order.
            bool chased = false;
            bool nextDone = false;  // the frame after the spawn frame has run
            // SCALE_BENCH_STEPS=1 prints the spawn frame's steps, and those
            // of the slowest steady frames against the median ones (below).
            const bool timeSteps = std::getenv("SCALE_BENCH_STEPS") != nullptr;
            std::string spawnSteps;
            for (int f = 0; f < maxSpawnFrames && !chased; ++f) {
                const std::size_t before = group->zombieInstances().size();
                if (timeSteps && before == 0) {
                    spawnSteps.clear();
                    engine.SetStepTimer([&spawnSteps](const char* step, int order, double ms) {
                        if (ms > 0.1) spawnSteps += " " + std::string(step) + ":" + std::to_string(order) + " " + std::to_string(ms).substr(0, 5);
                    });
                }
                const std::size_t allocsBefore = shamble_bench::allocations;
                perf.Set("spawn", before == 0);
                perf.Set("next", spawnFrameMs > 0 && !nextDone);
                t0 = std::chrono::steady_clock::now();
                const double c0 = ThreadCpuMs();
                const long f0 = ThreadFaults();
                engine.Tick(kFrame);
                const double cpuMs = ThreadCpuMs() - c0;
                const long faults = ThreadFaults() - f0;
                perf.Set("spawn", false);
                if (spawnFrameMs > 0 && !nextDone) {
                    perf.Set("next", false);
                    nextDone = true;
                    if (perf.callgrind && perf.phase == "next") break;
                }
                const double ms = Ms(std::chrono::steady_clock::now() - t0);
                spawnMaxMs = std::max(spawnMaxMs, ms);
                if (timeSteps) engine.SetStepTimer(nullptr);
                if (group->zombieInstances().size() > before) {
                    if (timeSteps) std::fprintf(stderr, "spawn frame %.2f ms:%s\n", ms, spawnSteps.c_str());
                    spawnFrameMs = std::max(spawnFrameMs, ms);
                    spawnFrameCpuMs = std::max(spawnFrameCpuMs, cpuMs);
                    spawnFaults = faults;
                    spawnAllocs = shamble_bench::allocations - allocsBefore;
                    if (perf.callgrind && perf.phase == "spawn") break;
                }
                chased = !group->zombieInstances().empty() &&
                         group->currentTask() == ZombieGroup::INSTRUCTION::NONE && group->pendingOrders() == 0;
            }
            made = group->zombieInstances().size();
            if (perf.callgrind) {
                state.SkipWithError("stopped after the spawn frame (SCALE_BENCH_CALLGRIND)");
                engine::Log::RemoveSink(&watch);
                break;
            }
            if (!chased) {
                state.SkipWithError("the chase orders did not all go out");
                engine::Log::RemoveSink(&watch);
                break;
            }
            // SCALE_BENCH_STEPS=1: the steps of the slowest 1 % of steady
            // frames against those of the median ones.
            std::vector<std::vector<std::pair<std::string, double>>> stepTimes;
            std::vector<std::pair<std::string, double>> current;
            if (timeSteps) {
                stepTimes.reserve(kSteadyFrames);
                engine.SetStepTimer([&current](const char* step, int order, double ms) {
                    current.emplace_back(std::string(step) + ":" + std::to_string(order), ms);
                });
            }
            const std::size_t allocsBefore = shamble_bench::allocations;
            perf.Set("steady", true);
            for (int f = 0; f < kSteadyFrames; ++f) {
                t0 = std::chrono::steady_clock::now();
                const double c0 = ThreadCpuMs();
                engine.Tick(kFrame);
                steady.push_back(Ms(std::chrono::steady_clock::now() - t0));
                steadyCpu.push_back(ThreadCpuMs() - c0);
                if (timeSteps) stepTimes.push_back(std::exchange(current, {}));
            }
            if (timeSteps) {
                engine.SetStepTimer(nullptr);
                std::vector<std::size_t> order(steady.size());
                for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
                std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return steady[a] < steady[b]; });
                auto average = [&](std::size_t from, std::size_t to) {
                    std::vector<std::pair<std::string, double>> sum;
                    for (std::size_t k = from; k < to; ++k)
                        for (const auto& step : stepTimes[order[k]]) {
                            auto it = std::find_if(sum.begin(), sum.end(), [&](const auto& e) { return e.first == step.first; });
                            if (it == sum.end()) sum.emplace_back(step.first, step.second);
                            else it->second += step.second;
                        }
                    for (auto& e : sum) e.second /= static_cast<double>(to - from);
                    return sum;
                };
                const std::size_t n = order.size();
                auto slow = average(n - n / 100, n);
                auto median = average(n / 2 - n / 100, n / 2 + n / 100);
                std::fprintf(stderr, "step                     median-frames  slowest-1%%\n");
                for (const auto& [name, ms] : slow) {
                    double med = 0;
                    for (const auto& e : median) if (e.first == name) med = e.second;
                    if (ms > 0.05 || med > 0.05) std::fprintf(stderr, "%-26s %8.3f %10.3f\n", name.c_str(), med, ms);
                }
            }
            perf.Set("steady", false);
            steadyAllocs = shamble_bench::allocations - allocsBefore;
        }
        errors = watch.errors;
        firstError = watch.firstError;
        engine::Log::RemoveSink(&watch);
    }
    // SCALE_BENCH_FRAMES=FILE writes the steady frames' times, one a line.
    if (const char* path = std::getenv("SCALE_BENCH_FRAMES"))
        if (std::FILE* out = std::fopen(path, "w")) {
            for (std::size_t i = 0; i < steady.size(); ++i) std::fprintf(out, "%.4f %.4f\n", steady[i], steadyCpu[i]);
            std::fclose(out);
        }
    if (!firstError.empty()) std::fprintf(stderr, "scale_bench N=%d: first error: %s\n", zombies, firstError.c_str());

    double sum = 0;
    for (double ms : steady) sum += ms;
    state.counters["budget_ms"] = kBudgetMs;
    state.counters["zombies"] = static_cast<double>(made);
    state.counters["load_ms"] = loadMs;
    state.counters["start_max_ms"] = startMaxMs;
    state.counters["spawn_frame_ms"] = spawnFrameMs;
    state.counters["spawn_cpu_ms"] = spawnFrameCpuMs;
    state.counters["spawn_faults"] = static_cast<double>(spawnFaults);
    state.counters["spawn_max_ms"] = spawnMaxMs;
    state.counters["mean_ms"] = steady.empty() ? 0 : sum / static_cast<double>(steady.size());
    state.counters["p99_ms"] = Percentile(steady, 0.99);
    state.counters["cpu_p99_ms"] = Percentile(steadyCpu, 0.99);
    state.counters["max_ms"] = steady.empty() ? 0 : *std::max_element(steady.begin(), steady.end());
    state.counters["allocs/zombie"] = made ? static_cast<double>(spawnAllocs) / static_cast<double>(made) : 0;
    state.counters["allocs/frame"] = static_cast<double>(steadyAllocs) / kSteadyFrames;
    state.counters["errors"] = errors;
    state.counters["peak_MiB"] = PeakMiB();
}

// One playthrough each: N = 1000 takes minutes on the old code.
// The copy's floor asks for a crowd of N (its NavMeshSurface's
// crowdCapacity), so at N = 2000 every walker chases.
BENCHMARK(BM_ScaleChase)
    ->ArgNames({"N", "preload"})
    ->Args({100, 1})
    ->Args({500, 1})
    ->Args({1000, 1})
    ->Args({2000, 1})
    ->Args({100, 2})
    ->Args({500, 2})
    ->Args({1000, 2})
    ->Args({2000, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    btAlignedAllocSetCustom(CountedBulletAlloc, CountedBulletFree);
    dtAllocSetCustom(CountedDetourAlloc, CountedDetourFree);
    auto& types = engine::TypeRegistry::Instance();
    RegisterAllTypes(types);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
