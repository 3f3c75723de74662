// The whole bundled level, played the way `shamble play` plays it: the main
// menu, New Game, then Level01 under the scripted player of
// assets/input/NewGame.json, at the headset's 90 frames a second, until the
// win popup shows. Each iteration is one playthrough from a fresh settings
// folder. Reports, against the 11.1 ms frame budget:
//   - simulated seconds per wall second over the whole playthrough;
//   - the mean frame time, its 99th percentile and the slowest frame (ms);
//   - the frames over budget, and the p99 and slowest frame of steady play;
//   - heap allocations per frame in steady play (from "the ride begins" to the
//     win; the scene loads before it are left out), and the share of those
//     frames that allocate at all.
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/data/Assets.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/SavedSettings.h"
#include "engine/ui/UIScreens.h"
#include "engine/xr/InputSystem.h"
#include "engine/xr/ScriptedInputBackend.h"
#include "devtools/AllTypes.h"
#include "framework/Scoring.h"
#include "engine/data/Registration.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

#include "CountingAllocator.h"

namespace {

constexpr float kFrame = 1.0f / 90.0f;
constexpr double kBudgetMs = 1000.0 / 90.0;
// A playthrough that has not won by then has gone wrong; it is reported, not waited for.
constexpr int kMaxFrames = static_cast<int>(240.0f / kFrame);

// Watches the level's own lines: the ride's start begins steady play; errors are counted.
struct LevelWatch : engine::LogSink {
    bool rideBegun = false;
    int errors = 0;
    // LEVEL_BENCH_LOG=1 shows the playthrough's log, to check what was measured.
    bool echo = std::getenv("LEVEL_BENCH_LOG") != nullptr;
    void Write(engine::LogLevel level, std::string_view message) override {
        if (echo) std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
        if (level >= engine::LogLevel::Error) {
            ++errors;
            std::fprintf(stderr, "level_bench: %.*s\n", static_cast<int>(message.size()), message.data());
        }
        if (message == "Level01: the ride begins") rideBegun = true;
    }
};

// A throw-away settings folder, so that every playthrough is a new game.
struct FreshSettings {
    std::filesystem::path dir;
    FreshSettings() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "shamble-level-bench-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        engine::SavedSettings::UseDirectory(dir);
    }
    ~FreshSettings() {
        engine::SavedSettings::Close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

void BM_PlayLevel01(benchmark::State& state) {
    engine::Log::SetStderrLevel(engine::LogLevel::None);
    const std::string script = engine::Assets::PathOf("input/NewGame.json");
    std::vector<double> frameMs, steadyMs;
    frameMs.reserve(static_cast<std::size_t>(kMaxFrames) * 2);
    steadyMs.reserve(static_cast<std::size_t>(kMaxFrames) * 2);
    double wallSeconds = 0, simulatedSeconds = 0;
    std::size_t steadyFrames = 0, steadyAllocs = 0, allocatingFrames = 0, maxFrameAllocs = 0;
    int wins = 0, errors = 0, kills = 0;

    for (auto _ : state) {
        FreshSettings settings;
        LevelWatch watch;
        engine::Log::AddSink(&watch);
        engine::Random::InitState(1);
        {
            engine::Engine engine;
            auto backend = engine::ScriptedInputBackend::LoadFile(script);
            if (!backend) {
                state.SkipWithError("cannot read assets/input/NewGame.json");
                engine::Log::RemoveSink(&watch);
                break;
            }
            engine::InputSystem::Get().AddBackend(std::move(backend));
            if (!engine::SceneManager::LoadScene("MainMenu")) {
                state.SkipWithError("cannot load the scene MainMenu");
                engine::Log::RemoveSink(&watch);
                break;
            }
            const float simStart = engine::Time::time();
            bool won = false;
            for (int f = 0; f < kMaxFrames && !won && !engine.quitRequested(); ++f) {
                const bool steady = watch.rideBegun;
                const std::size_t allocsBefore = shamble_bench::allocations;
                const auto t0 = std::chrono::steady_clock::now();
                engine.Tick(kFrame);
                const auto t1 = std::chrono::steady_clock::now();
                const std::size_t allocs = shamble_bench::allocations - allocsBefore;
                const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
                frameMs.push_back(ms);
                wallSeconds += ms / 1000.0;
                if (steady) {
                    steadyMs.push_back(ms);
                    ++steadyFrames;
                    steadyAllocs += allocs;
                    if (allocs) ++allocatingFrames;
                    maxFrameAllocs = std::max(maxFrameAllocs, allocs);
                }
                won = engine::UIScreens::IsVisible("Game Win", "PopupOverlay");
            }
            simulatedSeconds += engine::Time::time() - simStart;
            if (won) ++wins;
            kills += Scoring::kills;
        }
        errors += watch.errors;
        engine::Log::RemoveSink(&watch);
    }

    const double runs = static_cast<double>(state.iterations());
    double sum = 0, slowest = 0;
    for (double ms : frameMs) {
        sum += ms;
        slowest = std::max(slowest, ms);
    }
    const auto overBudget = std::count_if(frameMs.begin(), frameMs.end(), [](double ms) { return ms > kBudgetMs; });
    state.counters["budget_ms"] = kBudgetMs;
    state.counters["frames/run"] = static_cast<double>(frameMs.size()) / runs;
    state.counters["won/run"] = wins / runs;
    state.counters["errors"] = errors;
    state.counters["sim_s/wall_s"] = wallSeconds > 0 ? simulatedSeconds / wallSeconds : 0;
    state.counters["frame_mean_ms"] = frameMs.empty() ? 0 : sum / static_cast<double>(frameMs.size());
    state.counters["frame_p99_ms"] = Percentile(frameMs, 0.99);
    state.counters["frame_max_ms"] = slowest;
    state.counters["frames_over_budget"] = static_cast<double>(overBudget);
    // The same in steady play, without the scene loads behind the loading screen.
    state.counters["play_p99_ms"] = Percentile(steadyMs, 0.99);
    state.counters["play_max_ms"] = steadyMs.empty() ? 0 : *std::max_element(steadyMs.begin(), steadyMs.end());
    state.counters["kills/run"] = kills / runs;
    state.counters["allocs/frame"] = steadyFrames ? static_cast<double>(steadyAllocs) / static_cast<double>(steadyFrames) : 0;
    state.counters["allocating_frames_%"] =
        steadyFrames ? 100.0 * static_cast<double>(allocatingFrames) / static_cast<double>(steadyFrames) : 0;
    state.counters["max_allocs_in_a_frame"] = static_cast<double>(maxFrameAllocs);
}

// A playthrough takes about half a second of wall time; three give a steadier p99.
BENCHMARK(BM_PlayLevel01)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    auto& types = engine::TypeRegistry::Instance();
    RegisterAllTypes(types);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
