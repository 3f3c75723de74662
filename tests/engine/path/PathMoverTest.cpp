#include "EngineFixture.h"

#include "engine/core/Time.h"
#include "engine/path/PathMover.h"
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr float kDt = 0.1f;

// A path along +X with waypoints "A" at x=1, "B" at x=2, "C" at x=4, "D" at x=5,
// and a mover at the origin going 10 units a second (1 unit a frame).
class PathTest : public shamble_test::EngineTest {
protected:
    PathTest() {
        pathObj = Make("Path");
        const std::pair<const char*, float> points[] = {{"A", 1}, {"B", 2}, {"C", 4}, {"D", 5}};
        for (auto& [n, x] : points) Make(n, pathObj)->transform().SetLocalPosition({x, 0, 0});
        rig = Make("Rig");
        mover = rig->AddComponent<PathMover>();
        mover->speed = 10;
        mover->SetPath(&pathObj->transform());
        for (int i = 0; i < 4; ++i)
            mover->EventOf(i)->AddListener([this, i] {
                // The current point is already the reported waypoint.
                reports.push_back(mover->Waypoint(i)->name() + "@" + std::to_string(mover->currentPoint()) + "#" +
                                  std::to_string(frame));
            });
    }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            ++frame;
            Tick(1, kDt);
        }
    }
    float X() const { return rig->transform().position().x; }

    GameObject* pathObj = nullptr;
    GameObject* rig = nullptr;
    PathMover* mover = nullptr;
    std::vector<std::string> reports;
    int frame = 0;
};

TEST_F(PathTest, FollowsAtSpeedReportingEachWaypointInOrder) {
    mover->StartFollowing();
    Step(1);
    EXPECT_NEAR(X(), 1, 1e-5);
    Step(1);
    EXPECT_NEAR(X(), 2, 1e-5);
    Step(2);
    EXPECT_NEAR(X(), 4, 1e-5);
    Step(5);
    EXPECT_NEAR(X(), 5, 1e-5);
    EXPECT_EQ(reports, (std::vector<std::string>{"A@0#1", "B@1#2", "C@2#4", "D@3#5"}));
    EXPECT_TRUE(mover->isFinished());
}

TEST_F(PathTest, AtMostOneWaypointPerFrameAndStopsThere) {
    mover->speed = 100;  // 10 units a frame: would overshoot everything
    mover->StartFollowing();
    Step(1);
    EXPECT_NEAR(X(), 1, 1e-5);
    Step(3);
    EXPECT_EQ(reports, (std::vector<std::string>{"A@0#1", "B@1#2", "C@2#3", "D@3#4"}));
}

