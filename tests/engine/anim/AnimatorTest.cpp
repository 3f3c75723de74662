/*
 * Runs animator state machines built from JSON through fixed frames and checks states, callback
 * order, parameters, root motion and bone look-up. Behaviours named in the JSON are created by
 * type name, which is why they have reflection records and a registration list at the end. They
 * report back through the trace, through their own fields, or by acting on an animator in
 * mid-update. The fixture connects the global trace to its own vector for the length of one test.
 * Expected times follow from frame count, step, speed and clip length, so these have to change
 * together.
 */
#include "AnimTestSupport.h"
#include "EngineFixture.h"

#include "engine/anim/AnimatorMoveHandler.h"
#include "engine/core/Math.h"
#include <cmath>
#include <fmt/format.h>
#include <string>

using namespace engine;
using namespace anim_test;

#include "engine/data/Reflection.h"
#include "TypeSetup.h"

// The record carries the name without its namespace, because that is what the JSON gives as
// "type". Listing `tag` lets each state label its own trace lines; `calls` is left out, as it is
// counted at run time.
SHAMBLE_RECORD_AS(anim_test::TraceBehaviour, "TraceBehaviour") {
    t.Base<engine::StateMachineBehaviour>();
    SHAMBLE_FIELD(tag);
}

namespace {

// The zombies' attack notifier in miniature: one hit per loop number at the
// first update at or after the mark, none while blending, none across a jump
// of a whole loop.
class MarkCounter : public StateMachineBehaviour {
public:
    float playbackTimeMark = 0.75f;
    // -1 matches no loop number, so a hit in loop 0 is not mistaken for a repeat.
    int lastLoopCount = -1;
    // Normalized time of the last update outside a blend, or of the entry if there was none yet;
    // the step `d` is measured from here.
    float markTime = 0;
    std::vector<float> times;  // normalized time of every update
    std::vector<float> hits;   // normalized time of every hit
    // Resets the loop count as well as the mark, so a state entered again can hit in a loop number
    // it has already used.
    void OnStateEnter(Animator&, const AnimatorStateInfo& info, int) override {
        lastLoopCount = -1;
        markTime = info.normalizedTime;
    }
    void OnStateUpdate(Animator& a, const AnimatorStateInfo& info, int layer) override {
        // Recorded ahead of the early returns, so blending and skipped updates are listed too.
        times.push_back(info.normalizedTime);
        // Leaves `markTime` where it was, so the first update after a blend measures its step
        // across the whole blend.
        if (a.IsInTransition(layer)) return;
        const float t = info.normalizedTime, d = t - markTime;
        // Moved before the range check, so after a jump or a rewind the next step is measured from
        // the new place and hits can resume.
        markTime = t;
        if (d <= 0 || d >= 1) return;
        // With a mark of 0.75, t = 1.80 has fraction 0.80 in loop 1 and hits if the last hit was
        // in loop 0; t = 1.85 is then refused because loop 1 is already noted.
        if (t - std::floor(t) >= playbackTimeMark && static_cast<int>(t) != lastLoopCount) {
            hits.push_back(t);
            lastLoopCount = static_cast<int>(t);
        }
    }
};
}  // namespace
// Just the mark can be set from JSON; the loop count and the two lists are run-time state.
SHAMBLE_RECORD(MarkCounter) {
    t.Base<engine::StateMachineBehaviour>();
    SHAMBLE_FIELD(playbackTimeMark);
}
namespace {

// Reassigns the controller, or destroys its object, from inside a callback.
class Saboteur : public StateMachineBehaviour {
public:
    std::string action;
    // Acts on every update it receives, not once. The later comparisons read `action` again after
    // a reassign or destroy, so a behaviour has to stay alive until its own callback returns.
    void OnStateUpdate(Animator& a, const AnimatorStateInfo&, int) override {
        if (action == "reassign") a.SetController(a.controller());
        if (action == "destroy") Engine::DestroyImmediate(&a.gameObject());
        if (action == "deactivate") a.gameObject().SetActive(false);
    }
};
}  // namespace
SHAMBLE_RECORD(Saboteur) {
    t.Base<engine::StateMachineBehaviour>();
    SHAMBLE_FIELD(action);
}
namespace {

// At its second update, does `action` to another animator (one that the
// same pass reaches later).
class Meddler : public StateMachineBehaviour {
public:
    // Static because the controller creates the behaviour, leaving the test no instance to fill in
    // beforehand. Both values outlive a test, so whoever sets `victim` must clear it again before
    // the animator goes away.
    static inline Animator* victim = nullptr;
    static inline std::string action;
    int updates = 0;
    void OnStateUpdate(Animator&, const AnimatorStateInfo&, int) override {
        // Counts first and tests the victim second, so updates without a victim count as well.
        // Equality with 2 makes each instance act at most once.
        if (++updates != 2 || !victim) return;
        if (action == "reassign") victim->SetController(victim->controller());
        if (action == "destroy") Engine::DestroyImmediate(&victim->gameObject());
        if (action == "deactivate") victim->gameObject().SetActive(false);
        if (action == "disable") victim->SetEnabled(false);
    }
};
}  // namespace
// Has no fields to list, since the victim and the action come from the statics.
SHAMBLE_RECORD(Meddler) { t.Base<engine::StateMachineBehaviour>(); }
namespace {

// Stands in for a component that takes over root motion: it adds up the displacement but never
// applies it, so any movement of the object must come from the animator.
class MoveCatcher : public Component, public IAnimatorMoveHandler {
public:
    Vec3 total{0};
    int calls = 0;
    void OnAnimatorMove() override {
        ++calls;
        // Reads the displacement inside the callback, so the animator has to store this frame's
        // value before it calls its handlers.
        total += GetComponent<Animator>()->deltaPosition();
    }
};

// Dyadic steps keep the sums exact.
constexpr float kDt = 0.125f;

// Idle --IsWalking--> Walk --!IsWalking--> Idle; any --Hurt--> Hurt --exit 1--> Idle;
// Walk --Attack--> Attack (0.5 s blend); Attack --exit 2--> Idle.
const char* kZombie = R"({
  "parameters": [
    {"name": "IsWalking", "type": "bool"},
    {"name": "Hurt", "type": "trigger"},
    {"name": "Attack", "type": "trigger"},
    {"name": "WALK_SPEED_MULTIPLIER", "type": "float", "default": 1},
    {"name": "Style", "type": "int", "default": 3},
    {"name": "Alert", "type": "bool", "default": true}
  ],
  "layers": [{
    "name": "Base Layer",
    "entry": "Idle",
    "states": [
      {"name": "Idle", "clip": {"length": 1, "loop": true}, "behaviours": [{"type": "TraceBehaviour", "fields": {"tag": "Idle"}}]},
      {"name": "Walk", "clip": {"length": 1, "loop": true, "forwardSpeed": 2, "turnRate": 40},
       "speedParameter": "WALK_SPEED_MULTIPLIER", "behaviours": [{"type": "TraceBehaviour", "fields": {"tag": "Walk"}}]},
      {"name": "Hurt", "clip": {"length": 0.5}, "behaviours": [{"type": "TraceBehaviour", "fields": {"tag": "Hurt"}}]},
      {"name": "Attack", "clip": {"length": 1, "loop": true}, "behaviours": [{"type": "TraceBehaviour", "fields": {"tag": "Attack"}}]}
    ],
    "transitions": [
      {"from": "AnyState", "to": "Hurt", "conditions": [{"parameter": "Hurt"}]},
      {"from": "Idle", "to": "Walk", "conditions": [{"parameter": "IsWalking", "mode": "equals", "value": true}]},
      {"from": "Walk", "to": "Idle", "conditions": [{"parameter": "IsWalking", "mode": "ifNot"}]},
      {"from": "Walk", "to": "Attack", "conditions": [{"parameter": "Attack"}], "duration": 0.5},
      {"from": "Hurt", "to": "Idle", "exitTime": 1},
      {"from": "Attack", "to": "Idle", "exitTime": 2}
    ]
  }]
})";

