// The bundled level drawn in a window, as `shamble play --window` draws it:
// the main menu, New Game, then Level01 under the scripted player at 90
// frames a second of game time, flat out (no waiting for the display).
// Reports the window's frames per second on this machine's OpenGL (Mesa's
// software renderer under Xvfb in CI), and the CPU time drawing adds to a
// frame on the main thread (the scene and UI passes and the driver's share),
// against the headset's 11.1 ms budget. Skipped without a display.
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/data/Assets.h"
#include "engine/data/Registration.h"
#include "engine/gfx/SceneRenderer.h"
#include "engine/gfx/UiPass.h"
#include "engine/gfx/Window.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/SavedSettings.h"
#include "engine/ui/UIScreens.h"
#include "engine/xr/InputSystem.h"
#include "engine/xr/ScriptedInputBackend.h"
#include "devtools/AllTypes.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

constexpr float kFrame = 1.0f / 90.0f;
constexpr double kBudgetMs = 1000.0 / 90.0;
constexpr int kMaxFrames = static_cast<int>(240.0f / kFrame);

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(p * double(v.size() - 1) + 0.5);
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(k), v.end());
    return v[k];
}

void BM_WindowLevel01(benchmark::State& state) {
    engine::Log::SetStderrLevel(engine::LogLevel::None);
    std::string error;
    auto window = engine::Window::Open(engine::WindowOptions{}, error);
    if (!window) {
        state.SkipWithError(("no window: " + error).c_str());
        return;
    }
    engine::UiPass ui;
    if (!ui.Init(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    window->AddPass(&ui, 100);
    std::vector<double> frameMs, drawCpuMs;
    double wallS = 0;
    int frames = 0;
    for (auto _ : state) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "shamble-window-bench-XXXXXX").string();
        const std::filesystem::path dir = mkdtemp(tmpl.data());
        engine::SavedSettings::UseDirectory(dir);
        engine::Random::InitState(1);
        {
            engine::Engine engine;
            auto backend = engine::ScriptedInputBackend::LoadFile(engine::Assets::PathOf("input/NewGame.json"));
            if (!backend || !engine::SceneManager::LoadScene("MainMenu")) {
                state.SkipWithError("cannot start the bundled game");
                break;
            }
            engine::InputSystem::Get().AddBackend(std::move(backend));
            bool won = false;
            for (int f = 0; f < kMaxFrames && !won && !engine.quitRequested(); ++f) {
                const auto t0 = std::chrono::steady_clock::now();
                window->PumpEvents();
                engine.Tick(kFrame);
                const double c0 = ThreadCpuMs();
                window->DrawFrame(engine);
                const double c1 = ThreadCpuMs();
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                frameMs.push_back(ms);
                drawCpuMs.push_back(c1 - c0);
                wallS += ms / 1000;
                ++frames;
                won = engine::UIScreens::IsVisible("Game Win", "PopupOverlay");
            }
        }
        engine::SavedSettings::Close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    window->RemovePass(&ui);
    double cpuSum = 0;
    for (double c : drawCpuMs) cpuSum += c;
    state.counters["budget_ms"] = kBudgetMs;
    state.counters["frames"] = frames;
    state.counters["fps"] = wallS > 0 ? frames / wallS : 0;
    state.counters["frame_p99_ms"] = Percentile(frameMs, 0.99);
    state.counters["draw_cpu_mean_ms"] = drawCpuMs.empty() ? 0 : cpuSum / double(drawCpuMs.size());
    state.counters["draw_cpu_p99_ms"] = Percentile(drawCpuMs, 0.99);
    state.counters["scene_pass_cpu_ms"] = window->sceneRenderer().stats().cpuMs;
}

BENCHMARK(BM_WindowLevel01)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RegisterAllTypes(engine::TypeRegistry::Instance());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
