/*
 * Drives coroutine routines frame by frame with Tick and checks when they run and what ends them.
 * Routines started with StartRoutine belong to a component and stop when its object is
 * deactivated, while those given to Scheduler::Run have a segment and an optional owner. Most
 * tests append text with the frame number to a shared trace, so one comparison proves both order
 * and timing. The frame count is 0 until the first Tick.
 */
#include "EngineFixture.h"

#include "engine/core/Time.h"
#include "engine/routines/Routine.h"
#include <string>
#include <vector>

using namespace engine;

namespace {

// StartRoutine needs a component to run on, and this one adds no behaviour of its own.
class Host : public Component {};

class RoutineTest : public shamble_test::EngineTest {
protected:
    std::vector<std::string> trace;

    // The id is taken by value so that it is kept in the coroutine's own frame. A reference to the
    // caller's temporary string would dangle after the first wait.
    Routine Steps(std::string id, int n) {
        for (int i = 0; i < n; ++i) {
            trace.push_back(id + std::to_string(i) + "@" + std::to_string(Time::frameCount()));
            co_await NextFrame();
        }
        trace.push_back(id + "end@" + std::to_string(Time::frameCount()));
    }
    // The flag is a reference kept across the wait, so the caller's variable must outlive the
    // routine.
    Routine WaitScaled(float s, bool& flag) {
        co_await WaitForSeconds(s);
        flag = true;
    }
    Routine WaitReal(float s, bool& flag) {
        co_await WaitForSecondsRealtime(s);
        flag = true;
    }
};

TEST_F(RoutineTest, FirstStepRunsAtOnceThenOncePerFrame) {
    Host* h = Make("h")->AddComponent<Host>();
    StartRoutine(h, Steps("a", 2));
    // The first step has run before any Tick, inside StartRoutine.
    EXPECT_EQ(trace, (std::vector<std::string>{"a0@0"}));
    Tick(3);
    // Two frames are enough to finish, and the third Tick adds nothing.
    EXPECT_EQ(trace, (std::vector<std::string>{"a0@0", "a1@1", "aend@2"}));
}

TEST_F(RoutineTest, AwaitedRoutineRunsToItsEndInsideTheCaller) {
    Host* h = Make("h")->AddComponent<Host>();
    // The lambda is held in a local variable because its captures live in the lambda object and
    // not in the coroutine frame. Starting a temporary lambda would leave them dangling at the
    // first resume.
    auto outer = [&]() -> Routine {
        trace.push_back("outer");
        co_await Steps("in", 1);
        trace.push_back("after@" + std::to_string(Time::frameCount()));
    };
    StartRoutine(h, outer());
    Tick(2);
    // The caller goes on in the frame in which the inner routine ends, frame 1, without losing a
    // frame to the hand-over.
    EXPECT_EQ(trace, (std::vector<std::string>{"outer", "in0@0", "inend@1", "after@1"}));
}

TEST_F(RoutineTest, ScaledWaitsStandStillAtTimeScaleZeroWhileRealOnesRun) {
    struct Case {
        const char* name;
        bool realtime;
        bool scheduler;
        Segment segment;
        bool expectDone;
    };
    const Case cases[] = {
        {"engine scaled", false, false, Segment::Update, false},
        {"engine realtime", true, false, Segment::Update, true},
        {"scheduler update", false, true, Segment::Update, false},
        {"scheduler realtime segment", false, true, Segment::RealtimeUpdate, true},
        {"scheduler explicit realtime", true, true, Segment::Update, true},
    };
    Host* h = Make("h")->AddComponent<Host>();
    Time::SetTimeScale(0);
    std::vector<bool> flags(std::size(cases), false);
    std::vector<char> storage(std::size(cases));
    // A plain array is needed because the routines keep a bool&, which cannot bind to an element
    // of std::vector<bool>.
    bool done[std::size(cases)] = {};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto& c = cases[i];
        Routine r = c.realtime ? WaitReal(0.5f, done[i]) : WaitScaled(0.5f, done[i]);
        if (c.scheduler)
            Scheduler::Run(std::move(r), c.segment);
        else
            StartRoutine(h, std::move(r));
    }
    // Sixty frames of 1/60 make one second of real time, twice the wait, so anything unfinished
    // has stood still.
    Tick(60, 1.0f / 60);
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(done[i], cases[i].expectDone) << cases[i].name;
    Time::SetTimeScale(1);
    // With the scale back at 1, forty frames give about 0.67 seconds, enough for the held waits to
    // complete their 0.5.
    Tick(40, 1.0f / 60);
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(done[i]) << cases[i].name;
}

