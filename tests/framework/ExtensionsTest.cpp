// Extension functions and small utilities.
#include "EngineFixture.h"
#include "engine/core/Math.h"
#include "framework/EnumUtil.h"
#include "framework/FastMessageSystem.h"
#include "framework/GameObjectExtension.h"
#include "framework/LayerMaskExtension.h"
#include "framework/SingleVantryLayer.h"
#include "framework/TransformExtension.h"
#include "framework/TransformExtensionPreload.h"
#include "framework/Util.h"
#include <functional>
#include <map>
#include <set>
#include <string>

namespace {

using engine::Quat;
using engine::Vec3;
namespace m = engine::math;

class ExtensionsTest : public shamble_test::EngineTest {
protected:
    // Runs `fn` inside a frame whose deltaTime is dt.
    template <class F>
    void InFrame(float dt, F fn) {
        // fn is called from a component's Update so that code reading the frame time sees dt,
        // which a direct call from the test body would not guarantee.
        struct Caller : engine::Component {
            std::function<void()> fn;
            void Update() override {
                if (fn) fn();
                // Dropped after its first run: the lambdas passed in capture locals of the test by
                // reference and must not be called again.
                fn = nullptr;
            }
        };
        auto* c = Make("Caller")->AddComponent<Caller>();
        c->fn = fn;
        Tick(1, dt);
        // Removed at once rather than at the end of a frame, so the next table row starts without
        // a leftover Caller.
        engine::Engine::DestroyImmediate(&c->gameObject());
    }
};

float Yaw(const Quat& q) { return m::ToEuler(q).y; }

// The speed is in degrees per second: 150 over a frame of 0.1 s allows 15 degrees of the 90 needed
// to face a target on the right, while 100000 allows far more than the whole turn, so the rotation
// stops exactly at the goal.
TEST_F(ExtensionsTest, LookAtExTurnsAtALimitedSpeed) {
    struct Row {
        const char* name;
        Vec3 target;
        float speed;
        bool ignoreY;
        float startYaw;
        float dt;
        float expectedYaw;    // of the rotation after one call
        bool expectLevel;     // no pitch
    };
    // With ignoreY the height of the target drops out: {0, 50, 10} counts as straight ahead, so
    // yaw goes from 30 to 0. For {0, 20, 0} nothing horizontal is left, and a target at the
    // object's own position has no direction either; both keep the starting yaw of 30.
    const Row rows[] = {
        {"speed 0 leaves the rotation", {10, 0, 0}, 0, true, 0, 0.1f, 0, true},
        {"limited step toward a target to the right", {10, 0, 0}, 150, true, 0, 0.1f, 15, true},
        {"large speed arrives in one call", {10, 0, 0}, 100000, true, 0, 0.1f, 90, true},
        {"ignoreY keeps the turn horizontal", {0, 50, 10}, 100000, true, 30, 0.1f, 0, true},
        {"target straight above with ignoreY: no turn", {0, 20, 0}, 100000, true, 30, 0.1f, 30, true},
        {"target at the object itself: no turn", {0, 0, 0}, 100000, false, 30, 0.1f, 30, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        engine::GameObject* go = Make("Turner");
        go->transform().SetRotation(m::Euler(0, r.startYaw, 0));
        const Quat before = go->transform().rotation();
        InFrame(r.dt, [&] { TransformExtension::LookAtEx(go->transform(), r.target, r.speed, r.ignoreY); });
        const Quat after = go->transform().rotation();
        // Compared as an angle difference, so that 0 and 360 degrees count as the same yaw.
        EXPECT_NEAR(m::DeltaAngle(Yaw(after), r.expectedYaw), 0, 1e-3f);
        if (r.expectLevel) {
            const Vec3 fwd = after * engine::kForward;
            // A level forward vector equals its own projection on the ground plane, so the angle
            // between the two is its pitch.
            EXPECT_NEAR(m::Angle(fwd, m::ProjectOnPlane(fwd, engine::kUp)), 0, 1e-3f);
        }
        if (r.speed == 0) {
            // Stricter than the yaw check above: with speed 0 the quaternion has to come back
            // exactly as it was.
            EXPECT_EQ(after, before);
        }
        engine::Engine::DestroyImmediate(go);
    }
}

// The target at {0, 10, 10} lies 45 degrees up, so only a turn that includes pitch can face it.
// The second call starts from the goal and must neither overshoot nor drift. This test also goes
// through the overload that takes a Transform as its target.
TEST_F(ExtensionsTest, LookAtExWithoutIgnoreYPitchesAndStaysAtTheGoal) {
    engine::GameObject* go = Make("Turner");
    engine::GameObject* target = Make("Target");
    target->transform().SetPosition({0, 10, 10});
    InFrame(0.1f, [&] {
        TransformExtension::LookAtEx(go->transform(), target->transform(), 100000, false);
        TransformExtension::LookAtEx(go->transform(), target->transform(), 100000, false);
    });
    const Vec3 fwd = go->transform().forward();
    EXPECT_NEAR(m::Angle(fwd, m::Normalized(Vec3{0, 10, 10})), 0, 0.05f);
}

TEST_F(ExtensionsTest, TransformExtensionPreloadLeavesNoTrace) {
    TransformExtensionPreload::Preload();
    engine::GameObject* go = engine().Find("[TransformExtension Preload]");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->transform().position(), Vec3(-9999));
    EXPECT_EQ(go->transform().rotation(), engine::kIdentity);
    // Already marked for destruction yet still found by name; it disappears only with the Tick
    // below.
    EXPECT_TRUE(go->isDestroying());
    Tick();
    EXPECT_EQ(engine().Find("[TransformExtension Preload]"), nullptr);
    bool registered = false;
    // The hook is looked up by both name and group, since a hook registered in another start-up
    // group would run at a different time.
    for (const auto& e : engine::StartupHooks::All())
        registered |= e.name == "TransformExtensionPreload.Preload" && e.group == engine::StartupGroup::AfterSceneLoad;
    EXPECT_TRUE(registered);
}

// Counts the callbacks, which shows switches that activeSelf alone would hide, such as a redundant
// off and on again.
struct ActivityCounter : engine::Component {
    int activations = 0, deactivations = 0;
    void OnActivate() override { ++activations; }
    void OnDeactivate() override { ++deactivations; }
};

TEST_F(ExtensionsTest, SetActiveExSwitchesOnlyOnARealChange) {
    struct Row {
        const char* name;
        bool parentActive;
        bool selfActive;
        bool set;
        bool expectedSelf;
        int expectedActivations;  // after the initial set-up
        int expectedDeactivations;
    };
    // The last row separates the object's own flag from its effective state: the child is inactive
    // only because of its parent, its own flag is already true, so setting true changes nothing
    // and fires no callback.
    const Row rows[] = {
        {"active, set true", true, true, true, true, 0, 0},
        {"active, set false", true, true, false, false, 0, 1},
        {"inactive, set true", true, false, true, true, 1, 0},
        {"inactive, set false", true, false, false, false, 0, 0},
        {"inactive only through the parent, set true", false, true, true, true, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        engine::GameObject* parent = Make("Parent");
        engine::GameObject* go = Make("Child", parent);
        auto* counter = go->AddComponent<ActivityCounter>();
        go->SetActive(r.selfActive);
        parent->SetActive(r.parentActive);
        // The set-up above can fire callbacks of its own, so the counts restart here and cover
        // just the SetActiveEx call.
        counter->activations = counter->deactivations = 0;
        GameObjectExtension::SetActiveEx(go, r.set);
        EXPECT_EQ(go->activeSelf(), r.expectedSelf);
        EXPECT_EQ(counter->activations, r.expectedActivations);
        EXPECT_EQ(counter->deactivations, r.expectedDeactivations);
        engine::Engine::DestroyImmediate(parent);
    }
    // Passes if it returns without crashing; a null object is accepted input.
    GameObjectExtension::SetActiveEx(nullptr, true);  // nothing to switch
}

TEST_F(ExtensionsTest, LayersAndMasks) {
    struct Row {
        engine::LayerMask mask;
        int layer;
        bool expected;
    };
    // The layer is reduced to its low five bits before the test: 33 & 31 is 1, which is set in
    // 0b10, while 32 & 31 is 0, which is not. Layer 31 uses the sign bit of the mask, and -1 has
    // every bit set.
    const Row rows[] = {
        {0, 0, false},
        {1, 0, true},
        {0b1000, 3, true},
        {0b1000, 4, false},
        {0b10, 33, true},   // wraps: bit 1
        {0b10, 32, false},  // wraps: bit 0
        {static_cast<engine::LayerMask>(0x80000000u), 31, true},
        {-1, 17, true},
        {0b10, -31, true},  // -31 & 31 == 1
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mask " << r.mask << " layer " << r.layer);
        EXPECT_EQ(LayerMaskExtension::ContainsLayer(r.mask, r.layer), r.expected);
    }

    SingleVantryLayer l;
    EXPECT_EQ(l.LayerIndex(), 0);
    EXPECT_EQ(l.Mask(), 1);
    struct SetRow {
        int value;
        int expected;
    };
    // The rows run in order on one object, so a refused value shows up as the previous index.
    // After Set(5), the values 0, 32 and -1 all leave 5 in place; 31 and 1 are accepted. Layer 0
    // is therefore the initial state but cannot be set again.
    const SetRow sets[] = {{5, 5}, {0, 5}, {32, 5}, {-1, 5}, {31, 31}, {1, 1}};
    for (const SetRow& s : sets) {
        l.Set(s.value);
        EXPECT_EQ(l.LayerIndex(), s.expected) << "Set(" << s.value << ")";
    }
    l.Set(31);
    // Layer 31 lands in the sign bit and makes the signed mask negative, hence the comparison as
    // unsigned.
    EXPECT_EQ(static_cast<std::uint32_t>(l.Mask()), 0x80000000u);
}

// Declared out of numeric order and with a gap, so neither declaration order nor counting up from
// 0 would give the expected list.
enum class Five { E = 40, A = 0, C = 2, B = 1, D = 3 };

}  // namespace

// The values are listed in the same unsorted order (40, 0, 2, 1, 3), which leaves the sorting to
// EnumUtil. The anonymous namespace is closed around this line so that the macro expands at global
// scope.
SHAMBLE_ENUM_VALUES(Five, Five::E, Five::A, Five::C, Five::B, Five::D);

namespace {

TEST_F(ExtensionsTest, EnumUtilListsValuesInAscendingOrder) {
    // Checked while compiling, so Count has to stay usable in constant expressions.
    static_assert(EnumUtil::Count<Five>() == 5);
    const std::vector<Five> expected = {Five::A, Five::B, Five::C, Five::D, Five::E};
    const auto values = EnumUtil::GetValues<Five>();
    EXPECT_EQ(std::vector<Five>(values.begin(), values.end()), expected);
    EXPECT_EQ(EnumUtil::ToList<Five>(), expected);
}

// Two steps add up: a blend that covers 30% of the gap at dt 0.1, then a constant step of
// constspeed * dt. From 0 to 10 with constspeed 1 that is 3 + 0.1 = 3.1, and downward from 10 it
// is 7 - 0.1 = 6.9. At dt 0.5 the result lands on the goal and does not pass it.
TEST_F(ExtensionsTest, SmoothValue) {
    struct Row {
        float actual, tweener, constspeed, dt, expected;
    };
    const Row rows[] = {
        {10, 0, 1, 0.1f, 3.1f},
        {10, 0, 1, 0.5f, 10},
        {0, 10, 1, 0.1f, 6.9f},   // downward: blend then step down
        {0, 10, 1, 0.5f, 0},      // never below the goal
        {5, 5, 1, 0.1f, 5},
        {10, 0, 20, 0.1f, 5},     // the constant step alone: 3 + 2
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.actual << " from " << r.tweener << " dt " << r.dt);
        float got = 0;
        // SmoothValue takes no time argument, so it has to run inside a frame of the wanted
        // length.
        InFrame(r.dt, [&] { got = Util::SmoothValue(r.actual, r.tweener, r.constspeed); });
        EXPECT_NEAR(got, r.expected, 1e-5f);
    }
}

// The gain grows with the size of the input until maxratio caps it: 2 becomes about 2.22, well
// under the cap of 2 * 3 = 6, while 100 is held to 100 * 3 = 300. Negative input mirrors positive
// input, and 0 stays 0.
TEST_F(ExtensionsTest, MouseAccelerate) {
    struct Row {
        float value, maxratio, expected;
    };
    const Row rows[] = {
        {0, 3, 0},
        {2, 3, static_cast<float>(2.0 * (1 / 16.2) * 18.0)},  // the curve is below the cap
        {-2, 3, -static_cast<float>(2.0 * (1 / 16.2) * 18.0)},
        {100, 3, 300},  // capped
        {-100, 3, -300},
    };
    for (const Row& r : rows) EXPECT_FLOAT_EQ(Util::MouseAccelerate(r.value, r.maxratio), r.expected) << r.value;
}

TEST_F(ExtensionsTest, RandomAreaNearPositionIsAHorizontalOffsetWithinTheRing) {
    for (int i = 0; i < 200; ++i) {
        // The centre is far from the origin on purpose: a result that included it would have y =
        // 100 and a length well outside 2 to 5.
        const Vec3 off = Util::RandomAreaNearPosition({100, 100, 100}, 2, 5);
        EXPECT_EQ(off.y, 0);
        const float len = m::Magnitude(off);
        // A zero draw of x and z gives no direction; otherwise within the ring.
        if (len != 0) {
            // The small margin absorbs float rounding when the direction is scaled to its length.
            EXPECT_GE(len, 2 - 1e-4f);
            EXPECT_LE(len, 5 + 1e-4f);
        }
    }
}

TEST_F(ExtensionsTest, GetDictRandomValue) {
    const std::map<std::string, int> dict = {{"a", 1}, {"b", 2}, {"c", 3}};
    std::set<int> seen;
    // With three entries, 200 draws make it practically certain that each value turns up at least
    // once.
    for (int i = 0; i < 200; ++i) seen.insert(Util::GetDictRandomValue(dict));
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(Util::GetDictRandomValue(std::map<int, int>{}), 0);
    // The single error belongs to the empty map, which yields a default value of 0; the 200 draws
    // before it must not log.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
}

// The option text holds four plain amounts and then a letter with an amount. The letters a to e,
// in either case, pick one of five further slots, so a full list has nine entries: "5,2,0,7,c3"
// gives 5, 2, 0, 7 and puts 3 in slot 6. The last positive entry supplies qty and objname, here 3
// and "reward_pas3".
TEST_F(ExtensionsTest, ParseOptionAmount) {
    struct Row {
        const char* name;
        const char* opt;
        int idx;
        std::vector<int> list;  // list idx afterwards
        int qty;
        const char* objname;
        bool error;
    };
    // A plain amount that does not parse is skipped, not stored as 0, so later entries move
    // forward: "x,3,,1,a2" keeps 3 and 1, then five letter slots, seven entries in all. In the two
    // error rows the target list keeps its old content, but qty and objname are still reset.
    const Row rows[] = {
        {"coins only", "5,0,0,0,a0", 1, {5, 0, 0, 0, 0, 0, 0, 0, 0}, 5, "reward_coin", false},
        {"the last positive wins", "5,2,0,7,c3", 1, {5, 2, 0, 7, 0, 0, 3, 0, 0}, 3, "reward_pas3", false},
        {"upper-case letter", "0,0,0,0,E9", 1, {0, 0, 0, 0, 0, 0, 0, 0, 9}, 9, "reward_pas5", false},
        {"nothing positive", "0,0,0,0,b0", 1, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, "", false},
        {"an unknown letter adds nothing", "0,4,0,0,z8", 1, {0, 4, 0, 0, 0, 0, 0, 0, 0}, 4, "reward_dia", false},
        {"amounts that do not parse are left out", "x,3,,1,a2", 1, {3, 1, 2, 0, 0, 0, 0}, 2, "reward_pas1", false},
        {"extra parts are ignored", "1,0,0,0,d0,99", 1, {1, 0, 0, 0, 0, 0, 0, 0, 0}, 1, "reward_coin", false},
        {"too few parts", "1,2,3", 1, {42}, 0, "", true},
        {"index outside the lists", "1,0,0,0,a0", 5, {42}, 0, "", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Cleared for each row, so the error count below belongs to one call.
        log.Clear();
        std::vector<std::vector<int>> lists = {{7}, {42}};
        // Neither -1 nor "old" is a valid outcome, so a row that left an output unwritten would
        // fail.
        int qty = -1;
        std::string objname = "old";
        Util::ParseOptionAmount(r.opt, r.idx, lists, qty, objname);
        EXPECT_EQ(lists[1], r.list);
        // The neighbouring list guards against writing to the wrong index.
        EXPECT_EQ(lists[0], std::vector<int>{7});
        EXPECT_EQ(qty, r.qty);
        EXPECT_EQ(objname, r.objname);
        EXPECT_EQ(log.Count(engine::LogLevel::Error), r.error ? 1 : 0);
    }
}

TEST_F(ExtensionsTest, FastMessageSystemQueuesAndEmpties) {
    // The queue is reached through static functions, so it is emptied first in case an earlier
    // sender left something in it.
    FastMessageSystem::ProcessQueue();
    FastMessageSystem::Send(FastMessageSystem::FMID::ZOMBIE_HAS_REACHED_DESTINATION);
    FastMessageSystem::Send(FastMessageSystem::FMID::ZOMBIE_HAS_REACHED_DESTINATION);
    // Two equal messages count as two; the queue does not merge duplicates.
    EXPECT_EQ(FastMessageSystem::Pending(), 2u);
    FastMessageSystem::ProcessQueue();
    EXPECT_EQ(FastMessageSystem::Pending(), 0u);
}

}  // namespace
