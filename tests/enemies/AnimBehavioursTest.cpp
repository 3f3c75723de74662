/*
 * Checks the animator state behaviours that turn animation time into attack hits, bool parameters
 * and wake-up notices, along with root-motion callbacks and the loading of controllers by name.
 * Hits are measured through the player's health: a behaviour on the model finds the enemy above
 * it, the enemy strikes its target, and the lost health is divided by the damage of one hit. Some
 * tests call OnCreate, OnStateEnter and OnStateUpdate by hand, in that order, to choose exact
 * normalized times. The others load a controller from JSON or by name and let the engine run the
 * behaviours.
 */
#include "EnemyTestKit.h"

#include "combat/DirectDamageHandler.h"
#include "enemies/AnimStateBehaviours.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "framework/Health.h"
#include <string>
#include <vector>

using namespace engine;
using namespace enemy_test;

namespace {

// SetUpZombie() is not run automatically. Tests that count hits call it first, because Hits()
// reads the health pointer it sets; the remaining tests build their own objects.
class AnimBehavioursTest : public EnemyTest {
protected:
    // A zombie aimed at a player with plenty of health; each hit costs 7.
    void SetUpZombie() {
        zombie = MakeZombie();
        GameObject* player = Make("player");
        player->AddComponent<DirectDamageHandler>();
        // Health is not added here, so this lookup relies on one being present once
        // DirectDamageHandler has been added.
        health = player->GetComponent<Health>();
        health->SetValue(10000);
        zombie.go->GetComponent<Tracker>()->DoTarget(&player->transform());
        // The model is a child of the zombie, so behaviours on its animator have to search upwards
        // for the enemy.
        model = Make("model", zombie.go);
    }
    // Valid while health starts at 10000 and a hit costs 7: a value of 9986 gives 14 / 7 = 2 hits.
    int Hits() const { return (10000 - health->value()) / 7; }

    // Reuses an Animator already on the object, as when RootMotionProxy has brought one. The null
    // check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    Animator* AnimatorWith(GameObject* on, const std::string& json) {
        auto ctrl = AnimatorController::FromJson(json, "test controller");
        EXPECT_NE(ctrl, nullptr);
        auto* a = on->GetComponent<Animator>();
        if (!a) a = on->AddComponent<Animator>();
        a->SetController(ctrl);
        return a;
    }
    // Whole numbers count finished loops and the fraction is the place within the loop, so 1.75 is
    // three quarters through the second loop.
    static AnimatorStateInfo At(float t) {
        AnimatorStateInfo i;
        i.normalizedTime = t;
        return i;
    }

    Zombie zombie;
    Health* health = nullptr;
    GameObject* model = nullptr;
};

// Idle has no behaviours of its own, so in the hand-driven tests a hit can come only from the
// notifier under test.
const char* kPlainController = R"({"name": "plain",
  "parameters": [{"name": "ATTACK_TYPE", "type": "float", "default": 0}],
  "layers": [{"name": "Base", "states": [{"name": "Idle"}]}]})";