// Gives each test an empty trace and a way to build an animator from JSON, by default the zombie
// controller above.
class AnimatorTest : public shamble_test::EngineTest {
protected:
    AnimatorTest() { gTrace = &trace; }
    // Runs before `trace` and the base fixture are destroyed, so a behaviour called during the
    // base's teardown finds a null pointer and not a dead vector.
    ~AnimatorTest() override { gTrace = nullptr; }

    // Pass `go` when the object needs a rotation or other components before the animator is added,
    // or when the test keeps using the object itself.
    Animator* MakeZombie(const char* json = kZombie, GameObject* go = nullptr) {
        if (!go) go = Make("Zombie");
        auto* a = go->AddComponent<Animator>();
        a->SetController(Controller(json));
        return a;
    }
    // Looks at the current state of layer 0, which stays the source state until a blend has
    // finished.
    static bool Is(const Animator& a, const char* state) { return a.GetCurrentAnimatorStateInfo(0).IsName(state); }

    // Lines from every traced animator in the test land here in call order, so tests clear it
    // before the stretch they compare.
    std::vector<TraceEntry> trace;
};

TEST_F(AnimatorTest, AttackMarksLandOncePerLoopWhileNormalizedTimeGrowsPastOne) {
    // Both rounds expect the same numbers: a clip that plays once must also let normalized time
    // run past 1 while its state stays current.
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "looping clip" : "clip that plays once");
        const std::string json = std::string(R"({"layers": [{"states": [{"name": "Attack", "clip": {"length": 1.6, "loop": )") +
                                 (loop ? "true" : "false") +
                                 R"(}, "speed": 2, "behaviours": [{"type": "MarkCounter", "fields": {"playbackTimeMark": 0.75}}]}]}]})";
        Animator* a = MakeZombie(json.c_str());
        // 1.6 s at speed 2 is 0.8 s per loop: 0.04 s frames step 0.05 of a loop, 64 of them reach 3.2.
        Tick(64, 0.04f);
        auto* m = a->GetBehaviour<MarkCounter>();
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->times.size(), 64u);
        for (std::size_t i = 0; i < m->times.size(); ++i) {
            // The state is entered at 0 and advanced in the same frame, so update 0 already reads
            // 0.05. The tolerance is needed because 0.04 is not exact in binary.
            EXPECT_NEAR(m->times[i], 0.05f * float(i + 1), 1e-4f) << "update " << i;
        }
        const AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
        EXPECT_NEAR(info.normalizedTime, 3.2f, 1e-4f);
        // Length is that of the clip itself, 1.6 s, not the 0.8 s it takes at speed 2.
        EXPECT_FLOAT_EQ(info.length, 1.6f);
        // Exactly one hit per loop, at the first update at or after 0.75, 1.75 and 2.75.
        ASSERT_EQ(m->hits.size(), 3u);
        // Update 15 lands on 15 x 0.05 = 0.75, right on the mark, so rounding decides whether it
        // or the next one hits. The expected hit is therefore searched for in the reported times
        // and not written as a number. Loop 3 gets no hit, as it stops at 3.2.
        for (int k = 0; k < 3; ++k) {
            // The same test as the notifier's, on the times the animator reported.
            auto first = std::find_if(m->times.begin(), m->times.end(),
                                      [&](float t) { return static_cast<int>(t) == k && t - std::floor(t) >= 0.75f; });
            ASSERT_NE(first, m->times.end());
            EXPECT_FLOAT_EQ(m->hits[k], *first) << "loop " << k;
        }
        // Removes this round's animator, so the next round's frames update just its own.
        Engine::DestroyImmediate(&a->gameObject());
    }
}

