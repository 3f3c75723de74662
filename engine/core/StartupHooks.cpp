/*
 * Keeps the registered startup functions and runs each group in registration order, at most once
 * until the flags are reset. ResetRan clears only the flags, so the entries stay for the next run.
 */
#include "engine/core/StartupHooks.h"

#include "engine/core/Log.h"

namespace engine {
namespace {
struct HookState {
    std::vector<StartupHooks::Entry> entries;
    bool ran[2] = {false, false};
};
// Built on first use, so static hooks in other source files can register before main.
HookState& S() {
    static HookState s;
    return s;
}
}  // namespace

void StartupHooks::Register(StartupGroup group, std::string name, std::function<void()> fn) {
    S().entries.push_back({group, std::move(name), std::move(fn)});
}

const std::vector<StartupHooks::Entry>& StartupHooks::All() { return S().entries; }

void StartupHooks::Run(StartupGroup group) {
    int g = static_cast<int>(group);
    if (S().ran[g]) return;
    // Set before the loop, so a hook that calls Run for its own group returns at once.
    S().ran[g] = true;
    for (std::size_t i = 0; i < S().entries.size(); ++i) {
        auto& e = S().entries[i];
        if (e.group != group) continue;
        try {
            e.fn();
        } catch (const std::exception& ex) {
            Log::Exception(ex);
        }
    }
}

bool StartupHooks::HasRun(StartupGroup group) { return S().ran[static_cast<int>(group)]; }

void StartupHooks::ResetRan() { S().ran[0] = S().ran[1] = false; }

}  // namespace engine