// With the mark at 0.75, a loop lands at most one hit, and an update that arrives in a new loop
// lands none even past the mark. From 0.5 to 2.9 nothing lands, and 2.95, the next update in that
// loop, does. From 0.7 to 1.1 the mark of loop 0 is stepped over and its hit is lost.
TEST_F(AnimBehavioursTest, AttackMarkLandsOncePerLoopNumber) {
    SetUpZombie();
    Animator* anim = AnimatorWith(model, kPlainController);
    struct Case {
        const char* name;
        std::vector<float> times;  // normalized time of each update after entry at 0
        std::vector<float> hitsAt;
    };
    std::vector<float> smooth;
    // Multiplying avoids the rounding error that repeated addition would build up. Steps 15, 35
    // and 55 give 0.75, 1.75 and 2.75, which the exact comparison of the vectors below needs.
    for (int i = 1; i <= 64; ++i) smooth.push_back(i * 0.05f);  // 0.05 .. 3.2
    std::vector<float> skip = {0.35f, 0.7f, 1.1f, 1.5f, 1.75f, 1.9f, 2.0f};
    const Case cases[] = {
        {"small steps from 0 to 3.2", smooth, {0.75f, 1.75f, 2.75f}},
        {"a step over the end of loop 0", skip, {1.75f}},
        {"a step of a whole loop lands nothing", {0.75f, 1.75f, 1.875f}, {0.75f, 1.875f}},
        {"a step of more than a loop", {0.5f, 2.9f, 2.95f}, {2.95f}},
        {"time going back", {0.8f, 0.5f, 0.9f}, {0.8f}},
        {"time standing still", {0.8f, 0.8f, 0.8f}, {0.8f}},
    };
    for (const Case& c : cases) {
        // A new notifier for each case keeps loop counts from carrying over.
        AttackStateNotifier n;
        n.OnCreate();
        n.OnStateEnter(*anim, At(0), 0);
        EXPECT_EQ(n.enemy_.Get(), zombie.enemy) << c.name;  // found above the animator
        std::vector<float> landed;
        for (float t : c.times) {
            // Comparing the count around a single update ties a hit to the time that caused it.
            const int before = Hits();
            n.OnStateUpdate(*anim, At(t), 0);
            if (Hits() != before) landed.push_back(t);
        }
        EXPECT_EQ(landed, c.hitsAt) << c.name;
    }

    // Re-entering counts from the start again.
    AttackStateNotifier n;
    n.OnCreate();
    const int before = Hits();
    n.OnStateEnter(*anim, At(0), 0);
    n.OnStateUpdate(*anim, At(0.8f), 0);
    // Without a restart here, the second 0.8 would look like time standing still in loop 0 and the
    // total would be 1.
    n.OnStateEnter(*anim, At(0), 0);
    n.OnStateUpdate(*anim, At(0.8f), 0);
    EXPECT_EQ(Hits() - before, 2);
}