TEST_F(AnimatorTest, BoolTriggerAndExitTimeTransitionsConsumeTheTriggerOnce) {
    Animator* a = MakeZombie();
    Tick(1, kDt);
    EXPECT_TRUE(Is(*a, "Idle"));

    a->SetBool("IsWalking", true);
    Tick(1, kDt);
    EXPECT_TRUE(Is(*a, "Walk"));

    // A trigger no transition of the current state uses stays set.
    a->SetBool("IsWalking", false);
    Tick(1, kDt);
    EXPECT_TRUE(Is(*a, "Idle"));
    a->SetTrigger("Attack");
    // "Attack" is used by a transition out of Walk alone, so in Idle the trigger must survive
    // these frames.
    Tick(3, kDt);
    EXPECT_TRUE(a->GetBool("Attack"));
    a->ResetTrigger("Attack");
    EXPECT_FALSE(a->GetBool("Attack"));

    // The hash overload has to reach the same parameter as the name does. The transition starts
    // from any state, so being in Idle is enough.
    a->SetTrigger(Animator::StringToHash("Hurt"));
    Tick(1, kDt);
    EXPECT_TRUE(Is(*a, "Hurt"));
    EXPECT_FALSE(a->GetBool("Hurt")) << "the transition consumed the trigger";
    // Hurt is 0.5 s: its fourth frame reaches normalized time 1, the fifth leaves by exit time.
    Tick(3, kDt);
    EXPECT_TRUE(Is(*a, "Hurt"));
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f);
    Tick(1, kDt);
    EXPECT_TRUE(Is(*a, "Idle"));
    // Had the trigger survived, the transition from any state would enter Hurt again within these
    // ten frames; the count below would then exceed 1.
    Tick(10, kDt);
    EXPECT_TRUE(Is(*a, "Idle"));
    int hurtEnters = 0;
    for (auto& e : trace) hurtEnters += e.what == "Hurt:enter";
    EXPECT_EQ(hurtEnters, 1);
}

