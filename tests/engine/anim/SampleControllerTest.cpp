// The bundled sample zombie controller, run through a walker's life with
// stand-ins for the game's behaviour types (same names and fields), so that
// the sample stays loadable and its states connect as the controllers expect.
#include "AnimTestSupport.h"
#include "EngineFixture.h"

#include "engine/data/Reflection.h"
#include "TypeSetup.h"

using namespace engine;

namespace {

struct StandInTimeMark {
    float blendValueMark = 0;
    float playbackTimeMark = 0;
};
class StandInBlendTreeNotifier : public StateMachineBehaviour {
public:
    std::string blendValueID;
    std::vector<StandInTimeMark> marks;
    int updates = 0;
    void OnStateUpdate(Animator&, const AnimatorStateInfo&, int) override { ++updates; }
};
class StandInHurt : public StateMachineBehaviour {
public:
    void OnStateEnter(Animator& a, const AnimatorStateInfo&, int) override { a.SetBool("IsHurting", true); }
    void OnStateUpdate(Animator& a, const AnimatorStateInfo& info, int) override { a.SetBool("IsHurting", info.normalizedTime < 1); }
};
class StandInActivateEnding : public StateMachineBehaviour {
public:
    int exits = 0;
    void OnStateExit(Animator&, const AnimatorStateInfo&, int) override { ++exits; }
};

}  // namespace

SHAMBLE_RECORD_AS(StandInTimeMark, "BlendTreeTimeMark") {
    SHAMBLE_FIELD(blendValueMark);
    SHAMBLE_FIELD(playbackTimeMark);
}
SHAMBLE_RECORD_AS(StandInBlendTreeNotifier, "BlendTreeAttackStateNotifier") {
    t.Base<engine::StateMachineBehaviour>();
    SHAMBLE_FIELD(blendValueID);
    SHAMBLE_FIELD(marks);
}
SHAMBLE_RECORD_AS(StandInHurt, "HurtStateBehavior") { t.Base<engine::StateMachineBehaviour>(); }
SHAMBLE_RECORD_AS(StandInActivateEnding, "ActivateStateEndingNotifier") { t.Base<engine::StateMachineBehaviour>(); }

namespace {

class SampleControllerTest : public shamble_test::EngineTest {};

TEST_F(SampleControllerTest, WalkerSampleRunsAZombieLife) {
    GameObject* model = Make("Model");
    auto* a = model->AddComponent<Animator>();
    ASSERT_TRUE(a->SetController("zombies/ZombieWalker"));
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << (log.Messages().empty() ? "" : log.Messages().front());
    auto is = [&](const char* s) { return a->GetCurrentAnimatorStateInfo(0).IsName(s); };
    auto* notifier = a->GetBehaviour<StandInBlendTreeNotifier>();
    ASSERT_NE(notifier, nullptr);
    EXPECT_EQ(notifier->blendValueID, "ATTACK_TYPE");
    ASSERT_EQ(notifier->marks.size(), 3u);
    EXPECT_FLOAT_EQ(notifier->marks[2].playbackTimeMark, 0.65f);

    // A spawn point with a wake-up animation: the spawn pose holds until activation.
    a->SetBool("useSpawnActivateAnimation", true);
    a->SetFloat("SPAWN_POSE_TYPE", 1);
    Tick(30);
    EXPECT_TRUE(is("SpawnPose"));
    a->SetBool("IsActivated", true);
    Tick(30);
    EXPECT_TRUE(is("WakeUp"));
    Tick(200);
    EXPECT_TRUE(is("Idle"));
    EXPECT_EQ(a->GetBehaviour<StandInActivateEnding>()->exits, 1);

    // Walk with root motion, attack in loops, a hurt reaction that goes back to the attack.
    a->SetBool("IsIdling", false);
    a->SetBool("IsWalking", true);
    Tick(30);
    EXPECT_TRUE(is("Walk"));
    EXPECT_GT(glm::length(model->transform().position()), 0.1f);
    a->SetBool("IsAttacking", true);
    Tick(60);
    EXPECT_TRUE(is("Attack"));
    EXPECT_GT(notifier->updates, 30);
    a->SetTrigger("Hurt");
    Tick(2);
    EXPECT_TRUE(is("Hurt") || a->GetNextAnimatorStateInfo(0).IsName("Hurt"));
    EXPECT_TRUE(a->GetBool("IsHurting"));
    Tick(90);
    EXPECT_TRUE(is("Attack"));
    EXPECT_FALSE(a->GetBool("IsHurting"));

    // A pooled zombie's next life starts afresh: straight to idle without a wake-up.
    model->SetActive(false);
    model->SetActive(true);
    Tick(2);
    EXPECT_TRUE(is("Idle"));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterTestsEngineAnimSampleControllerTestTypes(engine::TypeRegistry& types) {
    types.Register<StandInTimeMark>();
    types.Register<StandInBlendTreeNotifier>();
    types.Register<StandInHurt>();
    types.Register<StandInActivateEnding>();
}
SHAMBLE_TEST_TYPES(RegisterTestsEngineAnimSampleControllerTestTypes);
// registered types (convert_registration.py): end
