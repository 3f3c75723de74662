// shamble: loads a bundled scene and runs it headless, printing the log, or
// in a window with --window.
//
// Built twice: `shamble` (SHAMBLE_WINDOW 0) carries none of the display stack
// (SDL2, OpenGL and the forty-odd shared libraries under them, which cost a
// headless launch more than the game's own start) and hands a --window run
// to `shamble-window` beside it, the same program with the window.
#include "devtools/AllTypes.h"
#include "app/Frontend.h"
#include "app/Options.h"
#include "app/PlayRounds.h"
#if SHAMBLE_WINDOW
#include "app/WindowFrontend.h"
#endif
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/data/Assets.h"
#include "engine/data/Reflection.h"
#include "engine/nav/NavMesh.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/SavedSettings.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioOutput.h"
#include "engine/xr/InputSystem.h"
#include "engine/xr/ScriptedInputBackend.h"
#include "game/PlayTally.h"
#include "framework/Scoring.h"
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// The log goes to stdout: information as plain lines, the rest with its level.
class StdoutSink : public engine::LogSink {
public:
    explicit StdoutSink(engine::LogLevel min) : min_(min) {}
    void Write(engine::LogLevel level, std::string_view message) override {
        if (level < min_) return;
        if (level == engine::LogLevel::Info)
            std::fprintf(stdout, "%.*s\n", static_cast<int>(message.size()), message.data());
        else
            std::fprintf(stdout, "[%s] %.*s\n", engine::ToString(level), static_cast<int>(message.size()), message.data());
    }

private:
    engine::LogLevel min_;
};

// `play` starts the game's own road in its first scene, driven by an input
// script: the bundled one starts a new game unless --input names another.
constexpr const char* kPlayScene = "MainMenu";
constexpr const char* kPlayScript = "input/NewGame.json";
constexpr long long kDefaultFrames = 60;
using shamble_app::kPlayAfterOutcomeSeconds;
using shamble_app::kPlayMaxSeconds;

const char* Outcome(const engine::Scene* active) { return shamble_app::PlayOutcome(active, kPlayScene); }

// --startup-report: the moments of the launch, on the steady clock (which is
// CLOCK_MONOTONIC, so a launcher can set its own spawn time against them).
struct Startup {
    using Clock = std::chrono::steady_clock;
    Clock::time_point main, types, engine, scene, frame;
    static double Ms(Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    }
    void Report() const {
        const long long at = std::chrono::duration_cast<std::chrono::nanoseconds>(frame.time_since_epoch()).count();
        std::fflush(stdout);
        std::fprintf(stderr,
                     "startup: first frame done %.2f ms after main (types %.2f, engine %.2f, first scene %.2f, "
                     "first frame %.2f ms); steady clock %lld ns\n",
                     Ms(main, frame), Ms(main, types), Ms(types, engine), Ms(engine, scene), Ms(scene, frame), at);
    }
};
Startup startup;

int ListTypes(const std::string& only) {
    engine::Engine engine;  // some field defaults need a running engine
    engine::Json out = engine::Json::array();
    for (const engine::TypeInfo* t : engine::TypeRegistry::All()) {
        if (!only.empty() && t->name != only) continue;
        engine::Json j;
        j["name"] = t->name;
        j["kind"] = t->kind == engine::TypeKind::Component ? "component" : "record";
        engine::Json defaults = t->DefaultValues();
        j["fields"] = engine::Json::array();
        t->ForEachField(static_cast<const void*>(nullptr), [&](const engine::FieldInfo& f, const void*) {
            engine::Json fj{{"name", f.name}, {"type", f.typeName()}};
            if (defaults.contains(f.name)) fj["default"] = defaults[f.name];
            j["fields"].push_back(std::move(fj));
        });
        j["methods"] = engine::Json::array();
        for (auto& m : t->methods) j["methods"].push_back(m.argType().empty() ? m.name : m.name + "(" + m.argType() + ")");
        out.push_back(std::move(j));
    }
    if (!only.empty() && out.empty()) {
        std::fprintf(stderr, "shamble: no registered type \"%s\"\n", only.c_str());
        return 1;
    }
    std::puts(out.dump(2).c_str());
    return 0;
}