TEST_F(AnimatorTest, EnterUpdateExitOrderAcrossATransition) {
    Animator* a = MakeZombie();
    a->SetBool("IsWalking", true);
    Tick(1, kDt);
    // Drops the lines of Idle and of entering Walk, so the expected list starts with the blend.
    trace.clear();
    a->SetTrigger("Attack");
    Tick(5, kDt);
    // 0.5 s blend in 0.125 s frames: four frames with both states updating,
    // the source leaving at the end of the fourth.
    const std::vector<std::string> expected = {
        "Attack:enter", "Walk:update", "Attack:update",                  // frame 1
        "Walk:update",  "Attack:update",                                  // frame 2
        "Walk:update",  "Attack:update",                                  // frame 3
        "Walk:update",  "Attack:update", "Walk:exit",                     // frame 4
        "Attack:update",                                                  // frame 5
    };
    EXPECT_EQ(Names(trace), expected);
    // In transition exactly while both states update.
    for (std::size_t i = 0; i < trace.size(); ++i)
        if (trace[i].what.ends_with(":update")) {
            // Index 9 is "Walk:exit". The updates at 1 to 8 belong to the four blending frames,
            // and the one at 10 is frame 5, after the blend.
            EXPECT_EQ(trace[i].inTransition, i < 9) << i << " " << trace[i].what;
        }
    EXPECT_TRUE(Is(*a, "Attack"));
}

TEST_F(AnimatorTest, InTransitionHoldsForTheWholeDurationAndBothStatesAdvance) {
    Animator* a = MakeZombie();
    a->SetBool("IsWalking", true);
    // Puts Walk one frame ahead before the blend begins, which is why its expected time below is
    // (frame + 1) steps while Attack's is frame steps. Both clips last 1 s, so normalized time
    // equals seconds.
    Tick(1, kDt);
    a->SetTrigger("Attack");
    for (int frame = 1; frame <= 4; ++frame) {
        Tick(1, kDt);
        if (frame < 4) {
            EXPECT_TRUE(a->IsInTransition(0)) << frame;
            EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Walk"));
            EXPECT_TRUE(a->GetNextAnimatorStateInfo(0).IsName("Attack"));
            EXPECT_FLOAT_EQ(a->GetNextAnimatorStateInfo(0).normalizedTime, frame * kDt);
            EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, (frame + 1) * kDt);
        }
    }
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_TRUE(Is(*a, "Attack"));
    // Attack keeps the time it gathered during the blend, 4 x 0.125 = 0.5, and does not restart on
    // becoming current.
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 4 * kDt);
    EXPECT_FALSE(a->IsInTransition(1)) << "a layer the controller lacks";
}

