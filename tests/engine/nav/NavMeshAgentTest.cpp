// Agents on small levels built in code: walking around walls, stopping,
// path requests, partial paths, re-snapping, velocity from root motion, bad input.
#include "NavTestScene.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace nav_test {
namespace {

using engine::LogLevel;
using engine::NavMesh;
using engine::NavMeshPath;
using engine::NavMeshPathStatus;
using engine::Quat;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A 20 x 20 floor cut in two by a wall along x with gaps at both ends.
class WallLevel : public NavTest {
protected:
    void SetUp() override {
        Floor(Vec3(0), Vec3(20, 0, 20));
        Wall(Vec3(0, 0, 0), Vec3(14, 2, 0.6f));
        ASSERT_TRUE(NavMesh::Build());
    }
};

TEST_F(WallLevel, AgentWalksAroundTheWallAndStopsWithinItsStoppingDistance) {
    auto* a = Agent(Vec3(0, 0, -5));
    a->stoppingDistance = 1.0f;
    Tick();
    ASSERT_TRUE(a->isOnNavMesh());
    const Vec3 goal(0, 0, 5);
    ASSERT_TRUE(a->SetDestination(goal));

    bool crossedWall = false;
    int frames = 0;
    for (; frames < 900; ++frames) {
        Tick();
        const Vec3 p = a->transform().position();
        // The wall spans |x| < 7, |z| < 0.3; the agent's centre keeps its radius off it.
        if (std::fabs(p.x) < 7.0f && std::fabs(p.z) < 0.3f + 0.4f) crossedWall = true;
        if (a->remainingDistance() <= a->stoppingDistance && glm::length(a->velocity()) < 0.05f) break;
    }
    EXPECT_FALSE(crossedWall);
    ASSERT_LT(frames, 900) << "the agent never arrived";
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
    EXPECT_LE(Flat(a->transform().position(), goal), a->stoppingDistance + 0.05f);
    // It stopped short of the goal instead of walking on to it.
    EXPECT_GT(Flat(a->transform().position(), goal), 0.5f);
    EXPECT_EQ(a->desiredVelocity(), Vec3(0));
    // The detour is much longer than the straight 10 m.
    EXPECT_GT(frames * kFrame * a->speed, 13.0f);
}

TEST_F(WallLevel, PathIsPendingForExactlyOneUpdate) {
    auto* a = Agent(Vec3(0, 0, -5));
    Tick();
    ASSERT_TRUE(a->SetDestination(Vec3(0, 0, 5)));
    EXPECT_TRUE(a->pathPending());
    EXPECT_FALSE(a->hasPath());
    EXPECT_EQ(a->remainingDistance(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(a->desiredVelocity(), Vec3(0));

    Tick();
    EXPECT_FALSE(a->pathPending());
    EXPECT_TRUE(a->hasPath());
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
    // Around the wall: longer than the straight line, and a finite value.
    EXPECT_GT(a->remainingDistance(), 12.0f);
    EXPECT_LT(a->remainingDistance(), 30.0f);
    EXPECT_GT(glm::length(a->desiredVelocity()), 0.1f);

    // A new destination is pending again until the next update; the old path stays meanwhile.
    ASSERT_TRUE(a->SetDestination(Vec3(5, 0, -5)));
    EXPECT_TRUE(a->pathPending());
    Tick();
    EXPECT_FALSE(a->pathPending());
    EXPECT_LT(a->remainingDistance(), 6.0f);

    a->ResetPath();
    EXPECT_FALSE(a->hasPath());
    EXPECT_FALSE(a->pathPending());
    Tick();
    EXPECT_FALSE(a->hasPath());
    EXPECT_EQ(a->desiredVelocity(), Vec3(0));
}

TEST_F(WallLevel, TimeScaleZeroStandsAgentsStillButStillAnswersPaths) {
    auto* a = Agent(Vec3(-5, 0, -5));
    Tick();
    engine::Time::SetTimeScale(0);
    const Vec3 start = a->transform().position();
    ASSERT_TRUE(a->SetDestination(Vec3(5, 0, -5)));
    Tick(10);
    EXPECT_FALSE(a->pathPending());
    EXPECT_TRUE(a->hasPath());
    EXPECT_EQ(a->transform().position(), start);
    engine::Time::SetTimeScale(1);
    Tick(10);
    EXPECT_GT(a->transform().position().x, start.x + 0.1f);
}

// Two floors with a gap between them, and a point far from any floor.
TEST_F(NavTest, PathStatusForReachableUnreachableAndLostGoals) {
    Floor(Vec3(0, 0, 0), Vec3(10, 0, 10), "Main");
    Floor(Vec3(20, 0, 0), Vec3(10, 0, 10), "Island");
    ASSERT_TRUE(NavMesh::Build());

    struct Case {
        const char* name;
        Vec3 goal;
        NavMeshPathStatus status;
        bool hasPath;
    };
    const Case cases[] = {
        {"same floor", Vec3(3, 0, 3), NavMeshPathStatus::PathComplete, true},
        {"island across the gap", Vec3(20, 0, 0), NavMeshPathStatus::PathPartial, true},
        {"high above everything", Vec3(0, 100, 0), NavMeshPathStatus::PathInvalid, false},
        // The goal's search box reaches 2 m across and 4 m up or down from
        // it; the mesh ends 4.5 m west of the centre.
        {"off the edge, within the box", Vec3(-6.2f, 0, 0), NavMeshPathStatus::PathComplete, true},
        {"above the floor, within the box", Vec3(3, 3.5f, 3), NavMeshPathStatus::PathComplete, true},
        {"off the edge, beyond the box", Vec3(-7, 0, 0), NavMeshPathStatus::PathInvalid, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* a = Agent(Vec3(-3, 0, 0), c.name);
        Tick();
        ASSERT_TRUE(a->SetDestination(c.goal));
        Tick();
        EXPECT_EQ(a->pathStatus(), c.status);
        EXPECT_EQ(a->hasPath(), c.hasPath);
        if (c.status == NavMeshPathStatus::PathPartial) {
            // It walks to the edge nearest the goal and waits there.
            WalkUntilStopped(a, 600);
            EXPECT_GT(a->transform().position().x, 3.5f);
            EXPECT_LT(a->transform().position().x, 5.0f);
            EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathPartial);
        }
        engine::Engine::DestroyImmediate(&a->gameObject());
    }
}

TEST_F(WallLevel, AgentMovedByCodeSnapsBackOntoTheMeshAndKeepsItsGoal) {
    auto* parent = Make("Group");
    parent->transform().SetPosition(Vec3(6, 0, 6));
    struct Case {
        const char* name;
        void (*move)(engine::NavMeshAgent*, engine::GameObject*);
        Vec3 expected;  // world position on the floor
    };
    const Case cases[] = {
        {"teleport above the floor",
         [](engine::NavMeshAgent* a, engine::GameObject*) { a->transform().SetPosition(Vec3(-6, 1.5f, -6)); },
         Vec3(-6, 0, -6)},
        {"re-parented at spawn",
         [](engine::NavMeshAgent* a, engine::GameObject* p) {
             a->transform().SetParent(&p->transform(), false);
             a->transform().SetLocalPosition(Vec3(1, 0.5f, 1));
         },
         Vec3(7, 0, 7)},
        {"warp",
         [](engine::NavMeshAgent* a, engine::GameObject*) { EXPECT_TRUE(a->Warp(Vec3(3, 2, -7))); },
         Vec3(3, 0, -7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* a = Agent(Vec3(0, 0, -5), c.name);
        Tick();
        ASSERT_TRUE(a->SetDestination(Vec3(-2, 0, 5)));
        Tick(5);
        c.move(a, parent);
        Tick();
        ASSERT_TRUE(a->isOnNavMesh());
        const Vec3 p = a->transform().position();
        // Snapped onto the floor at the new place, not dragged back to the old one.
        EXPECT_NEAR(p.x, c.expected.x, 0.15f);
        EXPECT_NEAR(p.z, c.expected.z, 0.15f);
        EXPECT_NEAR(p.y, 0.0f, 0.2f);
        EXPECT_TRUE(a->hasPath() || a->pathPending());
        Tick();
        EXPECT_TRUE(a->hasPath());
        EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
        // And it walks on toward the old goal.
        const float before = a->remainingDistance();
        Tick(30);
        EXPECT_LT(a->remainingDistance(), before - 0.5f);
        engine::Engine::DestroyImmediate(&a->gameObject());
    }
}

// A chased goal moves every frame. Small moves slide the end of the path;
// a move behind a wall must still give a path around the wall.
TEST_F(WallLevel, MovingGoalIsFollowedAroundTheWall) {
    auto* a = Agent(Vec3(0, 0, -9));
    Tick();
    struct Step {
        const char* name;
        Vec3 goal;
        bool aroundWall;  // the path must pass an end of the wall (|x| > 7)
    };
    const Step steps[] = {
        {"south of the wall", Vec3(0, 0, -1.2f), false},
        {"a step along it", Vec3(0.4f, 0, -1.2f), false},
        {"just behind it", Vec3(0.4f, 0, 1.2f), true},
        {"a step along the far side", Vec3(-0.2f, 0, 1.3f), true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        ASSERT_TRUE(a->SetDestination(st.goal));
        Tick();
        EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
        NavMeshPath p;
        ASSERT_TRUE(a->GetPath(p));
        ASSERT_FALSE(p.corners.empty());
        EXPECT_LT(Flat(p.corners.back(), st.goal), 0.05f);
        bool passesEnd = false;
        for (const Vec3& c : p.corners) passesEnd |= std::fabs(c.x) > 7.0f;
        EXPECT_EQ(passesEnd, st.aroundWall);
    }
}

TEST_F(WallLevel, SetDestinationIsRefusedWhileDisabledOrOffTheMesh) {
    auto* a = Agent(Vec3(0, 0, -5), "Walker");
    auto* lost = Agent(Vec3(0, 0, 60), "Lost");
    Tick();
    EXPECT_TRUE(a->isOnNavMesh());
    EXPECT_FALSE(lost->isOnNavMesh());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "NavMeshAgent on 'Lost': no navigation mesh near"));
    EXPECT_FALSE(lost->SetDestination(Vec3(0, 0, 5)));

    a->SetEnabled(false);
    EXPECT_FALSE(a->isOnNavMesh());
    EXPECT_FALSE(a->SetDestination(Vec3(0, 0, 5)));
    EXPECT_FALSE(a->SetDestination(Vec3(0, 0, 5)));
    // A caller retrying every frame gets one warning, not one per call.
    EXPECT_EQ(log.Count(LogLevel::Warning, "NavMeshAgent on 'Walker': SetDestination refused: the agent is disabled"), 1);
    a->SetEnabled(true);
    EXPECT_TRUE(a->isOnNavMesh());
    EXPECT_TRUE(a->SetDestination(Vec3(0, 0, 5)));
}

TEST_F(NavTest, AgentsBeyondTheCrowdCapacityWaitForAFreeSlot) {
    engine::NavMeshSettings s;
    s.maxAgents = 1;
    NavMesh::SetSettings(s);
    Floor(Vec3(0), Vec3(10, 0, 10));
    ASSERT_TRUE(NavMesh::Build());
    auto* first = Agent(Vec3(-2, 0, 0), "First");
    auto* second = Agent(Vec3(2, 0, 0), "Second");
    Tick(3);
    EXPECT_TRUE(first->isOnNavMesh());
    EXPECT_FALSE(second->isOnNavMesh());
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "NavMeshAgent on 'Second': the crowd is full (1 agents"));
    first->gameObject().SetActive(false);
    Tick();
    EXPECT_TRUE(second->isOnNavMesh());
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

TEST_F(WallLevel, SetVelocityDrivesTheNextStepInsteadOfTheSteering) {
    auto* a = Agent(Vec3(0, 0, -5));
    a->updateRotation = false;
    Tick();
    ASSERT_TRUE(a->SetDestination(Vec3(0, 0, 5)));
    Tick();
    // Root motion pushes sideways (+x) although the path leads elsewhere first.
    const Vec3 before = a->transform().position();
    const Vec3 push(2.0f, 0, 0);
    a->SetVelocity(push);
    EXPECT_EQ(a->velocity(), push);
    Tick();
    const Vec3 moved = a->transform().position() - before;
    EXPECT_NEAR(moved.x, push.x * kFrame, 1e-3f);
    EXPECT_NEAR(moved.z, 0.0f, 1e-3f);
    EXPECT_TRUE(a->hasPath());

    // The set value lasts one step only: the steering takes over again.
    const Vec3 p1 = a->transform().position();
    Tick(10);
    EXPECT_GT(glm::length(a->transform().position() - p1), 0.0f);
    EXPECT_GT(glm::length(a->desiredVelocity()), 0.1f);

    // Root motion cannot push through the wall: the step follows the mesh surface.
    a->ResetPath();
    a->Warp(Vec3(0, 0, -1.5f));
    Tick();
    for (int i = 0; i < 30; ++i) {
        a->SetVelocity(Vec3(0, 0, 3));
        Tick();
    }
    EXPECT_LT(a->transform().position().z, -0.3f);
}

// A velocity set along the body's facing each step (root motion): the
// rotation update turns the body toward where the agent steers, at one turn
// rate per step however the turn is shared with code; and such agents are
// still pushed out of each other.
TEST_F(NavTest, VelocityAlongTheFacingTurnsTowardTheSteeringAndStillCollides) {
    Floor(Vec3(0), Vec3(20, 0, 20));
    ASSERT_TRUE(NavMesh::Build());
    for (bool codeTurnsToo : {false, true}) {
        SCOPED_TRACE(codeTurnsToo);
        auto* a = Agent(Vec3(0, 0, -5));
        a->angularSpeed = 90;
        a->transform().SetRotation(engine::math::LookRotation(Vec3(1, 0, 0)));
        Tick();
        ASSERT_TRUE(a->SetDestination(Vec3(0, 0, 6)));
        Tick();
        float turned = 0;
        for (int i = 0; i < 60; ++i) {
            const engine::Quat before = a->transform().rotation();
            if (codeTurnsToo && a->desiredVelocity() != Vec3(0))
                a->transform().SetRotation(engine::math::RotateTowards(
                    before, engine::math::LookRotation(a->desiredVelocity()), a->angularSpeed * kFrame));
            a->SetVelocity(a->transform().forward() * 1.0f);
            Tick();
            const float step = engine::math::Angle(before, a->transform().rotation());
            EXPECT_LE(step, a->angularSpeed * kFrame + 0.01f) << "frame " << i;
            turned += step;
        }
        // A quarter turn at 90 degrees a second: facing the goal after a second.
        EXPECT_NEAR(turned, 90, 6);
        EXPECT_GT(a->transform().forward().z, 0.95f);
        engine::Engine::DestroyImmediate(&a->gameObject());
    }

    // Two bodies walking straight at each other by set velocities.
    auto* l = Agent(Vec3(-2, 0, 8), "Left");
    auto* r = Agent(Vec3(2, 0, 8), "Right");
    for (auto* a : {l, r}) a->updateRotation = false;
    Tick();
    for (int i = 0; i < 120; ++i) {
        l->SetVelocity(Vec3(1, 0, 0));
        r->SetVelocity(Vec3(-1, 0, 0));
        Tick();
    }
    const float apart = Flat(l->transform().position(), r->transform().position());
    EXPECT_GT(apart, l->radius + r->radius - 0.15f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WallLevel, PositionAndRotationUpdatesCanBeSwitchedOff) {
    auto* a = Agent(Vec3(-5, 0, -5));
    a->updatePosition = false;
    Tick();
    const Vec3 start = a->transform().position();
    ASSERT_TRUE(a->SetDestination(Vec3(5, 0, -5)));
    Tick(60);
    // The simulation moves on while the transform stays.
    EXPECT_EQ(a->transform().position(), start);
    EXPECT_GT(a->nextPosition().x, start.x + 1.0f);
    // Switched back on, the transform jumps to the agent, not the agent to the transform.
    a->updatePosition = true;
    Tick();
    EXPECT_NEAR(a->transform().position().x, a->nextPosition().x, 1e-4f);
    EXPECT_GT(a->transform().position().x, start.x + 1.0f);

    // Rotation follows the motion (+x) unless switched off.
    const Vec3 fwd = a->transform().forward();
    EXPECT_GT(fwd.x, 0.9f);
    a->updateRotation = false;
    ASSERT_TRUE(a->SetDestination(Vec3(5, 0, -9)));
    Tick(20);
    EXPECT_NEAR(glm::dot(a->transform().forward(), fwd), 1.0f, 1e-4f);
}

// A step that moves and turns the agent writes its transform once (each
// write marks the whole hierarchy under it moved), and the pose it writes is
// still the whole one: position and facing.
TEST_F(WallLevel, EachStepWritesTheAgentsTransformAtMostOnce) {
    auto* a = Agent(Vec3(0, 0, -5));
    Tick();
    ASSERT_TRUE(a->SetDestination(Vec3(0, 0, 5)));
    int movedAndTurned = 0;
    for (int f = 0; f < 300; ++f) {
        const std::uint32_t before = a->transform().changeCount();
        const Vec3 p0 = a->transform().position();
        const Quat r0 = a->transform().rotation();
        Tick();
        const std::uint32_t writes = a->transform().changeCount() - before;
        ASSERT_LE(writes, 1u) << "frame " << f;
        const bool moved = a->transform().position() != p0;
        const bool turned = a->transform().rotation() != r0;
        if (moved && turned) ++movedAndTurned;
        if (moved || turned) {
            EXPECT_EQ(writes, 1u) << "frame " << f;
        }
    }
    // The way round the wall turns the agent while it walks.
    EXPECT_GT(movedAndTurned, 10);
    // It faces the way it walks.
    const Vec3 v = a->velocity();
    if (glm::length(v) > 0.1f) {
        EXPECT_GT(glm::dot(a->transform().forward(), glm::normalize(v)), 0.8f);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// The agents' loops read ahead of the agent they work on: with more agents
// than they read ahead, each one still gets its path, walks, and carries the
// objects below it along.
TEST_F(WallLevel, EveryAgentOfARowGetsItsPathAndMovesItsHierarchy) {
    std::vector<engine::NavMeshAgent*> agents;
    std::vector<engine::GameObject*> heads;
    for (int i = 0; i < 14; ++i) {
        auto* a = Agent(Vec3(-6.5f + i, 0, -5), "Agent" + std::to_string(i));
        auto* body = Make("Body", &a->gameObject());
        heads.push_back(Make("Head", body));
        heads.back()->transform().SetLocalPosition(Vec3(0, 1.7f, 0));
        agents.push_back(a);
    }
    Tick();
    for (auto* a : agents) ASSERT_TRUE(a->SetDestination(a->transform().position() + Vec3(0, 0, -3)));
    Tick();
    for (std::size_t i = 0; i < agents.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(agents[i]->pathPending());
        EXPECT_EQ(agents[i]->pathStatus(), NavMeshPathStatus::PathComplete);
    }
    std::vector<Vec3> start;
    for (auto* a : agents) start.push_back(a->transform().position());
    Tick(60);
    for (std::size_t i = 0; i < agents.size(); ++i) {
        SCOPED_TRACE(i);
        const Vec3 p = agents[i]->transform().position();
        EXPECT_LT(p.z, start[i].z - 1.0f);
        EXPECT_LT(glm::length(heads[i]->transform().position() - (p + Vec3(0, 1.7f, 0))), 1e-4f);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Between steps, the path state answers what the crowd holds now, also
// right after code reset the path or moved the agent.
TEST_F(WallLevel, PathStateBetweenStepsFollowsCodeThatChangesThePath) {
    struct Case {
        const char* what;
        void (*change)(engine::NavMeshAgent&);
    };
    const Case cases[] = {
        {"reset, then a new goal", [](engine::NavMeshAgent& a) {
             a.ResetPath();
             a.SetDestination(Vec3(5, 0, -5));
         }},
        {"warp", [](engine::NavMeshAgent& a) { a.Warp(Vec3(-5, 0, -4)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* a = Agent(Vec3(0, 0, -5));
        Tick();
        ASSERT_TRUE(a->SetDestination(Vec3(0, 0, 5)));
        Tick(3);
        ASSERT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
        c.change(*a);
        EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathInvalid);
        EXPECT_FALSE(a->hasPath());
        Tick();
        EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
        EXPECT_TRUE(a->hasPath());
        a->gameObject().SetActive(false);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// The cheap arrival question answers exactly what the distance along the
// path answers: near the wall's end the straight line is shorter than the
// way round, and within the last centimetre the path counts as 0.
TEST_F(WallLevel, RemainingDistanceAtMostAnswersAsTheDistanceAlongThePath) {
    // With no stopping distance the step measures the path only in its last
    // centimetre, so the limits below meet the quick answer.
    auto* a = Agent(Vec3(0, 0, -5));
    Tick();
    ASSERT_TRUE(a->SetDestination(Vec3(0, 0, 5)));
    Tick();
    // Straight 10 m, round the wall more than 12: 11 is within the line, not the path.
    ASSERT_GT(a->remainingDistance(), 12.0f);
    Tick();
    EXPECT_FALSE(a->RemainingDistanceAtMost(11.0f));
    const float limits[] = {-1.0f, 0.0f, 0.005f, 0.5f, 1.0f, 2.0f, 5.0f, 11.0f, 30.0f, kNaN,
                            std::numeric_limits<float>::infinity()};
    int yes = 0, no = 0;
    for (int f = 0; f < 900; ++f) {
        // One limit a frame, asked first: the answer is not the cached distance.
        const float d = limits[f % std::size(limits)];
        const bool quick = a->RemainingDistanceAtMost(d);
        EXPECT_EQ(quick, a->remainingDistance() <= d) << "frame " << f << ", limit " << d << ", distance "
                                                       << a->remainingDistance();
        (quick ? yes : no) += 1;
        Tick();
    }
    EXPECT_GT(yes, 100);
    EXPECT_GT(no, 100);

    // A goal 5 mm away counts as reached, even against a 1 mm limit.
    const Vec3 here = a->nextPosition();
    ASSERT_TRUE(a->SetDestination(here + Vec3(0.005f, 0, 0)));
    Tick();
    EXPECT_TRUE(a->RemainingDistanceAtMost(0.001f));
    EXPECT_EQ(a->remainingDistance(), 0.0f);
    // Without a path nothing is reached, whatever the limit.
    a->ResetPath();
    EXPECT_FALSE(a->RemainingDistanceAtMost(1000.0f));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// A turn queued in the animation step (root motion) ends where the same turn
// written at once ends, bit for bit, with one transform write a frame; a
// later write by code that turns the body replaces it, one that only moves it
// does not; an agent switched off writes its queued turn then.
TEST_F(NavTest, AQueuedTurnIsWrittenWithTheStepAsATurnWrittenAtOnceWouldBe) {
    Floor(Vec3(0), Vec3(20, 0, 20));
    ASSERT_TRUE(NavMesh::Build());
    std::vector<std::pair<Vec3, Quat>> trace[2];
    for (bool queued : {false, true}) {
        SCOPED_TRACE(queued);
        auto* a = Agent(Vec3(0, 0, -5));
        a->angularSpeed = 90;
        a->transform().SetRotation(engine::math::LookRotation(Vec3(1, 0, 0)));
        Tick();
        ASSERT_TRUE(a->SetDestination(Vec3(3, 0, 6)));
        Tick();
        engine::Transform& t = a->transform();
        for (int i = 0; i < 90; ++i) {
            a->SetVelocity(t.forward() * 1.0f);
            if (a->desiredVelocity() != Vec3(0)) {
                const Quat now = queued ? a->bodyRotation() : t.rotation();
                const Quat next =
                    engine::math::RotateTowards(now, engine::math::LookRotation(a->desiredVelocity()), 40 * kFrame);
                if (queued) {
                    a->QueueRotation(next);
                    EXPECT_TRUE(a->hasQueuedRotation());
                } else {
                    t.SetRotation(next);
                }
            }
            const std::uint32_t before = t.changeCount();
            Tick();
            if (queued) {
                EXPECT_LE(t.changeCount() - before, 1u) << "frame " << i;
            }
            EXPECT_FALSE(a->hasQueuedRotation());
            trace[queued].emplace_back(t.position(), t.rotation());
        }
        engine::Engine::DestroyImmediate(&a->gameObject());
    }
    ASSERT_EQ(trace[0].size(), trace[1].size());
    for (std::size_t i = 0; i < trace[0].size(); ++i) {
        EXPECT_EQ(trace[0][i].first, trace[1][i].first) << "frame " << i;
        EXPECT_EQ(trace[0][i].second, trace[1][i].second) << "frame " << i;
    }

    auto* a = Agent(Vec3(0, 0, -5));
    a->updateRotation = false;
    Tick();
    engine::Transform& t = a->transform();
    const Quat east = engine::math::LookRotation(Vec3(1, 0, 0));
    const Quat north = engine::math::LookRotation(Vec3(0, 0, 1));
    t.SetRotation(engine::math::LookRotation(Vec3(-1, 0, 0)));
    // A turn by code after the queued one wins.
    a->QueueRotation(east);
    EXPECT_EQ(a->bodyRotation(), east);
    t.SetRotation(north);
    EXPECT_EQ(a->bodyRotation(), north);
    Tick();
    EXPECT_EQ(t.rotation(), north);
    // A move by code keeps it.
    a->QueueRotation(east);
    t.SetPosition(t.position() + Vec3(0.5f, 0, 0));
    Tick();
    EXPECT_EQ(t.rotation(), east);
    // Switched off before the step: written then.
    a->QueueRotation(north);
    a->SetEnabled(false);
    EXPECT_EQ(t.rotation(), north);
    // Off the mesh: written at once.
    a->SetEnabled(true);
    Tick();
    a->Warp(Vec3(100, 0, 100));
    ASSERT_FALSE(a->isOnNavMesh());
    a->QueueRotation(east);
    EXPECT_EQ(t.rotation(), east);
    EXPECT_FALSE(a->hasQueuedRotation());
}

TEST_F(WallLevel, NonFiniteInputIsRefusedWithAClearError) {
    auto* a = Agent(Vec3(0, 0, -5), "Walker");
    Tick();
    ASSERT_TRUE(a->isOnNavMesh());
    const Vec3 bad(kNaN, 0, 1);

    EXPECT_FALSE(a->SetDestination(bad));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "NavMeshAgent on 'Walker': SetDestination to a non-finite point"));
    EXPECT_FALSE(a->pathPending());

    EXPECT_FALSE(a->Warp(bad));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "NavMeshAgent on 'Walker': Warp to a non-finite position"));
    EXPECT_TRUE(a->isOnNavMesh());

    a->SetVelocity(Vec3(0, kNaN, 0));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "NavMeshAgent on 'Walker': velocity"));
    const Vec3 p = a->transform().position();
    Tick();
    EXPECT_TRUE(engine::math::IsFinite(a->transform().position()));
    EXPECT_EQ(a->transform().position(), p);

    // A transform moved to NaN by code takes the agent off the mesh, once, with one error.
    log.Clear();
    a->transform().SetPosition(Vec3(kNaN, kNaN, kNaN));
    Tick(3);
    EXPECT_FALSE(a->isOnNavMesh());
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "NavMeshAgent on 'Walker': position (nan, nan, nan) is not finite"));
    // Moved back to a real place it rejoins the mesh.
    a->transform().SetPosition(Vec3(2, 0, -5));
    Tick();
    EXPECT_TRUE(a->isOnNavMesh());
}

}  // namespace
}  // namespace nav_test