std::unique_ptr<shamble_app::Frontend> OpenWindow(const shamble_app::Options& o, bool scripted, std::string& error) {
#if SHAMBLE_WINDOW
    return shamble_app::WindowFrontend::Open(o, scripted, error);
#else
    (void)o;
    (void)scripted;
    error = "this program has no window; shamble-window has";
    return nullptr;
#endif
}

#if !SHAMBLE_WINDOW
// The window program lives beside this one; it is started in this process's
// place, with the same arguments, so that callers see one program.
int RunInWindowProgram(char** argv) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path sibling = (ec ? std::filesystem::path(argv[0]).parent_path() : self.parent_path()) / "shamble-window";
    std::fflush(stdout);
    const std::string path = sibling.string();
    argv[0] = const_cast<char*>(path.c_str());
    execv(path.c_str(), argv);
    std::fprintf(stderr, "shamble: cannot draw in a window: cannot start \"%s\": %s\n", path.c_str(), std::strerror(errno));
    return 1;
}
#endif

int Run(const shamble_app::Options& o) {
    if (!o.assets.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(o.assets, ec)) {
            std::fprintf(stderr, "shamble: the assets folder \"%s\" does not exist\n", o.assets.c_str());
            return 2;
        }
        engine::Assets::SetRoot(o.assets);
    }
    if (!o.inputFile.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(o.inputFile, ec)) {
            std::fprintf(stderr, "shamble: the input script \"%s\" does not exist\n", o.inputFile.c_str());
            return 2;
        }
    }
    const bool play = o.command == shamble_app::Options::Command::Play;
    const std::string scene = play ? kPlayScene : o.scene;
    const auto FramesOf = [&](double seconds) { return static_cast<long long>(std::ceil(seconds / o.frameDt - 1e-9)); };
    // A window without --frames or --seconds stays until it is closed.
    const bool untilClosed = o.window && !o.frames && !o.seconds;
    const bool untilDecided = play && !o.frames && !o.seconds && !o.window;
    long long frames = untilDecided ? FramesOf(kPlayMaxSeconds) : kDefaultFrames;
    if (untilClosed) frames = std::numeric_limits<long long>::max();
    if (o.frames) frames = *o.frames;
    if (o.seconds) frames = FramesOf(*o.seconds);

    engine::Log::SetStderrLevel(engine::LogLevel::None);
    StdoutSink sink(o.logLevel);
    engine::Log::AddSink(&sink);
    int rc = 0;
    {
        engine::Random::InitState(o.seed);
        engine::Engine engine;
        // Saves queued by the scene being left reach the disk before the next
        // one starts (a bounded wait: a failing disk costs one attempt).
        engine::SceneManager::AddActiveSceneChanged([](engine::Scene*, engine::Scene*) { engine::SavedSettings::Flush(); });
        // Counts the run from the game's own events, for the summary.
        std::unique_ptr<PlayTally> tally;
        if (play) tally = std::make_unique<PlayTally>();
        // `play` has a script unless a person plays it in a window; `run`
        // only when given one.
        const std::string script = o.inputFile.empty() ? engine::Assets::PathOf(kPlayScript) : o.inputFile;
        engine::ScriptedInputBackend* scripted = nullptr;
        if ((play && !o.window) || !o.inputFile.empty()) {
            auto backend = engine::ScriptedInputBackend::LoadFile(script);
            if (!backend) {
                std::fflush(stdout);
                std::fprintf(stderr, "shamble: cannot read the input script \"%s\" (see the log above)\n", script.c_str());
                rc = 1;
            } else {
                scripted = engine::InputSystem::Get().AddBackend(std::move(backend));
            }
        }
        if (play) {
            if (o.soundLog)
                if (auto* out = engine::Audio::System().nullOutput())
                    out->SetLineSink([](const std::string& line) { std::fprintf(stdout, "sound: %s\n", line.c_str()); });
        }
        // After the script's backend, so that the person's input comes last.
        std::unique_ptr<shamble_app::Frontend> front;
        if (rc == 0 && o.window) {
            std::string error;
            front = OpenWindow(o, scripted != nullptr, error);
            if (!front) {
                std::fflush(stdout);
                std::fprintf(stderr, "shamble: cannot draw in a window: %s\n", error.c_str());
                rc = 1;
            }
        }
        long long ran = 0;
        startup.engine = Startup::Clock::now();
        if (rc != 0) {
        } else if (!engine::SceneManager::LoadScene(scene)) {
            std::fflush(stdout);
            std::fprintf(stderr, "shamble: cannot load the scene \"%s\" (see the log above)\n", scene.c_str());
            rc = 1;
        } else if (play && o.looping()) {
            rc = shamble_app::PlayRounds(engine, o, script, kPlayScene, scripted, *tally, ran);
        } else {
            startup.scene = Startup::Clock::now();
            long long decidedAt = -1;
            for (; ran < frames && !engine.quitRequested(); ++ran) {
                if (front && !front->BeforeTick(engine)) break;
                engine.Tick(o.frameDt);
                if (front) front->AfterTick(engine);
                if (ran == 0 && o.startupReport) {
                    startup.frame = Startup::Clock::now();
                    startup.Report();
                }
                if (!untilDecided) continue;
                if (decidedAt < 0) {
                    const std::string_view outcome = Outcome(engine::SceneManager::GetActiveScene());
                    if (outcome == "won" || outcome == "lost") decidedAt = ran;
                } else if (ran - decidedAt >= FramesOf(kPlayAfterOutcomeSeconds)) {
                    ++ran;
                    break;
                }
            }
        }
        if (front && rc == 0) {
            std::string error;
            if (!front->Finish(error)) {
                std::fflush(stdout);
                std::fprintf(stderr, "shamble: cannot write the screenshot: %s\n", error.c_str());
                rc = 1;
            }
        }
        if (play && rc == 0 && !o.looping()) {
            engine::Scene* active = engine::SceneManager::GetActiveScene();
            std::fflush(stdout);
            std::printf("summary: level %s, outcome %s, kills %d, headshots %d, %s, score %d, frames %lld, simulated seconds %.1f\n",
                        active ? active->name().c_str() : "-", Outcome(active), Scoring::kills, Scoring::headshots,
                        tally->Fields().c_str(), Scoring::score(), ran, static_cast<double>(engine::Time::time()));
        }
    }
    // The last saves are committed (a bounded wait) while the log still prints.
    engine::SavedSettings::Close();
    engine::Log::RemoveSink(&sink);
    std::fflush(stdout);
    return rc;
}

