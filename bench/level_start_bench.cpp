// The start of the bundled level, loaded the way the game loads it: the main
// menu, New Game, the loading screen, Level01. Each iteration is a fresh game
// (fresh settings folder, seed 1) run at 90 frames a second from the main
// menu until two seconds after the level is shown, from the load request on
// at the headset's pace (each frame waits out its 11.1 ms, as a display's
// refresh makes it). Reported against the
// 11.1 ms frame budget:
//   - the slowest frame from the load request (the first frame in which the
//     loading screen has stopped game time, or Level01 is loading) to two
//     seconds after the level is shown (the frame its scene is activated in);
//   - the slowest frame after the level is shown, and the activation frame;
//   - the frames over budget in that window.
// Three ways side by side, in the same run:
//   /0 the reference: the mesh built on the main thread, no prebaked file
//      (what the level did before the background build);
//   /1 built on the worker thread behind the loading screen, no prebaked file;
//   /2 as shipped: the prebaked scenes/Level01.navmesh, read on the worker;
//   /3 the prebaked file read on the main thread.
// Without the prebaked file the assets are a temporary copy that leaves it out.
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/data/Assets.h"
#include "engine/data/Registration.h"
#include "engine/nav/NavMesh.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/SavedSettings.h"
#include "engine/xr/InputSystem.h"
#include "engine/xr/ScriptedInputBackend.h"
#include "devtools/AllTypes.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr float kFrame = 1.0f / 90.0f;
constexpr double kBudgetMs = 1000.0 / 90.0;
constexpr int kAfterShown = 180;  // two seconds
constexpr int kMaxFrames = 90 * 30;

struct Watch : engine::LogSink {
    int errors = 0;
    bool loadedFromFile = false;
    bool echo = std::getenv("LEVEL_BENCH_LOG") != nullptr;
    void Write(engine::LogLevel level, std::string_view message) override {
        if (echo) std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
        if (level >= engine::LogLevel::Error) {
            ++errors;
            std::fprintf(stderr, "level_start_bench: %.*s\n", static_cast<int>(message.size()), message.data());
        }
        if (message.rfind("NavMesh: loaded ", 0) == 0) loadedFromFile = true;
    }
};

struct TempDir {
    fs::path dir;
    explicit TempDir(const char* name) {
        std::string tmpl = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        dir = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_Level01Start(benchmark::State& state) {
    const int way = static_cast<int>(state.range(0));
    engine::Log::SetStderrLevel(engine::LogLevel::None);
    const std::string bundled = engine::Assets::Root();
    // The assets without the prebaked meshes.
    TempDir copy("shamble-level-start-assets");
    const bool withFile = way >= 2, onWorker = way == 1 || way == 2;
    if (!withFile) {
        fs::copy(bundled, copy.dir, fs::copy_options::recursive);
        for (const auto& e : fs::recursive_directory_iterator(copy.dir))
            if (e.path().extension() == ".navmesh") fs::remove(e.path());
        engine::Assets::SetRoot(copy.dir.string());
    }
    const std::string script = engine::Assets::PathOf("input/NewGame.json");
    double worst = 0, worstAfter = 0, activation = 0;
    long long over = 0, fromFile = 0;
    int errors = 0, shownRuns = 0;
    for (auto _ : state) {
        TempDir settings("shamble-level-start-settings");
        engine::SavedSettings::UseDirectory(settings.dir);
        Watch watch;
        engine::Log::AddSink(&watch);
        engine::Random::InitState(1);
        {
            engine::Engine engine;
            if (!onWorker) {
                engine::NavMeshSettings s = engine::NavMesh::settings();
                s.buildInBackground = false;
                engine::NavMesh::SetSettings(s);
            }
            auto backend = engine::ScriptedInputBackend::LoadFile(script);
            if (!backend || !engine::SceneManager::LoadScene("MainMenu")) {
                state.SkipWithError("cannot start the main menu");
                engine::Log::RemoveSink(&watch);
                break;
            }
            engine::InputSystem::Get().AddBackend(std::move(backend));
            bool requested = false;
            int shownAt = -1;
            for (int f = 0; f < kMaxFrames; ++f) {
                const auto t0 = std::chrono::steady_clock::now();
                engine.Tick(kFrame);
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                // The loading screen stops game time as the load begins.
                requested = requested || engine::Time::timeScale() == 0 ||
                            engine::SceneManager::GetSceneByName("Level01").IsValid();
                if (shownAt < 0 && engine::SceneManager::GetSceneByName("Level01").isLoaded) {
                    shownAt = f;
                    activation = std::max(activation, ms);
                } else if (shownAt >= 0) {
                    worstAfter = std::max(worstAfter, ms);
                }
                if (requested) {
                    worst = std::max(worst, ms);
                    if (ms > kBudgetMs) ++over;
                    // From the request on, frames keep the headset's pace, so
                    // that the loading screen lasts as long as it does in play.
                    std::this_thread::sleep_until(t0 + std::chrono::microseconds(11111));
                }
                if (shownAt >= 0 && f - shownAt >= kAfterShown) break;
            }
            if (shownAt >= 0) ++shownRuns;
        }
        engine::SavedSettings::Close();
        errors += watch.errors;
        fromFile += watch.loadedFromFile;
        engine::Log::RemoveSink(&watch);
    }
    engine::Assets::SetRoot(bundled);
    const double runs = static_cast<double>(state.iterations());
    state.counters["budget_ms"] = kBudgetMs;
    state.counters["worst_frame_ms"] = worst;
    state.counters["worst_after_shown_ms"] = worstAfter;
    state.counters["activation_frame_ms"] = activation;
    state.counters["over_budget/run"] = static_cast<double>(over) / runs;
    state.counters["shown/run"] = shownRuns / runs;
    state.counters["prebaked/run"] = static_cast<double>(fromFile) / runs;
    state.counters["errors"] = errors;
}

// The worst of three fresh starts for each way (about 4 s of wall time each).
BENCHMARK(BM_Level01Start)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RegisterAllTypes(engine::TypeRegistry::Instance());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