TEST_F(AnimatorTest, MissingParametersReadFalseAndIgnoreWrites) {
    Animator* a = MakeZombie();
    // An animator without a controller must treat every name as missing, with the same silent
    // defaults as one whose controller lacks the name.
    Animator* bare = Make("NoController")->AddComponent<Animator>();
    for (Animator* x : {a, bare}) {
        x->SetBool("IsPlayHurtAnimationWhenHurt", true);
        x->SetFloat("Nope", 3);
        x->SetInteger("Nope", 3);
        x->SetTrigger("Nope");
        EXPECT_FALSE(x->GetBool("IsPlayHurtAnimationWhenHurt"));
        EXPECT_EQ(x->GetFloat("Nope"), 0.0f);
        EXPECT_EQ(x->GetInteger("Nope"), 0);
        EXPECT_FALSE(x->HasParameter(Animator::StringToHash("Nope")));
    }
    // A parameter of another kind is as good as missing.
    a->SetFloat("IsWalking", 1);
    a->SetBool("WALK_SPEED_MULTIPLIER", true);
    EXPECT_FALSE(a->GetBool("IsWalking"));
    EXPECT_EQ(a->GetFloat("WALK_SPEED_MULTIPLIER"), 1.0f);
    EXPECT_EQ(a->GetInteger("Style"), 3);
    // A second misuse of the same parameter must add no warning. The total of 2 also shows that
    // the writes to missing names above logged none.
    a->SetFloat("IsWalking", 2);
    EXPECT_EQ(log.Count(LogLevel::Warning), 2) << "one warning per parameter used with the wrong kind";
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"IsWalking\""));
    // Runs both animators after the ignored writes, including the one that has no controller to
    // advance.
    Tick(2, kDt);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(AnimatorTest, ManyParametersEachKeepTheirOwnValue) {
    // Enough parameters of every kind that several share a look-up slot.
    constexpr int kCount = 40;
    // Indexed by i % 4, so the 40 parameters are ten of each kind, interleaved.
    const char* kinds[] = {"float", "int", "bool", "trigger"};
    std::string params;
    for (int i = 0; i < kCount; ++i)
        params += fmt::format("{}{{\"name\": \"p{}\", \"type\": \"{}\"}}", i ? ", " : "", i, kinds[i % 4]);
    Animator* a = MakeZombie(fmt::format(R"({{"parameters": [{}], "layers": [{{"name": "Base Layer", "entry": "Idle",
        "states": [{{"name": "Idle", "clip": {{"length": 1}}}}]}}]}})", params).c_str());
    // The i % 8 tests make neighbours of one kind differ: p2 is set true and p6 false, p3 is
    // triggered and p7 is not.
    for (int i = 0; i < kCount; ++i) {
        const std::string n = fmt::format("p{}", i);
        if (i % 4 == 0) a->SetFloat(n, static_cast<float>(i));
        if (i % 4 == 1) a->SetInteger(n, i);
        if (i % 4 == 2) a->SetBool(n, i % 8 == 2);
        if (i % 4 == 3 && i % 8 == 3) a->SetTrigger(n);
    }
    // Reads back in a second pass, once every write is done, so a write that spilled into another
    // parameter would show.
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        const std::string n = fmt::format("p{}", i);
        EXPECT_TRUE(a->HasParameter(Animator::StringToHash(n)));
        // An unknown name must be reported missing even if its look-up lands on a slot in use.
        EXPECT_FALSE(a->HasParameter(Animator::StringToHash(fmt::format("q{}", i))));
        // Each read by its own kind (another kind would warn).
        if (i % 4 == 0) {
            EXPECT_EQ(a->GetFloat(n), static_cast<float>(i));
        } else if (i % 4 == 1) {
            EXPECT_EQ(a->GetInteger(n), i);
        } else {
            // Covers both remaining kinds, since GetBool reads triggers too: i % 8 == 2 are the
            // bools set true, i % 8 == 3 the triggers that were set.
            EXPECT_EQ(a->GetBool(n), i % 8 == 2 || i % 8 == 3);
        }
    }
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(AnimatorTest, RootDisplacementGoesToTheHandlerOrMovesTheObject) {
    for (bool withHandler : {false, true}) {
        SCOPED_TRACE(withHandler ? "with a handler" : "without a handler");
        GameObject* go = Make("Walker");
        go->transform().SetRotation(math::Euler(0, 90, 0));  // facing +X
        MoveCatcher* catcher = withHandler ? go->AddComponent<MoveCatcher>() : nullptr;
        Animator* a = MakeZombie(kZombie, go);
        a->SetBool("IsWalking", true);
        a->SetFloat("WALK_SPEED_MULTIPLIER", 1.5f);
        Tick(1, kDt);  // Idle -> Walk; this frame already walks
        Tick(3, kDt);
        // 2 m/s at 1.5 times speed for four frames of 0.125 s, along +X, turning 40 deg/s x 1.5.
        const Vec3 step = a->deltaPosition();
        // 2 x 1.5 x 0.125 = 0.375 m for the last frame. Just the length is compared here, because
        // without a handler the object has turned and the step no longer points along +X.
        EXPECT_NEAR(glm::length(step), 2 * 1.5f * kDt, 1e-4f);
        if (withHandler) {
            EXPECT_NEAR(step.x, 2 * 1.5f * kDt, 1e-4f) << "along the object's forward";
            EXPECT_EQ(catcher->calls, 4);
            // Four calls of 0.375 m make 1.5 m: the frame that enters Walk moves as well.
            EXPECT_NEAR(catcher->total.x, 2 * 1.5f * 4 * kDt, 1e-3f);
            EXPECT_NEAR(go->transform().position().x, 0, 1e-6f) << "the handler owns the motion";
            EXPECT_NEAR(math::ToEuler(go->transform().rotation()).y, 90, 1e-3f);
        } else {
            const Vec3 p = go->transform().position();
            EXPECT_GT(p.x, 0.5f);
            EXPECT_NEAR(glm::length(p), 2 * 1.5f * 4 * kDt, 0.02f);  // turning bends the path a little
            // 40 x 1.5 = 60 degrees a second for 0.5 s adds 30, so the yaw ends near 120. The same
            // turn makes the straight distance above slightly shorter than the 1.5 m walked.
            EXPECT_NEAR(math::ToEuler(go->transform().rotation()).y, 90 + 40 * 1.5f * 4 * kDt, 1e-2f);
        }
        Engine::DestroyImmediate(go);
    }
}

