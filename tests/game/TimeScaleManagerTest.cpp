/*
 * Checks how the time scale manager turns the scales requested by named contexts into one global
 * scale. Requests are stored at once but take effect at the manager's next tick, which comes every
 * 0.06 s of real time, so most steps set a scale, let a tick pass and then read Time::timeScale. A
 * negative duration keeps a request until it is replaced, a positive one is counted down tick by
 * tick.
 */
#include "EngineFixture.h"

#include "engine/core/Time.h"
#include "game/GamePauser.h"
#include "game/TimeScaleManager.h"

using namespace engine;

namespace {

// Frames last 0.01 s, so Ticks(3) runs 18 of them, or 0.18 s.
class TimeScaleManagerTest : public shamble_test::EngineTest {
protected:
    // One tick per 0.06 s of real time; the first runs when the manager wakes.
    void Ticks(int n) { Tick(n * 6, 0.01f); }
};

TEST_F(TimeScaleManagerTest, GlobalScaleIsMinimumOverContexts) {
    struct Step {
        const char* context;
        float scale;
        float expectedGlobal;
    };
    // The rows build on each other: a context keeps its last scale until a later row replaces it.
    // After the fourth row "LoadingManager" asks for 1 and "game" still for 0, so the minimum is
    // 0.
    const Step steps[] = {
        {"LoadingManager", 0, 0},
        {"game", 1, 0},
        {"game", 0, 0},
        {"LoadingManager", 1, 0},  // still paused by "game"
        {"game", 1, 1},
        {"game", 0.25f, 0.25f},
    };
    TimeScaleManager* m = TimeScaleManager::Instance();
    for (auto& s : steps) {
        m->SetTimeScale(s.scale, s.context, -1);
        Ticks(1);
        EXPECT_FLOAT_EQ(Time::timeScale(), s.expectedGlobal) << s.context << " " << s.scale;
    }
}

// With no request there is no minimum to apply, so a scale set by other code stays.
TEST_F(TimeScaleManagerTest, NoContextLeavesScaleAlone) {
    Time::SetTimeScale(0.7f);
    TimeScaleManager::Instance();
    Ticks(3);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.7f);
}

// Within a tick the global scale is worked out before the countdown, so a context still counts in
// the very tick in which it runs out.
TEST_F(TimeScaleManagerTest, TimedContextRunsOutInItsSecondTick) {
    TimeScaleManager* m = TimeScaleManager::Instance();  // first tick ran at wake
    m->SetTimeScale(0.5f, "slow", 0.12f);
    Ticks(1);  // scale 0.5; counted down to 0.06
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);
    EXPECT_FLOAT_EQ(m->GetTimeScale("slow"), 0.5f);
    Ticks(1);  // runs out: its scale is 1, the global scale follows next tick
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);
    EXPECT_FLOAT_EQ(m->GetTimeScale("slow"), 1.0f);
    Ticks(1);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(TimeScaleManagerTest, AtMostOneContextRunsOutPerTick) {
    TimeScaleManager* m = TimeScaleManager::Instance();
    m->SetTimeScale(0.5f, "first", 0.06f);
    m->SetTimeScale(0.8f, "second", 0.06f);
    Ticks(1);  // "first" runs out; "second" is not counted down
    EXPECT_FLOAT_EQ(m->GetTimeScale("first"), 1.0f);
    EXPECT_FLOAT_EQ(m->GetTimeScale("second"), 0.8f);
    // Durations are kept in the order the contexts were first set, so index 1 is "second".
    EXPECT_FLOAT_EQ(m->timescaleduration()[1].second, 0.06f);
    Ticks(1);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.8f);
    EXPECT_FLOAT_EQ(m->GetTimeScale("second"), 1.0f);
    Ticks(1);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(TimeScaleManagerTest, PauseAndResumeEventsFireOncePerChange) {
    int paused = 0, resumed = 0;
    int a = TimeScaleManager::OnPauseGame().Add([&] { ++paused; });
    int b = TimeScaleManager::OnResumeGame().Add([&] { ++resumed; });
    GameObject* g = Make("pauser");
    auto* pauser = g->AddComponent<GamePauser>();
    pauser->PauseGame();
    // Several ticks pass while paused, to show that the event belongs to the change and not to
    // each tick.
    Ticks(3);
    EXPECT_EQ(paused, 1);
    pauser->ResumeGame();
    Ticks(3);
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(paused, 1);
    // The events are static and the handlers refer to this test's local counters, so they must be
    // removed before it returns.
    TimeScaleManager::OnPauseGame().Remove(a);
    TimeScaleManager::OnResumeGame().Remove(b);
}

// The pause is replaced one 0.01 s frame later, before a tick has read it.
TEST_F(TimeScaleManagerTest, PauseShorterThanATickNeverReachesTheScale) {
    TimeScaleManager* m = TimeScaleManager::Instance();
    Tick(1, 0.01f);
    m->SetTimeScale(0, "game", -1);
    Tick(1, 0.01f);
    m->SetTimeScale(1, "game", -1);
    Ticks(2);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(TimeScaleManagerTest, DuplicateRemovesItselfWithoutResettingScale) {
    TimeScaleManager* first = TimeScaleManager::Instance();
    first->SetTimeScale(0, "game", -1);
    Ticks(1);
    ASSERT_EQ(Time::timeScale(), 0.0f);
    // The reference turns false once its object is destroyed, so it can be tested after the
    // duplicate has removed itself.
    Ref<GameObject> dupObject(GameObject::Create("second"));
    dupObject->AddComponent<TimeScaleManager>();
    EXPECT_FALSE(dupObject);
    EXPECT_EQ(TimeScaleManager::Instance(), first);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_FLOAT_EQ(first->GetTimeScale("game"), 0.0f);
    // Only the registered manager's destruction resets the scale.
    Engine::Destroy(&first->gameObject());
    // Destroy takes effect in the course of the frame, so the reset is visible after this tick.
    Tick();
    EXPECT_EQ(Time::timeScale(), 1.0f);
}

// If the manager counted scaled time, a scale of 0 would stop its own ticks and could never be
// lifted.
TEST_F(TimeScaleManagerTest, KeptAcrossSceneLoadsAndTicksOnRealTime) {
    TimeScaleManager* m = TimeScaleManager::Instance();
    EXPECT_EQ(m->gameObject().scene(), engine().persistentScene());
    m->SetTimeScale(0, "LoadingManager", -1);
    Ticks(1);
    m->SetTimeScale(1, "LoadingManager", -1);
    Ticks(1);  // scaled time stands still, the tick still runs
    EXPECT_EQ(Time::timeScale(), 1.0f);
}

}  // namespace