// The level's navigation mesh, built (or taken from a current prebaked file)
// and written next to its scene file, where the game looks for it first.
int BakeNavMesh(const shamble_app::Options& o) {
    if (!o.assets.empty()) engine::Assets::SetRoot(o.assets);
    engine::Log::SetStderrLevel(engine::LogLevel::None);
    StdoutSink sink(o.logLevel);
    engine::Log::AddSink(&sink);
    int rc = 1;
    {
        engine::Engine engine;
        std::string why;
        const std::string scenePath = engine::SceneManager::ScenePath(o.scene, why);
        const std::string file = engine::NavMesh::PrebakedPath(scenePath);
        // The level's surfaces may wake a few frames in (once the scenes it
        // loads beside itself are there); each asks for the build.
        const float dt = o.frameDt;
        if (engine::SceneManager::LoadScene(o.scene)) {
            for (int f = 0; f < 600 && !engine::NavMesh::isBuilt(); ++f) engine.Tick(dt);
            if (!engine::NavMesh::isBuilt()) {
                std::fprintf(stderr, "shamble: the scene \"%s\" built no navigation mesh in 600 frames\n", o.scene.c_str());
            } else if (engine::NavMesh::Save(engine::Assets::PathOf(file))) {
                std::printf("wrote %s\n", file.c_str());
                rc = 0;
            }
        }
    }
    engine::Log::RemoveSink(&sink);
    std::fflush(stdout);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    startup.main = Startup::Clock::now();
    std::vector<std::string> args(argv + 1, argv + argc);
    shamble_app::Options o;
    std::string error;
    if (!shamble_app::ParseOptions(args, o, error)) {
        std::fprintf(stderr, "shamble: %s\n%s", error.c_str(), shamble_app::Usage());
        return 2;
    }
#if !SHAMBLE_WINDOW
    if (o.window) return RunInWindowProgram(argv);
#endif
    RegisterAllTypes(engine::TypeRegistry::Instance());
    startup.types = Startup::Clock::now();
    if (o.command == shamble_app::Options::Command::Types) return ListTypes(o.scene);
    if (o.command == shamble_app::Options::Command::BakeNavMesh) return BakeNavMesh(o);
    if (o.command == shamble_app::Options::Command::Help) {
        std::fputs(shamble_app::Usage(), stdout);
        return 0;
    }
    return Run(o);
}