// The handlers are looked up once and again only when the object's components change.
TEST_F(AnimatorTest, HandlersAddedOrTakenOffLaterTakeOverOrGiveBackTheMotion) {
    GameObject* go = Make("Walker");
    Animator* a = MakeZombie(kZombie, go);
    a->SetBool("IsWalking", true);
    a->SetFloat("WALK_SPEED_MULTIPLIER", 1);
    Tick(2, kDt);
    // Kept as the reference: with a handler the position must stay exactly here, and once the
    // handler is gone it must grow again.
    const float walked = go->transform().position().z;
    EXPECT_GT(walked, 0.1f) << "no handler: the object moves";

    // Added after the animator has already run without a handler, so the earlier result of the
    // look-up must be dropped.
    MoveCatcher* first = go->AddComponent<MoveCatcher>();
    Tick(2, kDt);
    EXPECT_EQ(first->calls, 2);
    EXPECT_FLOAT_EQ(go->transform().position().z, walked) << "a handler owns the motion";

    MoveCatcher* second = go->AddComponent<MoveCatcher>();
    second->SetEnabled(false);
    Tick(1, kDt);
    EXPECT_EQ(first->calls, 3);
    EXPECT_EQ(second->calls, 0) << "a disabled handler is passed over";

    // Leaves a disabled handler as the only one. It must not hold on to the motion, or the object
    // would stand still with nobody moving it.
    Engine::DestroyImmediate(first);
    Tick(1, kDt);
    EXPECT_GT(go->transform().position().z, walked) << "with only a disabled handler left, the object moves again";
    // Enabling changes no component list, so the enabled flag has to be checked apart from the
    // stored look-up.
    second->SetEnabled(true);
    Tick(1, kDt);
    EXPECT_EQ(second->calls, 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(AnimatorTest, DisabledAnimatorIsSilentAndResumesWhereItStopped) {
    GameObject* go = Make("Z");
    Animator* a = MakeZombie(kZombie, go);
    a->SetBool("IsWalking", true);
    Tick(2, kDt);
    const float t = a->GetCurrentAnimatorStateInfo(0).normalizedTime;
    const Vec3 p = go->transform().position();
    a->SetEnabled(false);
    trace.clear();
    Tick(5, kDt);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, t);
    EXPECT_EQ(go->transform().position(), p);
    a->SetEnabled(true);
    Tick(1, kDt);
    // A single update and no enter: switching the component off and on continues the state, unlike
    // deactivating the object, which the next test covers.
    EXPECT_EQ(Names(trace), std::vector<std::string>{"Walk:update"});
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, t + kDt);
}

TEST_F(AnimatorTest, RebindAndDeactivationResetParametersAndState) {
    for (const char* how : {"rebind", "deactivate"}) {
        SCOPED_TRACE(how);
        GameObject* go = Make("Z");
        Animator* a = MakeZombie(kZombie, go);
        a->SetBool("IsWalking", true);
        // The values set here differ from the declared defaults of 1, 3 and true, so the reset
        // must restore the defaults and not plain zeros.
        a->SetFloat("WALK_SPEED_MULTIPLIER", 2);
        a->SetInteger("Style", 9);
        a->SetBool("Alert", false);
        a->SetTrigger("Hurt");
        Tick(3, kDt);
        // Set after the frames, so no transition can have consumed it; the false read below has to
        // come from the reset.
        a->SetTrigger("Attack");
        EXPECT_FALSE(Is(*a, "Idle"));
        if (std::string(how) == "rebind") {
            a->Rebind();
        } else {
            go->SetActive(false);
            Tick(1, kDt);
            go->SetActive(true);
        }
        EXPECT_FALSE(a->GetBool("IsWalking"));
        EXPECT_FALSE(a->GetBool("Attack"));
        EXPECT_EQ(a->GetFloat("WALK_SPEED_MULTIPLIER"), 1.0f);
        EXPECT_EQ(a->GetInteger("Style"), 3);
        EXPECT_TRUE(a->GetBool("Alert"));
        // Read before any further frame, so the entry state must be in place at time 0 at once,
        // while its enter callback waits for the next update.
        EXPECT_TRUE(Is(*a, "Idle"));
        EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
        trace.clear();
        Tick(1, kDt);
        EXPECT_EQ(Names(trace), (std::vector<std::string>{"Idle:enter", "Idle:update"})) << "the entry state is entered afresh";
        Engine::DestroyImmediate(go);
    }
}