TEST_F(RoutineTest, EngineRoutineStopsWhenObjectDeactivatedOrDestroyed) {
    GameObject* a = Make("a");
    GameObject* b = Make("b");
    StartRoutine(a->AddComponent<Host>(), Steps("a", 10));
    StartRoutine(b->AddComponent<Host>(), Steps("b", 10));
    Tick();
    a->SetActive(false);
    a->SetActive(true);  // coming back does not revive it
    Engine::Destroy(b);  // takes effect at the end of the next frame
    Tick(3);
    // Routine a stops at once and so has no step in frame 2, while b still gets b2@2 because its
    // destruction waits for the end of that frame.
    EXPECT_EQ(trace, (std::vector<std::string>{"a0@0", "b0@0", "a1@1", "b1@1", "b2@2"}));
    // Disabling the component alone does not stop it.
    Host* c = Make("c")->AddComponent<Host>();
    StartRoutine(c, Steps("c", 2));
    c->SetEnabled(false);
    Tick(3);
    // Four frames have passed when c starts, so its steps fall in frames 4 and 5 and its end in
    // frame 6.
    EXPECT_EQ(trace.back(), "cend@6");
}

TEST_F(RoutineTest, StartingOnInactiveObjectIsRefused) {
    GameObject* g = Make("g");
    Host* h = g->AddComponent<Host>();
    g->SetActive(false);
    EXPECT_FALSE(StartRoutine(h, Steps("x", 1)));
    // Calling Steps only creates the routine; its body has not begun, so a refused start leaves no
    // trace.
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

TEST_F(RoutineTest, KillByHandleAndByOwner) {
    GameObject* owner = Make("owner");
    RoutineHandle h1 = Scheduler::Run(Steps("s1_", 5), Segment::Update, owner);
    RoutineHandle h2 = Scheduler::Run(Steps("s2_", 5), Segment::Update, owner);
    RoutineHandle h3 = Scheduler::Run(Steps("s3_", 5), Segment::Update, nullptr);
    Tick();
    EXPECT_TRUE(h1.IsRunning());
    Scheduler::Kill(h3);
    EXPECT_FALSE(h3.IsRunning());
    // h3 has no owner and is already stopped, so the two counted are h1 and h2.
    EXPECT_EQ(Scheduler::KillAll(owner), 2);
    EXPECT_FALSE(h1.IsRunning());
    EXPECT_FALSE(h2.IsRunning());
    std::size_t before = trace.size();
    Tick(2);
    EXPECT_EQ(trace.size(), before);
    // Scheduler routines survive their owner's deactivation, not its destruction.
    RoutineHandle h4 = Scheduler::Run(Steps("s4_", 5), Segment::Update, owner);
    owner->SetActive(false);
    Tick();
    EXPECT_TRUE(h4.IsRunning());
    Engine::Destroy(owner);
    // Deactivation left h4 running, but destroying the owner must end it once the frame that
    // carries out the destruction is over.
    Tick(2);
    EXPECT_FALSE(h4.IsRunning());
}

TEST_F(RoutineTest, RoutineThatStopsItselfEndsCleanly) {
    Host* h = Make("h")->AddComponent<Host>();
    auto self = [&]() -> Routine {
        trace.push_back("one");
        co_await NextFrame();
        // The routine is running its own code here, so it cannot be torn down on the spot. It
        // carries on to its next wait and is not resumed after that.
        StopAllRoutines(h);
        trace.push_back("still runs to the next wait");
        co_await NextFrame();
        trace.push_back("never");
    };
    StartRoutine(h, self());
    Tick(3);
    EXPECT_EQ(trace, (std::vector<std::string>{"one", "still runs to the next wait"}));
}

TEST_F(RoutineTest, EndOfFrameResumesInTheSameFrameAndLateSegmentRuns) {
    Host* h = Make("h")->AddComponent<Host>();
    auto eof = [&]() -> Routine {
        // Moves the routine into frame 1 first, so the end-of-frame wait is made from an ordinary
        // resume and not from inside StartRoutine.
        co_await NextFrame();
        co_await EndOfFrame();
        trace.push_back("eof@" + std::to_string(Time::frameCount()));
    };
    StartRoutine(h, eof());
    Scheduler::Run(Steps("late", 1), Segment::LateUpdate);
    Tick(2);
    // The late routine takes its first step at once in frame 0, whatever its segment. In frame 1
    // it ends before the end-of-frame routine resumes.
    EXPECT_EQ(trace, (std::vector<std::string>{"late0@0", "lateend@1", "eof@1"}));
}

TEST_F(RoutineTest, ExceptionInRoutineIsLoggedAndEndsIt) {
    Host* h = Make("h")->AddComponent<Host>();
    auto thrower = [&]() -> Routine {
        co_await NextFrame();
        throw std::runtime_error("bad step");
    };
    auto outer = [&]() -> Routine {
        // The exception leaves the inner routine through this await and ends the outer one as
        // well, so the line after it does not run.
        co_await thrower();
        trace.push_back("never");
    };
    RoutineHandle r = StartRoutine(h, outer());
    Tick(2);
    EXPECT_FALSE(r.IsRunning());
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "bad step"));
}

}  // namespace