TEST_F(PathTest, GoToReportsOnlyThatWaypointThenGoesOn) {
    mover->StartFollowing();
    mover->GoToWaypoint(2);
    EXPECT_NEAR(X(), 4, 1e-5);
    EXPECT_EQ(mover->currentPoint(), 2);
    EXPECT_EQ(reports, (std::vector<std::string>{"C@2#0"}));
    Step(1);
    EXPECT_EQ(reports.back(), "D@3#1");
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(PathTest, GoToOnAHeldMoverStaysHeld) {
    // The level start: start, go to the start waypoint, pause until resumed.
    mover->StartFollowing();
    mover->GoToWaypoint(1);
    mover->Pause(0);
    Step(10);
    EXPECT_NEAR(X(), 2, 1e-5);
    EXPECT_EQ(reports, (std::vector<std::string>{"B@1#0"}));
    mover->Resume();
    mover->Resume();  // resuming a moving mover is harmless
    Step(2);
    EXPECT_EQ(reports.back(), "C@2#12");
}

TEST_F(PathTest, PauseUntilResumedVersusTimed) {
    struct Case {
        const char* name;
        float pause;
        int resumeAfter;  // frames after pausing; -1: never
        int frames;
        float x;
    } cases[] = {
        {"0 holds until resumed", 0, -1, 20, 1},
        {"0 then resumed", 0, 5, 6, 2},
        {"timed pause resumes by itself", 0.5f, -1, 6, 2},  // 5 frames held, the 6th moves
        {"timed pause cut short by resume", 3, 2, 3, 2},
        {"negative means until resumed", -1, -1, 20, 1},
    };
    for (auto& c : cases) {
        rig->transform().SetPosition({0, 0, 0});
        mover->StartFollowing();
        Step(1);  // at A
        mover->Pause(c.pause);
        for (int f = 1; f <= c.frames; ++f) {
            if (f == c.resumeAfter + 1) mover->Resume();
            Step(1);
        }
        EXPECT_NEAR(X(), c.x, 1e-4) << c.name;
    }
}

TEST_F(PathTest, TimeScaleZeroStandsTheMoverAndItsTimedPauseStill) {
    mover->StartFollowing();
    Step(1);
    mover->Pause(0.2f);
    Time::SetTimeScale(0);
    Step(10);
    EXPECT_NEAR(X(), 1, 1e-5);
    EXPECT_NEAR(mover->pauseTimeLeft(), 0.2f, 1e-5);
    Time::SetTimeScale(1);
    Step(3);  // two frames of pause, then one of moving
    EXPECT_NEAR(X(), 2, 1e-4);
}

TEST_F(PathTest, ListenersAddedOrRemovedDuringAReport) {
    std::vector<std::string> calls;
    WaypointEvent* b = mover->EventOf(1);
    int second = 0;
    b->AddListener([&] {
        calls.push_back("first");
        b->RemoveListener(second);                          // not called in this report
        b->AddListener([&] { calls.push_back("added"); });  // called from the next report on
    });
    second = b->AddListener([&] { calls.push_back("second"); });
    mover->GoToWaypoint(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    calls.clear();
    mover->GoToWaypoint(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST_F(PathTest, EventsExistOnceCreatedWithAPath) {
    // A scene-made mover with its path set before it is created hooks up at once.
    auto* other = Make("Other");
    other->SetActive(false);
    auto* m = other->AddComponent<PathMover>();
    m->path = &pathObj->transform();
    EXPECT_TRUE(m->waypointEvents().empty());
    other->SetActive(true);
    EXPECT_EQ(m->waypointEvents().size(), 4u);
}

TEST_F(PathTest, BadUseIsReportedAndHarmless) {
    mover->GoToWaypoint(4);
    mover->GoToWaypoint(-1);
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_TRUE(log.Contains("no waypoint 4"));
    EXPECT_TRUE(reports.empty());

    auto* lonely = Make("Lonely")->AddComponent<PathMover>();
    lonely->StartFollowing();
    Step(2);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "has no waypoints"));
    EXPECT_FALSE(lonely->isFollowing());
}

TEST_F(PathTest, LoopStartsOverAndDisabledMoverStands) {
    mover->loop = true;
    mover->speed = 100;
    mover->StartFollowing();
    Step(5);
    EXPECT_EQ(reports.back(), "A@0#5");
    mover->SetEnabled(false);
    Step(3);
    EXPECT_EQ(reports.size(), 5u);
    mover->SetEnabled(true);
    Step(1);
    EXPECT_EQ(reports.back(), "B@1#9");
}

TEST_F(PathTest, ListenerMayDestroyTheMover) {
    mover->EventOf(0)->AddListener([this] { Engine::DestroyImmediate(rig); });
    mover->StartFollowing();
    Step(3);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(PathTest, FaceForwardTurnsAlongTravel) {
    mover->faceForward = true;
    rig->transform().SetPosition({1, 0, -3});
    mover->StartFollowing();
    Step(1);  // heading +Z toward A
    EXPECT_NEAR(rig->transform().forward().z, 1, 1e-4);
    Step(3);  // A reached, then toward B along +X
    EXPECT_NEAR(rig->transform().forward().x, 1, 1e-4);
}

}  // namespace

#include "engine/data/Reflection.h"

namespace {

// The mover as a scene file sets it up: its path by reference and a call
// wired to waypoint "B" that switches a light off.
TEST_F(PathTest, SceneFileSetUpWithWiredWaypointCalls) {
    auto* light = Make("Light");
    auto* other = Make("Rider");
    other->SetActive(false);  // scene objects are filled in before they wake
    const TypeInfo* info = TypeRegistry::Find("PathMover");
    ASSERT_NE(info, nullptr);
    Component* c = AddComponentByName(other, "PathMover");
    ASSERT_NE(c, nullptr);
    ReadContext ctx("level.json");
    ctx.resolve = [&](const Json& id, std::string&) -> Object* {
        if (id == 1) return pathObj;
        if (id == 2) return light;
        return nullptr;
    };
    const Json fields = Json::parse(R"({
        "path": 1, "speed": 10, "loop": false, "faceForward": false,
        "waypointEvents": [
            {"onReached": []},
            {"onReached": [{"target": 2, "component": "GameObject", "method": "SetActive", "argument": false}]}
        ]})");
    EXPECT_TRUE(info->ReadFields(info->fromComponent(c), fields, ctx));
    ctx.RunDeferred();
    EXPECT_EQ(ctx.errors(), 0);
    other->SetActive(true);
    auto* m = static_cast<PathMover*>(c);
    ASSERT_EQ(m->waypointEvents().size(), 4u);  // one per waypoint; the two wired ones kept
    m->StartFollowing();
    Step(1);
    EXPECT_TRUE(light->activeSelf());
    Step(1);
    EXPECT_FALSE(light->activeSelf());
    EXPECT_EQ(m->currentPoint(), 1);
}

TEST_F(PathTest, TooManyWiredEventsAreDroppedWithAWarning) {
    auto* other = Make("Rider");
    other->SetActive(false);
    auto* m = other->AddComponent<PathMover>();
    m->path = &pathObj->transform();
    m->waypointEvents().resize(6);
    other->SetActive(true);
    EXPECT_EQ(m->waypointEvents().size(), 4u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "6 waypoint events for 4 waypoints"));
}

}  // namespace