TEST_F(AnimatorTest, CrossFadeStartsTheStateAtTheGivenTime) {
    Animator* a = MakeZombie();
    Tick(1, kDt);
    // Zero blend time, layer 0, starting at normalized time 0.5. The frame that applies it also
    // advances the state, which gives 0.5 + 0.125 = 0.625.
    a->CrossFade("Attack", 0, 0, 0.5f);
    EXPECT_TRUE(Is(*a, "Idle")) << "applied on the next update";
    Tick(1, kDt);
    EXPECT_TRUE(Is(*a, "Attack"));
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f + kDt);
    // Into itself at another time, as the walker's animation variation does.
    trace.clear();
    a->CrossFade(a->GetCurrentAnimatorStateInfo(0).nameHash, 0, 0, 0.25f);
    Tick(1, kDt);
    // Source and target are the same state, so both updates carry one tag. Even with no blend time
    // the order is that of a transition: enter, source update, target update, exit.
    EXPECT_EQ(Names(trace), (std::vector<std::string>{"Attack:enter", "Attack:update", "Attack:update", "Attack:exit"}));
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f + kDt);
    a->CrossFade("NoSuchState", 0.1f);
    // Counted without a frame in between, so an unknown state is reported by the call itself.
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

TEST_F(AnimatorTest, LayersRunTheirOwnMachinesAndOnlyTheFirstMoves) {
    Animator* a = MakeZombie(R"({"parameters": [{"name": "Aim", "type": "bool"}],
      "layers": [
        {"name": "Legs", "states": [{"name": "Walk", "clip": {"length": 1, "loop": true, "forwardSpeed": 1},
                                     "behaviours": [{"type": "TraceBehaviour", "fields": {"tag": "Legs"}}]}]},
        {"name": "Arms", "entry": "Down", "states": [
          {"name": "Down", "clip": {"length": 1, "loop": true, "forwardSpeed": 50}},
          {"name": "Up", "clip": {"length": 2, "loop": true}, "behaviours": [{"type": "TraceBehaviour", "fields": {"tag": "Arms"}}]}],
         "transitions": [{"from": "Down", "to": "Up", "conditions": [{"parameter": "Aim", "mode": "if"}], "duration": 0.25}]}]})");
    a->SetBool("Aim", true);
    // One frame of 0.125 s is half of the 0.25 s blend, so the arms are still in transition; the
    // next frame completes it.
    Tick(1, kDt);
    EXPECT_TRUE(a->IsInTransition(1));
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(1).IsName("Down"));
    // The full path is the layer name, a dot and the state name.
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(1).fullPathHash, Animator::StringToHash("Arms.Down"));
    EXPECT_TRUE(a->HasState(1, Animator::StringToHash("Arms.Up")));
    Tick(1, kDt);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(1).IsName("Up"));
    // Two frames are 0.25 s, and over the 2 s clip that is 0.125.
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(1).normalizedTime, 2 * kDt / 2);
    // "Down" would move at 50 m/s, so any motion leaking from the second layer would far exceed
    // the 0.125 m expected from the legs.
    EXPECT_NEAR(glm::length(a->deltaPosition()), 1 * kDt, 1e-6f) << "only the first layer carries root motion";
    // Within a frame each layer finishes before the next one starts. "Down" has no behaviours, so
    // its part in the blend leaves no lines.
    EXPECT_EQ(Names(trace), (std::vector<std::string>{"Legs:enter", "Legs:update", "Arms:enter", "Arms:update", "Legs:update", "Arms:update"}));
}

TEST_F(AnimatorTest, EachAnimatorOwnsItsBehaviours) {
    Animator* a = MakeZombie();
    Animator* b = MakeZombie();
    Tick(3, kDt);
    b->SetEnabled(false);
    Tick(2, kDt);
    auto* ta = a->GetBehaviour<TraceBehaviour>();
    auto* tb = b->GetBehaviour<TraceBehaviour>();
    // Both pointers are needed below: `tag` and `calls` are read through them.
    ASSERT_TRUE(ta && tb);
    EXPECT_NE(ta, tb);
    EXPECT_EQ(ta->tag, "Idle");
    EXPECT_EQ(ta->calls, 6);  // enter + 5 updates
    // Enter plus the three updates made before it was disabled.
    EXPECT_EQ(tb->calls, 4);
}

