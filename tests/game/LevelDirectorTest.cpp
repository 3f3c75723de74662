// The level director on a small rig built in code: a three-waypoint path, the
// mover, the teller and the director, beside a checkpoint service.
#include "GameTestSupport.h"

#include "engine/core/Time.h"
#include "engine/data/Assets.h"
#include "engine/scene/SceneManager.h"
#include "engine/path/PathMover.h"
#include "engine/store/SavedSettings.h"
#include "framework/messages/LevelFlowMessages.h"
#include "enemies/Enemy.h"
#include "enemies/HumanoidController.h"
#include "game/CheckpointSystem.h"
#include "game/LevelDirector.h"
#include "framework/Scoring.h"
#include "game/WaypointReachedTellDirector.h"
#include "game/ZombieGroup.h"
#include <cctype>
#include <optional>
#include <string>
#include <vector>

using namespace engine;
using Type = LevelDirector::DIRECTOR_ACTION_TYPE;
using Action = LevelDirector::DirectorAction;
using List = LevelDirector::EventNameAndAction;

namespace {

Action Wait(float s) {
    Action a;
    a.action = Type::WAIT;
    a.waitTime = s;
    return a;
}
// A null entry is kept as an empty reference, which the title test uses to show that gaps are left
// out.
Action Groups(Type t, std::vector<Transform*> grps) {
    Action a;
    a.action = t;
    for (Transform* g : grps) a.grps.emplace_back(g);
    return a;
}
// A FUNCTION action whose scene event runs `fn`.
template <class F>
Action Call(F fn) {
    Action a;
    a.action = Type::FUNCTION;
    a.functions.AddListener(fn);
    return a;
}
List Named(std::string name, std::vector<Action> actions) {
    List l;
    l.eventName = std::move(name);
    l.actionSequence = std::move(actions);
    return l;
}

// Fixture for a director on a small rig. Build sets up the checkpoint service, the path and the
// rig without running a frame; the following ticks let the teller hook up the waypoints and report
// ready, and 0.1 s later StartLevel sets the mover going. Listeners and the resume statics must be
// in place before Build, because components start working while they are being added.
class DirectorTest : public game_test::GameTest {
protected:
    void Build(std::vector<List> lists) {
        // The checkpoint service exists before the director, so a resume set by the test has
        // already moved the director's start waypoint when Build returns.
        checkpoints = Make("Checkpoints")->AddComponent<CheckpointSystem>();
        path = Make("Path");
        const std::pair<const char*, float> points[] = {{"Start", 0}, {"Corridor", 10}, {"Gate", 20}};
        for (auto& [n, z] : points) Make(n, path)->transform().SetLocalPosition({0, 0, z});
        rig = Make("PlayerRig");
        // The mover goes on before the director, which logs an error as it is added to a rig
        // without one.
        mover = rig->AddComponent<PathMover>();
        mover->speed = 5;
        mover->SetPath(&path->transform());
        teller = rig->AddComponent<WaypointReachedTellDirector>();
        director = rig->AddComponent<LevelDirector>();
        // The lists arrive after the director was added, so it cannot have read them while waking;
        // they have to be in place before the first tick.
        director->actions = std::move(lists);
        // The scene name is also the level name in the waypoint reports and the first part of the
        // checkpoint key.
        level = SceneManager_ActiveName();
    }
    static std::string SceneManager_ActiveName() { return Engine::Get().activeScene()->name(); }

