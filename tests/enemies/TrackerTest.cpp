/*
 * Checks frame by frame when a raised signal can be heard and when a tracked target is given up. A
 * small probe component notes the frame number whenever the signal is audible, and the tests
 * compare that with the frame of the raise. The target tests set a target, tick and read the
 * target type back. The place of each Tick matters, because a signal or a destroyed object changes
 * state only as frames run.
 */
#include "EngineFixture.h"

#include "enemies/ActivateSignal.h"
#include "enemies/Tracker.h"
#include <vector>

using namespace engine;

namespace {

class Listener : public Component {
public:
    ActivateSignal* signal = nullptr;
    std::vector<std::uint64_t> heard;

protected:
    // Notes every audible frame, not just the first, so a list of size one proves the signal was
    // heard once.
    void Update() override {
        if (signal && signal->CanBeHeard()) heard.push_back(Time::frameCount());
    }
};

class TrackerTest : public shamble_test::EngineTest {};

TEST_F(TrackerTest, SignalIsHeardExactlyOnceUnderBothUpdateOrders) {
    struct Case {
        const char* name;
        bool listenerFirst;
        std::uint64_t heardAt;  // frames after the one in which it was raised
    };
    // The order of the AddComponent calls below decides who updates first. Raised in frame 10, the
    // signal is heard in frame 12 by a listener that runs before it, and in frame 11 by one that
    // runs after it.
    const Case cases[] = {{"listener updates first", true, 2}, {"signal updates first", false, 1}};
    for (auto& c : cases) {
        GameObject* g = Make("zombie");
        Listener* l = nullptr;
        if (c.listenerFirst) l = g->AddComponent<Listener>();
        auto* s = g->AddComponent<ActivateSignal>();
        if (!c.listenerFirst) l = g->AddComponent<Listener>();
        l->signal = s;
        Tick();
        std::uint64_t raised = Time::frameCount();
        s->Signal();
        s->Signal();  // raising again while pending changes nothing
        Tick(5);
        ASSERT_EQ(l->heard.size(), 1u) << c.name;
        EXPECT_EQ(l->heard[0] - raised, c.heardAt) << c.name;
        EXPECT_FALSE(s->enabled()) << c.name;
        Engine::DestroyImmediate(g);
    }
}

TEST_F(TrackerTest, SignalRaisedThenPooledIsNeverHeard) {
    GameObject* g = Make("zombie");
    auto* s = g->AddComponent<ActivateSignal>();
    auto* l = g->AddComponent<Listener>();
    l->signal = s;
    Tick();
    s->Signal();
    // Switched off before any frame has run since the raise, so the pending signal must not
    // survive into the next activation.
    g->SetActive(false);
    Tick();
    g->SetActive(true);
    Tick(3);
    EXPECT_TRUE(l->heard.empty());
}

TEST_F(TrackerTest, DestroyedTargetDropsToNoTargetNextFrame) {
    auto* tr = Make("zombie")->AddComponent<Tracker>();
    EXPECT_FALSE(tr->enabled());
    GameObject* player = Make("player");
    tr->DoTarget(&player->transform());
    EXPECT_TRUE(tr->enabled());
    Tick();
    EXPECT_EQ(tr->TrackingType(), Tracker::TYPE::TRANSFORM);
    Engine::Destroy(player);
    Tick();
    EXPECT_EQ(tr->TrackingType(), Tracker::TYPE::TRANSFORM);  // gone only at this frame's end
    Tick();
    EXPECT_EQ(tr->TrackingType(), Tracker::TYPE::NO_TARGET);
    EXPECT_FALSE(tr->enabled());
}

TEST_F(TrackerTest, ClearKeepsOldReferenceAndPointsAreNeverDropped) {
    auto* tr = Make("zombie")->AddComponent<Tracker>();
    GameObject* player = Make("player");
    tr->DoTarget(&player->transform());
    tr->ClearTarget();
    EXPECT_EQ(tr->TrackingType(), Tracker::TYPE::NO_TARGET);
    // Only the type tells whether there is a target; the pointer alone may be left over from
    // before the clear.
    EXPECT_EQ(tr->TransformTarget(), &player->transform());
    tr->DoTarget(Vec3(1, 2, 3));
    Tick(3);
    EXPECT_EQ(tr->TrackingType(), Tracker::TYPE::POSITIONAL);
    EXPECT_EQ(tr->PositionTarget(), Vec3(1, 2, 3));
}

TEST_F(TrackerTest, WarmUpHooksLeaveNoObjectBehind) {
    Tracker::Preload();
    ActivateSignal::Preload();
    Tick();
    EXPECT_EQ(engine().Find("[TrackerExtension Preload]"), nullptr);
    EXPECT_EQ(engine().Find("[ActivateSignal Preload]"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
