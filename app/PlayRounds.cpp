/*
 * Drives the engine frame by frame through repeated rounds and reports on each one. A round has
 * two stages: in the first, PlayOutcome is asked after every tick until it says won or lost; in
 * the second, the loop waits for the menu scene to become active, then prints the round's line and
 * installs a fresh input script. Time is game time, worked out from the frame count, so the limits
 * do not depend on how fast the machine runs. Memory is sampled alongside, and every way out of
 * the loop leads to the closing summary.
 */
#include "app/PlayRounds.h"

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/UI.h"
#include "engine/ui/UIScreens.h"
#include "engine/xr/InputSystem.h"
#include "engine/xr/ScriptedInputBackend.h"
#include "framework/Scoring.h"
#include "game/GameManager.h"
#include "game/PlayTally.h"
#include <cmath>
#include <cstdio>
#include <string_view>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace shamble_app {
namespace {

// The win popup's way back to the menu, as the player takes it.
constexpr const char* kWinMenuButton = "MenuButton";
// A round that is decided but not back in the menu by then is stuck.
constexpr double kBackToMenuMaxSeconds = 30.0;

double MiB(long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

// The order of the tests decides the answer: a loss wins over a visible win popup, and both are
// looked at before the scene. No active scene counts as the menu. The results are string literals,
// so callers can keep the pointer.
const char* PlayOutcome(const engine::Scene* active, const char* menuScene) {
    if (GameManager::Instance()->gameLose) return "lost";
    if (engine::UIScreens::IsVisible("Game Win", "PopupOverlay")) return "won";
    if (!active || active->name() == menuScene) return "menu";
    return "playing";
}

long long ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    // The first two numbers in statm are the total and the resident size, counted in pages. With
    // 4096-byte pages, 2560 resident pages come to 10 MiB.
    long long size = 0, resident = 0;
    const int read = std::fscanf(f, "%lld %lld", &size, &resident);
    std::fclose(f);
    if (read != 2) return 0;
    return resident * static_cast<long long>(sysconf(_SC_PAGESIZE));
}

long long HeapInUseBytes() {
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    // uordblks covers the blocks in use inside the arenas and hblkhd the large blocks that malloc
    // got through mmap. Without the second, big allocations would be missing from the figure.
    return static_cast<long long>(m.uordblks + m.hblkhd);
#else
    return 0;
#endif
}

int PlayRounds(engine::Engine& engine, const Options& o, const std::string& script, const char* menuScene,
               engine::ScriptedInputBackend* first, const PlayTally& tally, long long& frames) {
    const double dt = o.frameDt;
    // Multiplying the frame count by dt, instead of adding dt every frame, keeps rounding errors
    // from piling up over a long run.
    const auto SecondsOf = [dt](long long n) { return static_cast<double>(n) * dt; };
    engine::InputSystem& input = engine::InputSystem::Get();
    engine::ScriptedInputBackend* backend = first;

    enum class Stage { Playing, Decided };
    Stage stage = Stage::Playing;
    long long round = 1, won = 0, lost = 0;
    long long roundStart = 0, decidedAt = 0;
    std::string level, outcome;
    bool clickedMenu = false;
    long long rssFirst = 0, rssLast = 0, rssMax = 0;
    double nextSample = 0;
    const auto Sample = [&](double at) {
        const long long rss = ResidentBytes();
        if (rss > rssMax) rssMax = rss;
        std::fflush(stdout);
        std::printf("rss: game seconds %.1f, %.1f MiB, heap in use %.2f MiB\n", at, MiB(rss), MiB(HeapInUseBytes()));
        return rss;
    };
    int rc = 0;
    long long rssStart = 0;
    for (frames = 0; !engine.quitRequested();) {
        engine.Tick(o.frameDt);
        // `frames` is the caller's variable and is raised right after the tick, so it is correct
        // whichever way the loop ends.
        const long long ran = ++frames;
        // The curve starts with the menu's first frame, then one sample
        // every rssEvery game seconds.
        if (ran == 1) {
            rssStart = Sample(0.0);
            nextSample = o.rssEvery;
        } else if (SecondsOf(ran) >= nextSample - 1e-9) {
            Sample(SecondsOf(ran));
            // Picks the next whole multiple of rssEvery, so a late sample does not shift the later
            // ones. With rssEvery 0.6 and frames of 0.25 s, the sample due at 0.6 is taken at
            // 0.75, and floor(1.25) + 1 = 2 sets the next at 1.2. The 1e-9 stops a time that
            // rounds to just under a multiple from choosing that same multiple again.
            nextSample = (std::floor(SecondsOf(ran) / o.rssEvery + 1e-9) + 1) * o.rssEvery;
        }
        engine::Scene* active = engine::SceneManager::GetActiveScene();
        if (stage == Stage::Playing) {
            const std::string_view now = PlayOutcome(active, menuScene);
            if (now == "won" || now == "lost") {
                stage = Stage::Decided;
                decidedAt = ran;
                outcome = now;
                // Kept now, because the active scene will be the menu by the time the round's line
                // is printed.
                level = active ? active->name() : "-";
                clickedMenu = false;
            } else if (SecondsOf(ran - roundStart) >= kPlayMaxSeconds) {
                std::fflush(stdout);
                std::printf("round %lld: level %s, outcome %s, frames %lld, game seconds %.1f\n", round,
                            active ? active->name().c_str() : "-", now.data(), ran - roundStart,
                            SecondsOf(ran - roundStart));
                // stdout is buffered, so it is flushed before anything goes to stderr; otherwise
                // the two could appear out of order when they share a terminal or a log.
                std::fflush(stdout);
                std::fprintf(stderr, "shamble: round %lld was not decided within %.0f s\n", round, kPlayMaxSeconds);
                rc = 1;
                break;
            }
            // An undecided round, and the frame that decides one, stop here; the way back to the
            // menu is looked at from the next frame on.
            continue;
        }
        // Decided: a won round goes back through the win popup's menu button
        // once the popup has been up a while; a lost one goes back by itself.
        if (active && active->name() == menuScene) {
            const long long rss = ResidentBytes();
            if (rss > rssMax) rssMax = rss;
            // The first and the last round are both measured back in the menu, so the summary
            // compares like with like.
            if (round == 1) rssFirst = rss;
            rssLast = rss;
            (outcome == "won" ? won : lost) += 1;
            std::fflush(stdout);
            std::printf("round %lld: level %s, outcome %s, kills %d, headshots %d, %s, score %d, frames %lld, game seconds %.1f, rss %.1f MiB, heap in use %.2f MiB\n",
                        round, level.c_str(), outcome.c_str(), Scoring::kills, Scoring::headshots,
                        tally.Fields().c_str(), Scoring::score(), ran - roundStart, SecondsOf(ran - roundStart),
                        MiB(rss), MiB(HeapInUseBytes()));
            // The limits are tested only between rounds, so a soak time that runs out in mid-round
            // still lets that round finish. With both given, whichever is reached first ends the
            // run.
            if ((o.loop && round >= *o.loop) || (o.soak && SecondsOf(ran) >= *o.soak)) {
                break;
            }
            // A new round from the menu: the script from its start, and the
            // controller as it was when the game began.
            input.RemoveBackend(backend);
            // Clears what the old script left in the shared input state, so a button it still held
            // does not carry over into the new round.
            input.state() = engine::InputState{};
            auto next = engine::ScriptedInputBackend::LoadFile(script);
            if (!next) {
                std::fflush(stdout);
                std::fprintf(stderr, "shamble: cannot read the input script \"%s\" again (see the log above)\n",
                             script.c_str());
                rc = 1;
                break;
            }
            // The pointer has to follow the new backend, as it is what the next round's end
            // removes.
            backend = input.AddBackend(std::move(next));
            ++round;
            roundStart = ran;
            stage = Stage::Playing;
            continue;
        }
        // clickedMenu limits this to one click per round, because the menu scene may take more
        // frames to become active. At 0.02 s a frame the click comes about 100 frames after the
        // win.
        if (outcome == "won" && !clickedMenu && SecondsOf(ran - decidedAt) >= kPlayAfterOutcomeSeconds) {
            clickedMenu = true;
            if (!engine::UI::Click(kWinMenuButton)) {
                std::fflush(stdout);
                std::fprintf(stderr, "shamble: round %lld: the win popup's \"%s\" took no click\n", round,
                             kWinMenuButton);
                rc = 1;
                break;
            }
        }
        // Counted from the decision for wins and losses alike, so a won round has about 28 s left
        // after its click.
        if (SecondsOf(ran - decidedAt) >= kBackToMenuMaxSeconds) {
            std::fflush(stdout);
            std::fprintf(stderr, "shamble: round %lld: not back in the menu %.0f s after it was %s\n", round,
                         kBackToMenuMaxSeconds, outcome.c_str());
            rc = 1;
            break;
        }
    }
    // A quit makes the run fail even if it comes on the frame that met the limit. When rc is
    // already 1, the earlier message stands alone.
    if (rc == 0 && engine.quitRequested()) {
        std::fflush(stdout);
        std::fprintf(stderr, "shamble: the game quit in round %lld\n", round);
        rc = 1;
    }
    std::fflush(stdout);
    // The number of rounds is won + lost, not `round`, which also counts a round that was cut
    // short.
    std::printf("summary: rounds %lld, won %lld, lost %lld, frames %lld, game seconds %.1f, rss start %.1f MiB, "
                "first round %.1f MiB, last round %.1f MiB, max %.1f MiB\n",
                won + lost, won, lost, frames, SecondsOf(frames), MiB(rssStart), MiB(rssFirst), MiB(rssLast),
                MiB(rssMax));
    return rc;
}

}  // namespace shamble_app
