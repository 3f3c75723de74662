#pragma once
// Functions that run once per start of the application: the before-load group
// before the first scene's components are created, the after-load group after
// that scene has loaded and before the first frame. Register them at program
// start with a static StartupHook object; the scene manager runs them.
#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class StartupGroup { BeforeSceneLoad, AfterSceneLoad };

class StartupHooks {
public:
    struct Entry {
        StartupGroup group;
        std::string name;
        std::function<void()> fn;
    };
    static void Register(StartupGroup group, std::string name, std::function<void()> fn);
    static const std::vector<Entry>& All();
    // Runs the group once; later calls do nothing until ResetRan().
    static void Run(StartupGroup group);
    static bool HasRun(StartupGroup group);
    // Lets a new engine (a test, a new program run) run the hooks again.
    static void ResetRan();
};

// `static engine::StartupHook hook(StartupGroup::AfterSceneLoad, "FastTag.Preload", &FastTag::Preload);`
struct StartupHook {
    StartupHook(StartupGroup group, std::string name, std::function<void()> fn) {
        StartupHooks::Register(group, std::move(name), std::move(fn));
    }
};

}  // namespace engine