    // Frames until the ready report's delayed StartLevel has run.
    int TickUntilStarted(int limit = 60) {
        // The test comes before the tick, so the result is the number of frames run. The limit
        // comes back when the level never started, which callers can check for.
        for (int i = 0; i < limit; ++i) {
            if (mover->isFollowing()) return i;
            Tick();
        }
        return limit;
    }
    template <class F>
    int TickUntil(F done, int limit) {
        // Returns 0 without running a frame when the condition already holds, and the limit when
        // it was not seen to hold in time.
        for (int i = 0; i < limit; ++i) {
            if (done()) return i;
            Tick();
        }
        return limit;
    }
    std::optional<int> Checkpoint() const {
        const std::string key = level + CheckpointSystem::SUFFIX;
        // A stored 0 is a real checkpoint, the Start waypoint, so a missing key has to be told
        // apart from it.
        if (!SavedSettings::HasKey(key)) return std::nullopt;
        return SavedSettings::GetInt(key, -99);
    }
    // The counter is set by hand, so the clear tests need no real zombies.
    ZombieGroup* Group(const std::string& name, int counter) {
        auto* g = Make(name)->AddComponent<ZombieGroup>();
        g->counter = counter;
        return g;
    }

    CheckpointSystem* checkpoints = nullptr;
    GameObject* path = nullptr;
    GameObject* rig = nullptr;
    PathMover* mover = nullptr;
    WaypointReachedTellDirector* teller = nullptr;
    LevelDirector* director = nullptr;
    std::string level;
};

TEST_F(DirectorTest, ReadyReportStartsTheLevelAtTheStartWaypoint) {
    game_test::BusListener<WaypointTellerIsReadyData> ready;
    game_test::BusListener<LevelWaypointReachedData> reached;
    Build({});
    // Scores other than zero make it visible that StartLevel resets them.
    Scoring::kills = 4;
    Scoring::headshots = 2;
    Tick();
    ASSERT_EQ(ready.got.size(), 1u) << "the teller reports once it has hooked up the waypoints";
    EXPECT_FALSE(mover->isFollowing());
    // StartLevel comes 0.1 s after the report, by name.
    const int frames = TickUntilStarted();
    // At 60 frames a second, 0.1 s is 6 frames; the band allows for rounding and for where in the
    // frame the delayed call runs.
    EXPECT_GE(frames, 5);
    EXPECT_LE(frames, 8);
    EXPECT_EQ(Scoring::kills, 0);
    EXPECT_EQ(Scoring::headshots, 0);
    ASSERT_EQ(reached.got.size(), 1u);
    EXPECT_EQ(reached.got[0].levelName, level);
    EXPECT_EQ(reached.got[0].nameOfWaypoint, "Start");
    EXPECT_EQ(reached.got[0].checkpointIndexInLevel, 0);
    EXPECT_EQ(director->waypointReachData().nameOfWaypoint, "Start");
    EXPECT_EQ(director->activeWaypoint(), nullptr) << "no list for Start";

    // No list runs, so the mover is let go and rides on, reporting each waypoint.
    TickUntil([&] { return reached.got.size() == 3; }, 600);
    ASSERT_EQ(reached.got.size(), 3u);
    EXPECT_EQ(reached.got[1].nameOfWaypoint, "Corridor");
    EXPECT_EQ(reached.got[2].nameOfWaypoint, "Gate");
    EXPECT_EQ(reached.got[2].checkpointIndexInLevel, 2);
    EXPECT_EQ(Checkpoint(), std::nullopt) << "waypoints without a list store no checkpoint";

    // Each activation of the teller gives one more ready report.
    teller->SetEnabled(false);
    teller->SetEnabled(true);
    // Three frames are 0.05 s, enough for the new report but short of the 0.1 s that a StartLevel
    // after it would take.
    Tick(3);
    EXPECT_EQ(ready.got.size(), 2u);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// There is no director here, only a mover and a teller. Without a path there are no waypoints to
// hook up, so the teller has to keep trying each frame and then report exactly once.
TEST_F(DirectorTest, TellerWaitsForTheMoverToKnowItsPath) {
    game_test::BusListener<WaypointTellerIsReadyData> ready;
    GameObject* p = Make("Path");
    Make("Only", p);
    GameObject* r = Make("Rig");
    auto* m = r->AddComponent<PathMover>();
    auto* t = r->AddComponent<WaypointReachedTellDirector>();
    Tick(3);
    EXPECT_TRUE(ready.got.empty());
    EXPECT_FALSE(t->isHooked);
    m->SetPath(&p->transform());
    Tick();
    EXPECT_TRUE(t->isHooked);
    EXPECT_EQ(ready.got.size(), 1u);
    Tick(3);
    EXPECT_EQ(ready.got.size(), 1u);
}

// How long a list holds the mover, counted from the frame after StartLevel.
struct TimingCase {
    const char* name;
    // A function and not a finished list: the parameters are made when the tests are registered,
    // before any fixture exists, so the actions are built inside the test.
    std::vector<Action> (*actions)();
    int minFrames, maxFrames;  // frames until the mover is let go
    bool storesCheckpoint;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// beside the one DirectorTest already has.
class DirectorTimingTest : public DirectorTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(DirectorTimingTest, OnlyWaitsAndClearTestsTakeTime) {
    const TimingCase& c = GetParam();
    Build({Named("Start", c.actions())});
    ASSERT_LT(TickUntilStarted(), 60);
    EXPECT_TRUE(mover->isPaused()) << "StartLevel holds the mover at the start waypoint";
    EXPECT_NE(director->activeWaypoint(), nullptr);
    int frames = 0;
    // The cap turns a list that never ends into a failed frame check instead of a hang.
    while (mover->isPaused() && frames < 100) {
        Tick();
        ++frames;
    }
    EXPECT_GE(frames, c.minFrames);
    EXPECT_LE(frames, c.maxFrames);
    EXPECT_EQ(director->activeWaypoint(), nullptr);
    // The index has to be back at 0, or the next waypoint's list would start in the middle.
    EXPECT_EQ(director->currentSequenceIndex, 0);
    // A checkpoint is stored when a list has finished, but an empty list stores none.
    EXPECT_EQ(Checkpoint().has_value(), c.storesCheckpoint);
    if (c.storesCheckpoint) {
        EXPECT_EQ(Checkpoint(), 0);
    }
    EXPECT_EQ(log.Count(LogLevel::Info, "function ran"), c.name == std::string("non-waiting actions") ? 2 : 0);
}

// The list runs in the first frame after StartLevel, so one frame is the least any case can take.
// A wait of 0 still gives up one frame, making 2. Half a second is 30 frames plus that first one,
// so 31, with one more allowed for rounding. A clear test without groups adds up to 0 and passes
// at once.
INSTANTIATE_TEST_SUITE_P(
    Lists, DirectorTimingTest,
    ::testing::Values(
        TimingCase{"empty list", [] { return std::vector<Action>{}; }, 1, 1, false},
        TimingCase{"non-waiting actions",
                   [] {
                       auto f = [] { Log::Info("function ran"); };
                       return std::vector<Action>{Call(f), Groups(Type::SPAWN_GRP, {}), Call(f)};
                   },
                   1, 1, true},
        TimingCase{"wait 0", [] { return std::vector<Action>{Wait(0)}; }, 2, 2, true},
        TimingCase{"wait half a second", [] { return std::vector<Action>{Wait(0.5f)}; }, 31, 32, true},
        TimingCase{"clear test without groups",
                   [] { return std::vector<Action>{Groups(Type::REQUIRE_GRP_CLEAR, {})}; }, 1, 1, true}),
    [](const ::testing::TestParamInfo<TimingCase>& i) {
        // Test names may hold only letters, digits and underscores, so \"wait 0\" becomes wait_0.
        // The cases must stay distinct after this replacement, because duplicate names are
        // refused.
        std::string n = i.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(DirectorTest, NonWaitingListCompletesInTheFrameItStarts) {
    game_test::BusListener<GameWinData> wins;
    std::vector<std::uint64_t> seen;
    // The lambdas read mover and director through the fixture when they run, so it does no harm
    // that Build has not set them yet at this point.
    Build({Named("Start", {Call([&] { seen.push_back(Time::frameCount()); }),
                           Call([&] {
                               seen.push_back(Time::frameCount());
                               // The mover is paused again before every action.
                               EXPECT_TRUE(mover->isPaused());
                               // Letting the mover go inside an action must not last: the next
                               // action checks that it is held again.
                               mover->Resume();
                           }),
                           Call([&] {
                               EXPECT_TRUE(mover->isPaused());
                               director->WinGame();
                           })})});
    TickUntilStarted();
    Tick();
    ASSERT_EQ(seen.size(), 2u);
    // Equal frame numbers show that no frame passes between actions that do not wait.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(wins.got.size(), 1u);
    // The third action left the mover held, so it is the end of the list that lets it go.
    EXPECT_FALSE(mover->isPaused());
    EXPECT_EQ(Checkpoint(), 0);
    EXPECT_EQ(SavedSettings::GetString(CheckpointSystem::LEVEL_KEY), level);
}

TEST_F(DirectorTest, ClearTestPollsTheGroupCountersEveryTenthOfASecond) {
    ZombieGroup* a = Group("A", 2);
    ZombieGroup* b = Group("B", 1);
    Build({Named("Start", {Groups(Type::REQUIRE_GRP_CLEAR, {&a->transform(), &b->transform()})})});
    TickUntilStarted();
    Tick(30);
    EXPECT_TRUE(mover->isPaused());
    // The counters are added up over the groups: 2 + 1 = 3.
    EXPECT_EQ(director->zombieLeft, 3);
    // The sum becomes -1 + 0 = -1. The test passes on zero or less, so an overcounted group cannot
    // hold the level up.
    a->counter = -1;  // deaths counted beyond the group's own zombies
    b->counter = 0;
    int frames = TickUntil([&] { return !mover->isPaused(); }, 60);
    // A poll every 0.1 s comes at most 6 frames later, and one more frame is allowed for rounding.
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, 7);
    EXPECT_EQ(director->zombieLeft, -1) << "the last sum is kept, negative or not";
    EXPECT_EQ(Checkpoint(), 0);
}

// The test looks at the sum and not at each group: 1 + -1 = 0 passes although A still counts one.
// The first test runs as soon as the action starts, so one frame is enough.
TEST_F(DirectorTest, ClearTestPassesAtOnceWhenTheCountersAreAlreadyDown) {
    ZombieGroup* a = Group("A", 1);
    ZombieGroup* b = Group("B", -1);
    Build({Named("Start", {Groups(Type::REQUIRE_GRP_CLEAR, {&a->transform(), &b->transform()})})});
    TickUntilStarted();
    Tick();
    EXPECT_FALSE(mover->isPaused());
    EXPECT_EQ(director->zombieLeft, 0);
}

TEST_F(DirectorTest, ZeroTimeScaleStandsWaitsStillButKeepsTheIdleMoverGoing) {
    ZombieGroup* g = Group("G", 0);
    Build({Named("Start", {Wait(0.2f)}), Named("Corridor", {Groups(Type::REQUIRE_GRP_CLEAR, {&g->transform()})})});
    TickUntilStarted();
    // This frame starts the list, so the 0.2 s wait is already under way when time stops.
    Tick();
    Time::SetTimeScale(0);
    // 120 frames would be 2 s, ten times the wait, if it ran on unscaled time.
    Tick(120);
    EXPECT_TRUE(mover->isPaused());
    EXPECT_NE(director->activeWaypoint(), nullptr);
    Time::SetTimeScale(1);
    TickUntil([&] { return !mover->isPaused(); }, 30);
    EXPECT_FALSE(mover->isPaused());

    // Idle at time scale 0: the mover is still resumed every frame.
    Time::SetTimeScale(0);
    // With no list active the director undoes any pause in the next frame, even with time stopped,
    // so other code cannot hold the mover this way.
    mover->Pause(0);
    Tick();
    EXPECT_FALSE(mover->isPaused());
    Time::SetTimeScale(1);

    // The clear test at Corridor passes once time runs, with a counter of 0.
    g->counter = 1;
    TickUntil([&] { return mover->currentPoint() == 1; }, 600);
    Tick();  // the first test, at once: it fails and the polling begins
    EXPECT_TRUE(mover->isPaused());
    Time::SetTimeScale(0);
    // The group is now clear, so only the stopped clock keeps the next poll from passing.
    g->counter = 0;
    Tick(60);
    EXPECT_TRUE(mover->isPaused()) << "the clear test stands still at time scale 0";
    Time::SetTimeScale(1);
    TickUntil([&] { return !mover->isPaused(); }, 30);
    // The stored value is the waypoint's place on the path, and Corridor comes second.
    EXPECT_EQ(Checkpoint(), 1);
}

// Lists are found by waypoint name, so of two with the same name only the later one can run. The
// error is logged once for the clash.
TEST_F(DirectorTest, DuplicateListNamesRunTheLaterOneAndSaySo) {
    Build({Named("Start", {Call([] { Log::Info("first list"); })}),
           Named("Start", {Call([] { Log::Info("second list"); })})});
    TickUntilStarted();
    Tick();
    EXPECT_FALSE(log.Contains("first list"));
    EXPECT_TRUE(log.Contains("second list"));
    EXPECT_EQ(log.Count(LogLevel::Error,
                        "Danger! More than one event of name Start detected! This is currently not supported and it may "
                        "result in buggy things happening. Merge the two event with same name into one"),
              1);
}

TEST_F(DirectorTest, ContinuedLevelRunsTheCheckpointListAgain) {
    // The statics are set before Build because the start index is checked right after it, before
    // any frame has run. The fixture sets them back afterwards.
    CheckpointSystem::resumeFromCheckpoint = true;
    CheckpointSystem::checkpointIndexToResumeFrom = 1;
    int corridorRuns = 0;
    Build({Named("Start", {Call([] { Log::Info("start list"); })}), Named("Corridor", {Call([&] { ++corridorRuns; })})});
    EXPECT_EQ(director->startingWaypointIndex, 1);
    TickUntilStarted();
    // The mover is placed at Corridor directly, so Start is never reached and its list stays
    // silent.
    EXPECT_EQ(mover->currentPoint(), 1);
    Tick();
    EXPECT_EQ(corridorRuns, 1);
    EXPECT_FALSE(log.Contains("start list"));
    // Running the list again stores the same checkpoint again.
    EXPECT_EQ(Checkpoint(), 1);

    // The checkpoint service's record moves the start as well.
    StartFromCheckpointData d;
    d.waypointIndex = 2;
    // The record only moves the index for a later start; the test does not expect the running
    // level to jump.
    Quorvel::MessageSystem<StartFromCheckpointData>::SendMessage(d);
    EXPECT_EQ(director->startingWaypointIndex, 2);
    EXPECT_TRUE(log.Contains("Level director startingWaypointIndex: 2"));
}

// The director keeps its place in the list while disabled. An action that finished is not
// repeated, and one that was cut short begins again from its start.
TEST_F(DirectorTest, DisabledDirectorTakesUpItsListWhereItStopped) {
    std::vector<std::string> ran;
    Build({Named("Start", {Call([&] {
                               ran.push_back("a");
                               // The director is switched off from inside its own action. The
                               // action counts as done, so the index moves to 1, but the list goes
                               // no further.
                               director->SetEnabled(false);
                           }),
                           Call([&] { ran.push_back("b"); }), Wait(0.5f), Call([&] { ran.push_back("c"); })})});
    TickUntilStarted();
    Tick(10);
    EXPECT_EQ(ran, std::vector<std::string>{"a"});
    EXPECT_EQ(director->currentSequenceIndex, 1);
    director->SetEnabled(true);
    // No tick comes between SetEnabled and this check, so \"b\" ran inside the call, and the wait
    // at index 2 began there too.
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"})) << "the new routine's first step runs at once";
    Tick(5);
    // Disabled during the wait: that action starts over when enabled again.
    director->SetEnabled(false);
    Tick(60);
    EXPECT_EQ(ran.size(), 2u);
    // The index still points at the wait, because an action that was cut off has not been passed.
    EXPECT_EQ(director->currentSequenceIndex, 2);
    director->SetEnabled(true);
    // 20 frames are 0.33 s of the 0.5 s wait. Had the 60 frames spent disabled counted, \"c\"
    // would have run by now.
    Tick(20);
    EXPECT_EQ(ran.size(), 2u) << "the wait began again";
    TickUntil([&] { return ran.size() == 3; }, 60);
    EXPECT_EQ(ran.back(), "c");
    EXPECT_EQ(Checkpoint(), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// The director's group methods may be handed an object without a ZombieGroup. Activating only
// switches the object on, spawning logs an error, and the clear test counts it as nothing left.
TEST_F(DirectorTest, GroupStepsToleratePlainObjects) {
    Build({});
    GameObject* plain = Make("Plain");
    plain->SetActive(false);
    director->ActivateZombieGroup(&plain->transform());
    EXPECT_TRUE(plain->activeSelf());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    director->SpawnZombieGroup(&plain->transform());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "\"Plain\" carries no ZombieGroup"));
    EXPECT_TRUE(director->IsKilledAllZombieInGrps({}));
    EXPECT_TRUE(director->IsKilledAllZombieInGrps({Ref<Transform>(&plain->transform())}));
}

TEST_F(DirectorTest, ActionTitles) {
    GameObject* g1 = Make("North");
    // The commas and space at the end of the name look like the separators of a title, and they
    // are trimmed away with them: the title ends in South.
    GameObject* g2 = Make("South,, ");
    Action fn;
    fn.action = Type::FUNCTION;
    fn.functions.calls.push_back({Ref<GameObject>(g1), "LevelDirector", "WinGame", {}});
    fn.functions.calls.push_back({Ref<GameObject>(), "LevelDirector", "Log", {}});  // no target: left out
    fn.functions.calls.push_back({Ref<GameObject>(g2), "LevelDirector", "Log", {}});
    Action gaps = Groups(Type::SPAWN_GRP, {&g1->transform(), nullptr, &g2->transform()});
    Action odd;
    // A value outside the enum has to give a fallback title instead of failing.
    odd.action = static_cast<Type>(9);
    // Seconds are printed without trailing zeros, and empty references are skipped without leaving
    // a double separator.
    const std::pair<Action, std::string> cases[] = {
        {Wait(1.5f), "Wait: 1.5s"},
        {Wait(2), "Wait: 2s"},
        {Groups(Type::REQUIRE_GRP_CLEAR, {}), "Require group clear: {}"},
        {gaps, "Spawn group: {North, South}"},
        {Groups(Type::SPAWN_AND_ACTIVATE_GRP, {&g1->transform()}), "Spawn and activate group: {North}"},
        {Groups(Type::ACTIVATE_GRP, {&g1->transform()}), "Activate group: {North}"},
        {fn, "Invoke: {WinGame, Log}"},
        {odd, "Not found!"},
    };
    for (auto& [a, want] : cases) EXPECT_EQ(a.FriendlyName(), want);

    List l;
    // A new list is hidden by default; the answer is the reverse of showThisSequence.
    EXPECT_TRUE(l.IsHideSequences());
    l.showThisSequence = true;
    EXPECT_FALSE(l.IsHideSequences());
}

TEST_F(DirectorTest, RigWithoutAMoverSaysSoAndDoesNotCrash) {
    GameObject* r = Make("Bare");
    auto* d = r->AddComponent<LevelDirector>();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "LevelDirector on \"Bare\" has no PathMover"));
    // Calling StartLevel by hand skips the ready report, which a rig without a teller never gets.
    d->StartLevel();
    Tick(3);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no PathMover, the level cannot start"));
}

}  // namespace

namespace {

// The bundled first level: its rig's director and teller read from the scene
// file, and the ride reaches each waypoint's list in turn.
class BundledLevelTest : public game_test::GameTest {
protected:
    // The root has to be set before the test loads the scene by name.
    BundledLevelTest() { Assets::SetRoot(SHAMBLE_ASSET_DIR); }
};

// Plays the shipped level in two parts: first nobody shoots and the ride must stay held, then each
// zombie is killed as it appears and the ride must run to the win. It ties the scene file's lists,
// groups and path to the code, so a change to the level's data can fail it too.
TEST_F(BundledLevelTest, Level01HoldsAtEachEncounterUntilItsGroupIsClearedThenWins) {
    game_test::BusListener<GameWinData> wins;
    ASSERT_NE(SceneManager::LoadScene("Level01"), nullptr);
    auto* director = engine().FindFirst<LevelDirector>(true);  // the level waits for the shared scene
    ASSERT_NE(director, nullptr);
    GameObject* rig = &director->gameObject();
    EXPECT_EQ(rig->name(), "PlayerRig");
    ASSERT_NE(rig->GetComponent<WaypointReachedTellDirector>(), nullptr);
    // The size is asserted first because the checks below index into the lists.
    ASSERT_EQ(director->actions.size(), 5u);
    const char* names[] = {"Start", "Yard", "Crossing", "Alley", "Gate"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(director->actions[i].eventName, names[i]);
    EXPECT_EQ(director->actions[0].actionSequence[0].FriendlyName(), "Wait: 1s");
    EXPECT_EQ(director->actions[4].actionSequence.back().FriendlyName(), "Invoke: {WinGame}");

    // Left alone, the ride stops at the first encounter.
    Tick(600);
    EXPECT_TRUE(wins.got.empty());
    EXPECT_TRUE(log.Contains("Level01: the ride begins"));
    EXPECT_FALSE(log.Contains("Level01: the yard is clear"));
    EXPECT_GT(director->zombieLeft, 0);
    PathMover* mover = rig->GetComponent<PathMover>();
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(rig->transform().position(), Vec3(0)) << "held at the start";
    // The yard's walkers came out of the pool's preload wearing the model made then.
    const auto walkers = engine().FindAll<HumanoidController>();
    EXPECT_EQ(walkers.size(), 3u);
    // One build each means that a walker taken from the pool keeps its model and does not make
    // another.
    for (HumanoidController* w : walkers) EXPECT_EQ(w->modelBuilds(), 1) << w->gameObject().name();

    // Every zombie that comes is killed at once: the ride goes on to the win.
    ProjectileShotData lethal;
    lethal.damage = 10000;
    int frames = 0;
    // The cap is 7200 frames, or 120 s of play, so a ride that gets stuck fails the win check
    // instead of looping for ever.
    while (wins.got.empty() && frames < 60 * 120) {
        // Dead enemies are passed over, so a body still in the scene is not shot again in later
        // frames.
        for (Enemy* e : engine().FindAll<Enemy>())
            if (e->GetCurrentState() != Enemy::AiState::Dead) e->Handle(lethal);
        Tick();
        ++frames;
    }
    EXPECT_EQ(wins.got.size(), 1u);
    // The exact total shows that every death was counted once and that no group came short.
    EXPECT_EQ(Scoring::kills, 14);
    EXPECT_TRUE(log.Contains("Level01: checkpoint at the crossing"));
    EXPECT_TRUE(log.Contains("Level01: gate reached"));
    // Gate's list is done in the frame of the win, and stored.
    EXPECT_EQ(SavedSettings::GetInt("Level01_checkpoint", -1), 5);
    EXPECT_EQ(SavedSettings::GetString(CheckpointSystem::LEVEL_KEY), "Level01");
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