// 0.9 lies past the mark, so only the lack of an enemy above the model holds the hit back. The
// loop count stays at 0 and no error is logged.
TEST_F(AnimBehavioursTest, AttackMarkWithoutAnEnemyLandsNothing) {
    GameObject* loose = Make("loose model");
    Animator* anim = AnimatorWith(loose, kPlainController);
    AttackStateNotifier n;
    n.OnCreate();
    n.OnStateEnter(*anim, At(0), 0);
    n.OnStateUpdate(*anim, At(0.9f), 0);
    EXPECT_EQ(n.enemy_.Get(), nullptr);
    EXPECT_EQ(n.lastLoopCount, 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// A mark row pairs a blend value with a playback time. For blend 2.0 the row {2.0, 0.5} is used,
// giving hits at 0.5 and 1.5. There is no nearest match and no default mark: 2.0001 or an empty
// table gives no hit at all.
TEST_F(AnimBehavioursTest, BlendTreeMarkIsChosenByTheExactBlendValue) {
    SetUpZombie();
    Animator* anim = AnimatorWith(model, kPlainController);
    struct Case {
        const char* name;
        float blend;
        std::vector<BlendTreeAttackStateNotifier::BlendTreeTimeMark> marks;
        std::vector<float> hitsAt;
    };
    const Case cases[] = {
        {"row of 2.0 matches 2.0", 2.0f, {{0, 0.45f}, {2.0f, 0.5f}}, {0.5f, 1.5f}},
        {"first row wins", 1.0f, {{1.0f, 0.3f}, {1.0f, 0.9f}}, {0.3f, 1.3f}},
        {"2.0001 does not match 2.0", 2.0f, {{2.0001f, 0.5f}}, {}},
        {"no row at all", 0.0f, {}, {}},
    };
    for (const Case& c : cases) {
        BlendTreeAttackStateNotifier n;
        n.blendValueID = "ATTACK_TYPE";
        n.marks = c.marks;
        n.OnCreate();
        anim->SetFloat("ATTACK_TYPE", c.blend);
        n.OnStateEnter(*anim, At(0), 0);
        std::vector<float> landed;
        for (int i = 1; i <= 40; ++i) {
            const float t = i * 0.05f;  // up to 2.0
            const int before = Hits();
            n.OnStateUpdate(*anim, At(t), 0);
            if (Hits() != before) landed.push_back(t);
        }
        // The sizes must agree before the loop below indexes hitsAt, hence the fatal check. Times
        // are compared with a tolerance because a product such as 26 * 0.05f need not equal 1.3f.
        ASSERT_EQ(landed.size(), c.hitsAt.size()) << c.name;
        for (std::size_t i = 0; i < landed.size(); ++i) EXPECT_NEAR(landed[i], c.hitsAt[i], 1e-4) << c.name;
    }
}

// A real animator: Idle, then Attack through a cross-fade of `fade` seconds.
std::string AttackController(float fade) {
    // The mark at 0.25 of a 1 s loop falls inside both non-zero fades used by the test.
    // std::to_string writes 0.5 as 0.500000, which is still a valid JSON number.
    return std::string(R"({"name": "attack",
      "parameters": [{"name": "IsAttacking", "type": "bool"}],
      "layers": [{"name": "Base", "entry": "Idle", "states": [
        {"name": "Idle", "clip": {"name": "idle", "length": 1, "loop": true}},
        {"name": "Attack", "clip": {"name": "hook", "length": 1, "loop": true},
         "behaviours": [{"type": "AttackStateNotifier", "fields": {"playbackTimeMark": 0.25}}]}],
      "transitions": [{"from": "Idle", "to": "Attack", "conditions": [{"parameter": "IsAttacking", "mode": "if"}],
                       "duration": )") +
           std::to_string(fade) + "}]}]}";
}

// Twenty ticks of 0.1 s cover two loops, with marks at 0.25 s and 1.25 s. A 0.5 s fade leaves room
// for a late first hit and the second one; a 1.2 s fade swallows the first and ends just before
// the second.
TEST_F(AnimBehavioursTest, NoHitWhileTheAttackBlendsIn) {
    struct Case {
        const char* name;
        float fade;
        int hitsAfterTwoSeconds;
    };
    // A fade shorter than the loop delays the first hit to the end of the
    // fade; one longer than the loop costs that hit.
    const Case cases[] = {{"no fade", 0.0f, 2}, {"half-loop fade", 0.5f, 2}, {"fade longer than a loop", 1.2f, 1}};
    for (const Case& c : cases) {
        SetUpZombie();
        Animator* anim = AnimatorWith(model, AttackController(c.fade));
        // One tick in Idle before the bool is set, so that Attack is entered through the
        // transition.
        Tick();
        anim->SetBool("IsAttacking", true);
        int hitsDuringFade = 0;
        bool sawTransition = false;
        int firstHitFrame = -1;
        for (int f = 1; f <= 20; ++f) {
            Tick(1, 0.1f);
            if (anim->IsInTransition(0)) {
                sawTransition = true;
                // Overwritten on each frame of the fade. The last value is enough, since the hit
                // count does not fall within a case.
                hitsDuringFade = Hits();
            }
            if (firstHitFrame < 0 && Hits() > 0) firstHitFrame = f;
        }
        EXPECT_EQ(hitsDuringFade, 0) << c.name;
        EXPECT_EQ(sawTransition, c.fade > 0) << c.name;
        EXPECT_EQ(Hits(), c.hitsAfterTwoSeconds) << c.name;
        // Applies to the half-loop fade alone: the first hit must come in frame 6 or later. If no
        // hit came, firstHitFrame is still -1 and the check fails as well.
        if (c.fade > 0 && c.fade < 1) {
            EXPECT_GT(firstHitFrame * 0.1f, c.fade) << c.name;
        }
        // Takes the model down with the zombie. SetUpZombie() points zombie, model and health at
        // new objects for the next case.
        Engine::DestroyImmediate(zombie.go);
    }
}

// Hurt plays a 0.5 s clip that does not loop and has no exit time, so the state is held after the
// clip ends until Go is set. This lets the test tell the end of the clip from the exit of the
// state.
const char* kBoolController = R"({"name": "bools",
  "parameters": [{"name": "IsHurting", "type": "bool"}, {"name": "Entered", "type": "bool"},
                 {"name": "Finished", "type": "bool"}, {"name": "Exited", "type": "bool"},
                 {"name": "Done", "type": "bool"}, {"name": "Never", "type": "bool"}, {"name": "Go", "type": "bool"}],
  "layers": [{"name": "Base", "entry": "Hurt", "states": [
    {"name": "Hurt", "clip": {"name": "flinch", "length": 0.5},
     "behaviours": [
       {"type": "HurtStateBehavior"},
       {"type": "AnimatorSetBool", "fields": {"onEnterState": {"variableName": "Entered", "state": true},
                                              "onFinishPlayingState": {"variableName": "Finished", "state": true},
                                              "onExitState": {"variableName": "Exited", "state": true}}},
       {"type": "AnimatorSetBool", "fields": {"onEnterState": {"variableName": "", "state": true}}},
       {"type": "WaitThenSetAnimatorBool", "fields": {"duration": 0.3, "parameter": "Done", "value": true}},
       {"type": "WaitThenSetAnimatorBool", "fields": {"duration": 0, "parameter": "Never", "value": true}}]},
    {"name": "Idle"}],
  "transitions": [{"from": "Hurt", "to": "Idle", "conditions": [{"parameter": "Go", "mode": "if"}]}]}]})";

TEST_F(AnimBehavioursTest, BoolSettersFollowTheStateAndGameTime) {
    GameObject* g = Make("model");
    Animator* anim = AnimatorWith(g, kBoolController);
    ASSERT_EQ(log.Count(LogLevel::Error), 0);
    // At most 0.2 s have passed, less than the 0.3 s wait and the 0.5 s clip, so just the entry
    // values are set.
    Tick(2, 0.1f);
    EXPECT_TRUE(anim->GetBool("IsHurting"));
    EXPECT_TRUE(anim->GetBool("Entered"));
    EXPECT_FALSE(anim->GetBool("Finished"));
    EXPECT_FALSE(anim->GetBool("Done"));

    // Game time stands still: the wait does not count down.
    Time::SetTimeScale(0);
    // Two seconds of ticks at time scale 0 would be ample for the 0.3 s wait if it counted real
    // time.
    Tick(20, 0.1f);
    EXPECT_FALSE(anim->GetBool("Done"));
    Time::SetTimeScale(1);

    // Brings game time to about 0.7 s, past the wait and the clip. Exited must still be false,
    // because finishing the clip does not leave the state.
    Tick(5, 0.1f);  // past the end of the clip; the state is held
    EXPECT_FALSE(anim->GetBool("IsHurting"));
    EXPECT_TRUE(anim->GetBool("Finished"));
    EXPECT_TRUE(anim->GetBool("Done"));
    EXPECT_FALSE(anim->GetBool("Never"));  // a duration of 0 never fires
    EXPECT_FALSE(anim->GetBool("Exited"));
    anim->SetBool("Go", true);
    Tick(2, 0.1f);
    EXPECT_TRUE(anim->GetBool("Exited"));
    EXPECT_FALSE(anim->GetBool("Never"));
}

TEST_F(AnimBehavioursTest, WakeUpEndingReachesTheActivatableAboveTheModel) {
    const char* wake = R"({"name": "wake", "layers": [{"name": "Base", "entry": "Wake", "states": [
        {"name": "Wake", "clip": {"name": "rise", "length": 0.3},
         "behaviours": [{"type": "ActivateStateEndingNotifier"}]},
        {"name": "Idle"}],
      "transitions": [{"from": "Wake", "to": "Idle", "exitTime": 1}]}]})";
    SetUpZombie();
    AnimatorWith(model, wake);
    GameObject* loose = Make("no zombie above");
    AnimatorWith(loose, wake);
    // Drops calls recorded during set-up, so the count below covers the wake-up alone. The second
    // model has no zombie above it and must run the same ending without logging an error.
    zombie.ctl->calls.clear();
    Tick(10, 0.1f);
    EXPECT_EQ(zombie.ctl->Count("OnActivateAnimationExiting"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// The clip moves forward at speed 2, yet the model stays at the origin: the proxy hands the motion
// to its subscribers, and these do nothing with it. Callbacks run once per tick in the order of
// subscription. A null callback is refused with id 0.
TEST_F(AnimBehavioursTest, RootMotionGoesToTheSubscribersInsteadOfTheModel) {
    GameObject* g = Make("model");
    auto* proxy = g->AddComponent<RootMotionProxy>();
    ASSERT_NE(g->GetComponent<Animator>(), nullptr);  // brings its animator
    AnimatorWith(g, R"({"name": "walk", "layers": [{"name": "Base", "states": [
        {"name": "Walk", "clip": {"name": "walk", "length": 1, "loop": true, "forwardSpeed": 2}}]}]})");
    std::vector<std::string> order;
    const int first = proxy->SubscribeOnAnimatorMoving([&] { order.push_back("first"); });
    proxy->SubscribeOnAnimatorMoving([&] { order.push_back("second"); });
    EXPECT_EQ(proxy->SubscribeOnAnimatorMoving(nullptr), 0);
    Tick(2);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "first", "second"}));
    EXPECT_EQ(g->transform().position(), Vec3(0));
    EXPECT_TRUE(proxy->UnsubscribeOnAnimatorMoving(first));
    order.clear();
    Tick();
    EXPECT_EQ(order, (std::vector<std::string>{"second"}));
}

