/*
 * Runs the engine in fixed 0.1 s frames and checks a tween from its delay through running and
 * completion to its release. Tests build a tween with chained setters, advance it with `Step`,
 * then read `value()` or what the callbacks recorded, so an expected linear value is the run time
 * past the delay divided by the duration. Tweens free themselves after completing unless auto-kill
 * is off, which is why several tests switch it off to read or restart a finished one. Global
 * operator new and delete are replaced for the whole program so that the last test can count heap
 * allocations while a flag is set.
 */
#include "EngineFixture.h"

#include "engine/tween/TweenService.h"
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

using namespace engine;

// GCC pairs the replaced operators with malloc/free wrongly in its analysis.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Counts heap allocations while `gCounting` is set, to check the per-frame path.
namespace {
// The replaced operators serve every thread, so the flag and the counter are atomic. Both are
// constant-initialized, so allocations made before main already find them valid.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace
void* operator new(std::size_t n) {
    if (gCounting) ++gAllocations;
    // malloc(0) may return null, which would be taken for a failure and throw; asking for at least
    // one byte keeps zero-size requests valid.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the malloc-based operator new has to go back through free. The sized form drops its
// size because free does not need it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr float kDt = 0.1f;

class TweenTest : public shamble_test::EngineTest {
protected:
    // Ten frames make one second, the duration most tweens here use.
    void Step(int frames = 1) { Tick(frames, kDt); }
};

// Logs every update value and counts completions. The callbacks hold a pointer to this object, so
// it must stay in place for as long as its tween can still run.
struct Recorder {
    std::vector<float> values;
    int completions = 0;
    Tween Make(float from, float to, float duration, Ease ease = Ease::Linear) {
        return Tween::Float(from, to, duration)
            .SetEase(ease)
            .OnUpdate([this](float v) { values.push_back(v); })
            .OnComplete([this] { ++completions; });
    }
};

TEST_F(TweenTest, DelayThenLinearRunToTheEnd) {
    Recorder r;
    Tween t = r.Make(0, 1, 1).SetDelay(0.3f);
    Step(3);  // 0.3 s: the delay is used up exactly
    EXPECT_TRUE(r.values.empty());
    EXPECT_FLOAT_EQ(t.value(), 0);
    Step(1);
    ASSERT_EQ(r.values.size(), 1u);
    EXPECT_NEAR(r.values.back(), 0.1f, 1e-4);
    // Nine more frames bring the run time to 1 s. The tight tolerance demands the end value
    // itself, not a sum of frame times that falls a little short.
    Step(9);
    EXPECT_NEAR(r.values.back(), 1.0f, 1e-6);
    EXPECT_EQ(r.completions, 1);
    Step(5);
    EXPECT_EQ(r.completions, 1);
    // Ten running frames gave ten updates: neither the three delay frames nor the five after
    // completion called OnUpdate.
    EXPECT_EQ(r.values.size(), 10u);
}

TEST_F(TweenTest, DelayLeftoverOfAFrameRunsTheTween) {
    Recorder r;
    r.Make(0, 1, 1).SetDelay(0.25f);
    Step(3);  // 0.3 s: 0.05 s past the delay
    // The frames ending at 0.1 s and 0.2 s lie inside the delay, so the third makes the first
    // update, and its value already includes the part of that frame past the delay.
    ASSERT_EQ(r.values.size(), 1u);
    EXPECT_NEAR(r.values[0], 0.05f, 1e-4);
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
    EXPECT_EQ(kDefaultEase, Ease::OutQuad);
    Tween t = Tween::Float(0, 1, 1);
    Step(5);
    EXPECT_NEAR(t.value(), 0.75f, 1e-4);  // 0.5 * (2 - 0.5)
    // Values from the curve formulas: OutQuad at 0.25 is 0.25 * (2 - 0.25) = 0.4375, InOutQuad at
    // 0.75 is 1 - 2 * 0.25^2 = 0.875, OutCubic at 0.5 is 1 - 0.5^3 = 0.875.
    struct Case {
        Ease ease;
        float at, expected;
    } cases[] = {{Ease::Linear, 0.25f, 0.25f}, {Ease::InQuad, 0.5f, 0.25f},      {Ease::OutQuad, 0.25f, 0.4375f},
                 {Ease::InOutQuad, 0.25f, 0.125f}, {Ease::InOutQuad, 0.75f, 0.875f}, {Ease::OutCubic, 0.5f, 0.875f}};
    for (auto& c : cases) EXPECT_NEAR(Evaluate(c.ease, c.at), c.expected, 1e-5) << static_cast<int>(c.ease);
    // Each curve has to meet 0 and 1 at its ends, or a tween would jump when it starts or
    // finishes.
    for (Ease e : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InCubic, Ease::OutCubic, Ease::InOutCubic}) {
        EXPECT_FLOAT_EQ(Evaluate(e, 0), 0);
        EXPECT_FLOAT_EQ(Evaluate(e, 1), 1);
    }
}

// A component that starts a tween from its Update: the tween counts from the next frame.
class Starter : public Component {
public:
    Tween tween;
    bool started = false;

protected:
    void Update() override {
        // Update runs each frame; without this flag a new tween would replace the handle every
        // time and the value would stay at 0.
        if (started) return;
        started = true;
        tween = Tween::Float(0, 1, 1).SetEase(Ease::Linear);
    }
};

TEST_F(TweenTest, TweenMadeDuringAFrameStartsCountingNextFrame) {
    auto* s = Make("starter")->AddComponent<Starter>();
    Step(1);
    EXPECT_FLOAT_EQ(s->tween.value(), 0);
    // Two frames after the one that made it give 0.2; had the creating frame counted, this would
    // read 0.3.
    Step(2);
    EXPECT_NEAR(s->tween.value(), 0.2f, 1e-4);
}

TEST_F(TweenTest, PausePlayRestartTable) {
    // Each case: ops applied at given frames, then the value and state after `frames` frames.
    enum Op { None, Pause, Play, Restart, RestartNoDelay };
    struct Case {
        const char* name;
        float delay;
        // Frames count from 1, and an op takes effect after its frame has run. For the pause in
        // the delay: frames 1-2 use 0.2 s of the 0.4 s delay, 3-5 stand still, 6-8 add 0.3 s,
        // which leaves 0.1 s of run time.
        std::vector<std::pair<int, Op>> ops;  // (after frame n, op)
        int frames;
        float value;
        bool complete;
    } cases[] = {
        {"runs", 0, {}, 5, 0.5f, false},
        {"paused mid-way holds", 0, {{3, Pause}}, 8, 0.3f, false},
        {"pause then play resumes", 0, {{3, Pause}, {6, Play}}, 8, 0.5f, false},
        {"pause during delay holds the delay", 0.4f, {{2, Pause}, {5, Play}}, 8, 0.1f, false},
        {"restart goes back with its delay", 0.2f, {{8, Restart}}, 11, 0.1f, false},
        {"restart without delay", 0.2f, {{8, RestartNoDelay}}, 11, 0.3f, false},
        {"restart of a completed kept tween", 0, {{12, Restart}}, 14, 0.2f, false},
        {"play on a completed tween does nothing", 0, {{12, Play}}, 14, 1.0f, true},
    };
    for (auto& c : cases) {
        // Auto-kill is off because two cases act at frame 12 on a tween that completed at frame
        // 10, and its handle must still be valid then.
        Tween t = Tween::Float(0, 1, 1).SetEase(Ease::Linear).SetDelay(c.delay).SetAutoKill(false);
        for (int f = 1; f <= c.frames; ++f) {
            Step();
            for (auto& [at, op] : c.ops)
                if (at == f) {
                    if (op == Pause) t.Pause();
                    if (op == Play) t.Play();
                    if (op == Restart) t.Restart();
                    if (op == RestartNoDelay) t.Restart(false);
                }
        }
        EXPECT_NEAR(t.value(), c.value, 1e-4) << c.name;
        EXPECT_EQ(t.IsComplete(), c.complete) << c.name;
        // A kept tween does not free itself, so each case removes its own before the next starts.
        t.Kill();
    }
}

TEST_F(TweenTest, CompleteAtOnceGivesEndValueThenCompletion) {
    struct Case {
        const char* name;
        int framesBefore;
        bool pause;
    } cases[] = {{"in its delay", 1, false}, {"mid-way", 4, false}, {"paused", 4, true}};
    for (auto& c : cases) {
        std::vector<std::string> trace;
        Tween t = Tween::Float(2, 5, 1)
                      .SetDelay(0.2f)
                      .OnUpdate([&](float v) { trace.push_back("u" + std::to_string(static_cast<int>(v))); })
                      .OnComplete([&] { trace.push_back("done"); })
                      .SetAutoKill(false);
        Step(c.framesBefore);
        if (c.pause) t.Pause();
        // Drops the updates of the ordinary frames, so the trace holds just what Complete causes.
        trace.clear();
        t.Complete();
        t.Complete();  // a second call changes nothing
        // The end value is reported before the completion callback, even from the delay or while
        // paused. The cast truncates, so a value short of 5 would show as "u4" or less.
        EXPECT_EQ(trace, (std::vector<std::string>{"u5", "done"})) << c.name;
        EXPECT_TRUE(t.IsComplete()) << c.name;
        Step(5);
        EXPECT_EQ(trace.size(), 2u) << c.name;
        t.Kill();
    }
}

TEST_F(TweenTest, KillStopsEverythingAndFreesTheHandle) {
    Recorder r;
    Tween t = r.Make(0, 1, 1);
    Step(2);
    t.Kill();
    EXPECT_FALSE(t.IsValid());
    Step(20);
    // The two updates come from the two frames before the kill.
    EXPECT_EQ(r.values.size(), 2u);
    EXPECT_EQ(r.completions, 0);
    // Calls on a dead handle are harmless.
    t.Pause();
    t.Restart();
    t.Complete();
    EXPECT_EQ(r.completions, 0);
    EXPECT_FLOAT_EQ(t.value(), 0);

    Recorder k;
    Tween u = k.Make(0, 1, 1);
    u.Kill(true);  // completes first
    EXPECT_EQ(k.completions, 1);
    EXPECT_FALSE(u.IsValid());
}

TEST_F(TweenTest, AutoKillAfterCompletionUnlessKept) {
    Tween gone = Tween::Float(0, 1, 0.2f);
    Tween kept = Tween::Float(0, 1, 0.2f).SetAutoKill(false);
    // The 0.2 s tweens finish on the second frame; the third leaves room for rounding.
    Step(3);
    EXPECT_FALSE(gone.IsValid());
    EXPECT_TRUE(kept.IsValid());
    EXPECT_TRUE(kept.IsComplete());
    // A new tween reuses the freed slot; the old handle does not come back to life.
    Tween next = Tween::Float(0, 1, 1);
    EXPECT_FALSE(gone.IsValid());
    EXPECT_TRUE(next.IsValid());
    EXPECT_FALSE(next == gone);
}

TEST_F(TweenTest, CallbacksMayKillOrRestartTheirOwnTween) {
    int updates = 0, completions = 0;
    Tween self;
    // The lambda captures the variable `self`, not its value, so it sees the handle assigned once
    // the chain returns. The first update comes later, in `Step`.
    self = Tween::Float(0, 1, 1).OnUpdate([&](float) {
        if (++updates == 2) self.Kill();
    });
    Step(5);
    EXPECT_EQ(updates, 2);
    EXPECT_FALSE(self.IsValid());

    // Restarting from its completion callback keeps an auto-kill tween alive.
    Tween loop;
    // The first two completions restart the tween and the third does not, so auto-kill then takes
    // it. Three runs need 0.6 s of the 2 s stepped below.
    loop = Tween::Float(0, 1, 0.2f).OnComplete([&] {
        if (++completions < 3) loop.Restart();
    });
    Step(20);
    EXPECT_EQ(completions, 3);
    EXPECT_FALSE(loop.IsValid());
}

TEST_F(TweenTest, ZeroDurationCompletesOnFirstUpdate) {
    Recorder r;
    r.Make(3, 7, 0);
    Step();
    // The one update carries the end value; the start value 3 is never reported, and completion
    // comes in the same frame.
    EXPECT_EQ(r.values, std::vector<float>{7});
    EXPECT_EQ(r.completions, 1);
}

TEST_F(TweenTest, ScaledTimeStandsStillAtTimeScaleZero) {
    Tween scaled = Tween::Float(0, 1, 1).SetEase(Ease::Linear);
    Tween real = Tween::Float(0, 1, 1).SetEase(Ease::Linear).SetUnscaledTime(true);
    Time::SetTimeScale(0);
    Step(4);
    EXPECT_FLOAT_EQ(scaled.value(), 0);
    EXPECT_NEAR(real.value(), 0.4f, 1e-4);
    Time::SetTimeScale(0.5f);
    // Two frames at half speed add 2 * 0.1 * 0.5 = 0.1 s of scaled time to the 0 held so far.
    Step(2);
    EXPECT_NEAR(scaled.value(), 0.1f, 1e-4);
}

TEST_F(TweenTest, OwnerDestroyedKillsTheTweenWithoutCallbacks) {
    auto* go = Make("owner");
    int calls = 0;
    Tween t = Tween::Float(0, 1, 1).SetOwner(go).OnUpdate([&](float) { ++calls; }).OnComplete([&] { ++calls; });
    Step(2);
    Engine::Destroy(go);
    Step(1);  // destroyed at the end of this frame (after the tween ran)
    // Counted after the frame of the destruction, because the tween may still update once in it.
    const int before = calls;
    Step(20);
    EXPECT_EQ(calls, before);
    EXPECT_FALSE(t.IsValid());

    // Completing at once after the owner died runs nothing either.
    auto* other = Make("other");
    Tween u = Tween::Float(0, 1, 1).SetOwner(other).OnComplete([&] { ++calls; });
    // No frame runs between the owner's death and Complete, so Complete itself has to notice that
    // the owner is gone.
    Engine::DestroyImmediate(other);
    u.Complete();
    EXPECT_EQ(calls, before);
    EXPECT_FALSE(u.IsValid());
}

// The flash-and-fade pattern: a kept flash whose completion restarts a kept,
// delayed fade; completing both at once leaves the fade's end state.
TEST_F(TweenTest, ChainedKeptTweensCompleteInOrder) {
    float alpha = 0.8f;
    bool shown = true;
    Tween fade = Tween::Float(0.3f, 0, 3).SetDelay(3).SetAutoKill(false)
                     .OnUpdate([&](float a) { alpha = a; })
                     .OnComplete([&] { shown = false; });
    // Holds the fade back until the flash's completion restarts it; otherwise both would write
    // `alpha`.
    fade.Pause();
    Tween flash = Tween::Float(0.8f, 0.3f, 0.5f).SetAutoKill(false)
                      .OnUpdate([&](float a) { alpha = a; })
                      .OnComplete([&] { fade.Restart(); });
    // Runs the flash's completion inside this call, which puts the fade back into its 3 s delay,
    // so `alpha` keeps the flash's end value.
    flash.Complete();
    EXPECT_FLOAT_EQ(alpha, 0.3f);
    EXPECT_TRUE(fade.InDelay());
    fade.Complete();
    EXPECT_FLOAT_EQ(alpha, 0.0f);
    EXPECT_FALSE(shown);

    // Run the whole sequence on the clock: 0.5 s flash, 3 s hold, 3 s fade.
    shown = true;
    alpha = 0.8f;
    flash.Restart();
    Step(5);
    EXPECT_NEAR(alpha, 0.3f, 1e-5);
    Step(34);  // 3.9 s: 0.4 s into the fade
    EXPECT_LT(alpha, 0.3f);
    EXPECT_TRUE(shown);
    // The fade ends at 0.5 + 3 + 3 = 6.5 s, so one spare frame absorbs rounding.
    Step(27);  // 6.6 s
    EXPECT_FLOAT_EQ(alpha, 0.0f);
    EXPECT_FALSE(shown);
}

TEST_F(TweenTest, RunningAndRestartingAllocateNothing) {
    std::vector<Tween> tweens;
    float sink = 0;
    for (int i = 0; i < 64; ++i)
        tweens.push_back(Tween::Float(0, 1, 0.5f).SetAutoKill(false).OnUpdate([&sink](float v) { sink += v; }));
    Step(2);  // warm: lists and hooks settled
    gAllocations = 0;
    gCounting = true;
    // Restarts fall on frames 0, 7, 14, 21 and 28. A run lasts five frames, so the first catches
    // running tweens and the later ones finished tweens; neither may allocate.
    for (int frame = 0; frame < 30; ++frame) {
        Step();
        if (frame % 7 == 0)
            for (auto& t : tweens) t.Restart();
    }
    // Switched off before the assertions, which may allocate themselves.
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_GT(sink, 0);
}

}  // namespace
