#pragma once
// `shamble play` round after round (--loop N, --soak S): after each won or
// lost round the game goes back to its menu the way a player gets there (the
// win popup's menu button, or the loss's own return), and the input script
// starts a new game again. It prints a line per round, the process's memory
// every --rss-every game seconds, and a closing summary.
#include "app/Options.h"
#include <string>

namespace engine {
class Engine;
class Scene;
class ScriptedInputBackend;
}  // namespace engine
class PlayTally;

namespace shamble_app {

// Without --frames or --seconds, `play` runs until the level is won or lost,
// then a little longer so that the popup is up, and never past the bound (a
// loop: per round).
inline constexpr double kPlayAfterOutcomeSeconds = 2.0;
inline constexpr double kPlayMaxSeconds = 300.0;

// What the run came to, as a player would say it: "lost", "won", "menu" or
// "playing". `menuScene` is the scene `play` starts in.
const char* PlayOutcome(const engine::Scene* active, const char* menuScene);

// The process's resident memory in bytes (/proc/self/statm), 0 when unknown.
long long ResidentBytes();
// The bytes the heap has handed out and not had back (glibc), 0 when unknown:
// unlike the resident size it does not hide a leak behind freed pages kept.
long long HeapInUseBytes();

// Plays rounds from the menu the engine has loaded, with `first` the script
// already installed for the first round. `frames` counts the frames run.
// Returns 0 when every round was decided and taken back to the menu, else 1
// (the reason is on stderr).
int PlayRounds(engine::Engine& engine, const Options& o, const std::string& script, const char* menuScene,
               engine::ScriptedInputBackend* first, const PlayTally& tally, long long& frames);

}  // namespace shamble_app