TEST_F(AnimatorTest, CallbacksMayReassignDeactivateOrDestroyTheirAnimator) {
    for (const char* action : {"reassign", "deactivate", "destroy"}) {
        SCOPED_TRACE(action);
        // A second behaviour follows the Saboteur in the same state, so the animator still has one
        // in line when the first callback changes or destroys it.
        const std::string json = std::string(R"({"layers": [{"states": [{"name": "S", "clip": {"length": 1, "loop": true, "forwardSpeed": 1},
             "behaviours": [{"type": "Saboteur", "fields": {"action": ")") + action + R"("}}, {"type": "TraceBehaviour"}]}]}]})";
        GameObject* go = Make("Z");
        MakeZombie(json.c_str(), go);
        Tick(3, kDt);  // must not touch freed behaviours or a dead object
        if (std::string(action) != "destroy") {
            // At 1 m/s a completed update would move the object by 0.125 m. The reassign happens
            // in every update, so none of the three frames may move it.
            EXPECT_EQ(go->transform().position(), Vec3(0)) << "no root motion after an aborted update";
        }
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// The pass over the animators reads ahead of the one it updates: one switched
// off, given a fresh controller or destroyed by an earlier one's callback in
// that pass must be skipped or run as it now is, and the rest run as ever.
TEST_F(AnimatorTest, AnAnimatorChangedByAnEarlierOnesCallbackInTheSamePass) {
    const char* meddling = R"({"layers": [{"states": [{"name": "S", "clip": {"length": 1, "loop": true},
         "behaviours": [{"type": "Meddler"}]}]}]})";
    const char* traced = R"({"layers": [{"states": [{"name": "S", "clip": {"length": 1, "loop": true},
         "behaviours": [{"type": "TraceBehaviour"}]}]}]})";
    struct Case {
        const char* action;
        int victimCalls;  // of the victim's behaviour after four frames (-1: destroyed)
    };
    // The meddler acts in the second frame, before the victim's turn: enter
    // and update in the first frame, then nothing more; or, with fresh
    // behaviours, enter and update in the second frame and two updates more.
    for (const Case& c : {Case{"deactivate", 2}, Case{"disable", 2}, Case{"destroy", -1}, Case{"reassign", 4}}) {
        SCOPED_TRACE(c.action);
        Meddler::action = c.action;
        // Cleared while the animators are being built, so the victim of the previous case cannot
        // be reached.
        Meddler::victim = nullptr;
        // Creation order matters: the meddler comes first, so its callback runs before the
        // victim's turn in the pass. Meddlers from earlier cases still exist, but they are past
        // their second update and do nothing.
        MakeZombie(meddling);
        Animator* victim = MakeZombie(traced);
        Animator* after = MakeZombie(traced);
        std::vector<Animator*> more;
        // Six more animators behind the victim show that the pass neither skips nor repeats the
        // ones after a change.
        for (int i = 0; i < 6; ++i) more.push_back(MakeZombie(traced));
        Meddler::victim = victim;
        // The raw pointer cannot tell whether the victim was destroyed; this reference reads false
        // once it is.
        Ref<Animator> victimRef(victim);
        Tick(4, kDt);
        Meddler::victim = nullptr;
        if (c.victimCalls < 0) {
            EXPECT_FALSE(victimRef);
        } else {
            ASSERT_TRUE(victimRef);
            // Reached just when the victim still exists. For "reassign" the count is that of the
            // fresh behaviour: enter and update in frame 2, then two more updates, 4 in all.
            EXPECT_EQ(victim->GetBehaviour<TraceBehaviour>()->calls, c.victimCalls);
        }
        EXPECT_EQ(after->GetBehaviour<TraceBehaviour>()->calls, 5);  // enter + 4 updates
        for (Animator* a : more) EXPECT_EQ(a->GetBehaviour<TraceBehaviour>()->calls, 5);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(AnimatorTest, BoneLookUpFollowsTheDeclaredPaths) {
    GameObject* model = Make("Model");
    GameObject* hips = Make("Hips", Make("Armature", model));
    GameObject* head = Make("Head", Make("Spine", hips));
    Animator* a = model->AddComponent<Animator>();
    // Paths start below the animator's own object, so "Model" is not part of them.
    a->humanBones = {{HumanBodyBones::Hips, "Armature/Hips"}, {HumanBodyBones::Head, "Armature/Hips/Spine/Head"},
                     {HumanBodyBones::LeftHand, "Armature/Hips/Nowhere"}};
    EXPECT_EQ(a->GetBoneTransform(HumanBodyBones::Hips), &hips->transform());
    EXPECT_EQ(a->GetBoneTransform(HumanBodyBones::Head), &head->transform());
    // A bone that was never declared gives null without an error, as the count on the next line
    // shows; a declared path that leads nowhere gives null and is logged.
    EXPECT_EQ(a->GetBoneTransform(HumanBodyBones::Chest), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(a->GetBoneTransform(HumanBodyBones::LeftHand), nullptr);
    EXPECT_TRUE(log.Contains("Armature/Hips/Nowhere"));
}

}  // namespace

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterTestsEngineAnimAnimatorTestTypes(engine::TypeRegistry& types) {
    // Each behaviour type named in the JSON above appears here as well as having a record.
    // MoveCatcher is added directly from C++ and has neither.
    types.Register<anim_test::TraceBehaviour>();
    types.Register<MarkCounter>();
    types.Register<Saboteur>();
    types.Register<Meddler>();
}
SHAMBLE_TEST_TYPES(RegisterTestsEngineAnimAnimatorTestTypes);
// registered types (convert_registration.py): end