TEST_F(AnimBehavioursTest, ControllerInstalledByNameCarriesTheZombieBehaviours) {
    GameObject* g = Make("model");
    // Kept inactive while the fields are filled in, because the controller is installed on
    // activation. The checks below follow SetActive(true) without a tick.
    g->SetActive(false);
    g->AddComponent<Animator>();
    g->AddComponent<InstallAnimatorController>()->resourceName = "zombies/ZombieWalker";
    GameObject* bad = Make("bad");
    bad->SetActive(false);
    bad->AddComponent<Animator>();
    bad->AddComponent<InstallAnimatorController>()->resourceName = "zombies/NoSuchController";
    g->SetActive(true);
    Animator* a = g->GetComponent<Animator>();
    ASSERT_TRUE(a->hasController());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    auto* blend = a->GetBehaviour<BlendTreeAttackStateNotifier>();
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->marks_count, 3);
    EXPECT_EQ(blend->string_hash_id, Animator::StringToHash("ATTACK_TYPE"));
    EXPECT_FLOAT_EQ(blend->marks[2].playbackTimeMark, 0.65f);
    EXPECT_NE(a->GetBehaviour<HurtStateBehavior>(), nullptr);
    EXPECT_NE(a->GetBehaviour<ActivateStateEndingNotifier>(), nullptr);
    // The sample controller declares the parameters the code sets by id.
    for (int id : {AnimHash::IS_ATTACKING, AnimHash::IS_WALKING, AnimHash::IS_CRAWLING, AnimHash::IS_RUNNING,
                   AnimHash::HURT, AnimHash::WALK_SPEED_MULTIPLIER, AnimHash::RUN_SPEED_MULTIPLIER,
                   AnimHash::ATTACK_SPEED_MULTIPLIER, AnimHash::IS_PLAY_HURT_ANIMATION_WHEN_HURT})
        EXPECT_TRUE(a->HasParameter(id)) << id;

    // Activated last so that the check for zero errors above covers the good name alone. An
    // unknown name logs one error and leaves the animator without a controller.
    bad->SetActive(true);
    EXPECT_FALSE(bad->GetComponent<Animator>()->hasController());
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

}  // namespace
