// The runner, fatty and spitter controllers: pace through the agent's speed,
// the hurt and wake-up waits, the attack frame, each kind's bool reset and
// skin table, the spitter leaving destinations to its brain, and how their
// root-motion turn differs from the walker's.
#include "WalkerKit.h"
#include "enemies/FattyController.h"
#include "enemies/RunnerController.h"
#include "enemies/SpitterBrain.h"
#include "enemies/SpitterController.h"
#include "engine/core/Math.h"
#include "engine/data/SceneFile.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshSurface.h"
#include "framework/MessageSystem.h"
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

using namespace walker_test;
using engine::LogLevel;

namespace {

// Each test calls SkinTable before it builds a zombie. "[]" is a table without rows, used where
// skins play no part.
class EnemyKindsTest : public WalkerTest {
protected:
    // The shipped parameters on one still state: the hurt and wake-up waits
    // under test are the controllers', not the animation states' own.
    EnemyKindsTest() {
        // If the file cannot be opened, the parse throws on the empty stream, so the test fails
        // here and does not go on with an empty controller.
        std::ifstream in(std::filesystem::path(oldRoot_) / "animators/zombies/ZombieWalker.json");
        nlohmann::json j = nlohmann::json::parse(in);
        // Only "layers" is replaced, so the parameters and their defaults stay as in the file. The
        // one state loops and has no transitions, so a bool set by a controller cannot lead the
        // animator into another state.
        j["layers"] = nlohmann::json::parse(R"([{"name": "Base Layer", "entry": "Still",
            "states": [{"name": "Still", "clip": {"name": "still", "length": 1.0, "loop": true}}], "transitions": []}])");
        walkerController = engine::AnimatorController::FromJson(j.dump(), "KindsTest");
    }

    // Plain pointers that own nothing. After Drop, or a destroy of go, the pointers to the zombie
    // and its components dangle.
    struct Kind {
        GameObject* go = nullptr;
        Enemy* enemy = nullptr;
        ZombieKindController* ctl = nullptr;
        CodeFactory* factory = nullptr;
    };

    // The controller comes before the Enemy, so that it sees the Enemy's
    // attack frame in the same update.
    template <class T>
    Kind MakeKind(const std::string& prefab = "templates/Default.json") {
        Kind k;
        GameObject* factoryObj = Make("factory");
        k.factory = factoryObj->AddComponent<CodeFactory>();
        k.factory->controller = walkerController;
        k.go = Make("zombie");
        // The zombie stays inactive while its parts are attached and filled in. It is switched on
        // as the last step, so the components wake with these values already set.
        k.go->SetActive(false);
        k.go->AddComponent<Tracker>();
        k.go->AddComponent<ActivateSignal>();
        k.go->AddComponent<FactoryReference>()->factory = k.factory;
        // The agent starts at 7, unlike the moveSpeed of 1.5 below, so a test can tell a speed
        // written by the controller from one that was never touched.
        k.go->AddComponent<engine::NavMeshAgent>()->speed = 7;
        T* ctl = k.go->AddComponent<T>();
        k.ctl = ctl;
        ctl->model.modelPrefab = prefab;
        ctl->model.loadAutomatically = true;
        // Layer 9 is for the living zombie's colliders and layer 2 for the dead one's. The reset
        // test checks the change in both directions.
        ctl->model.defaultLayer.Set(9);
        ctl->model.ignoreRaycastLayer.Set(2);
        // 1.5 has an exact float form, so the tests can compare the agent's speed with EXPECT_EQ.
        ctl->moveSpeed = 1.5f;
        // At the 0.02 step used by the tests this wait takes about 15 ticks, which the tick counts
        // below are built around.
        ctl->hurtDuration = 0.3f;
        k.enemy = k.go->AddComponent<Enemy>();
        k.enemy->ddat = EnemyDesignData{7.9f, 100, 1.0f, 1.5f, 2.5f};
        k.go->SetActive(true);
        return k;
    }

    using Maker = std::function<Kind(EnemyKindsTest&)>;
    // The order runner, fatty, spitter matters: two tests pair these entries by index with their
    // own case tables. The function is static, so each maker is handed the fixture as an argument.
    // The zombie is built only when its maker is called.
    static std::vector<std::pair<const char*, Maker>> AllKinds() {
        return {{"runner", [](EnemyKindsTest& t) { return t.MakeKind<RunnerController>(); }},
                {"fatty", [](EnemyKindsTest& t) { return t.MakeKind<FattyController>(); }},
                {"spitter", [](EnemyKindsTest& t) { return t.MakeKind<SpitterController>(); }}};
    }

    // These helpers ask the controller for its animator on each call and keep no pointer, because
    // a skin change replaces the model and its animator.
    static bool B(const Kind& k, const char* p) { return k.ctl->animator()->GetBool(p); }
    static float F(const Kind& k, const char* p) { return k.ctl->animator()->GetFloat(p); }
    static float Speed(const Kind& k) { return k.ctl->agent->speed; }
    // Destroys at once, so the next kind in a loop starts without the previous zombie in the
    // scene.
    void Drop(Kind& k) { engine::Engine::DestroyImmediate(k.go); }
};

TEST_F(EnemyKindsTest, HurtWhileMovingStandsForTheWaitThenWalksOn) {
    SkinTable("[]");
    for (auto& [name, make] : AllKinds()) {
        SCOPED_TRACE(name);
        Kind k = make(*this);
        ASSERT_NE(k.ctl->animator(), nullptr);
        EXPECT_EQ(Speed(k), 7);  // untouched until the first Move
        k.ctl->Move();
        EXPECT_EQ(Speed(k), 1.5f);
        EXPECT_TRUE(k.ctl->IsMoving());
        // Without the controller's hurt flag nothing happens.
        k.ctl->animator()->SetBool("IsPlayHurtAnimationWhenHurt", false);
        // The call is dropped completely: neither the timer nor the hurting state may change.
        k.ctl->Hurt();
        EXPECT_EQ(k.ctl->hurtTimer, 0);
        EXPECT_FALSE(k.ctl->IsHurting());
        k.ctl->animator()->SetBool("IsPlayHurtAnimationWhenHurt", true);
        k.ctl->Hurt();
        EXPECT_TRUE(k.ctl->IsHurting());
        EXPECT_FLOAT_EQ(k.ctl->hurtTimer, 0.3f);
        // Ten ticks use up 0.2 of the 0.3 wait, so the zombie must still stand.
        Tick(10, 0.02f);
        EXPECT_EQ(Speed(k), 0);
        k.ctl->Hurt();  // a new hurt restarts the wait
        // This proves the restart. 14 ticks are 0.28, just under a fresh 0.3, while the first wait
        // had only 0.1 left and would have ended after about five ticks.
        Tick(14, 0.02f);
        EXPECT_EQ(Speed(k), 0);
        EXPECT_TRUE(k.ctl->IsHurting());
        // 16 ticks since the second hurt make 0.32. Ending one tick past the nominal 15 leaves
        // room for rounding in the summed steps.
        Tick(2, 0.02f);
        EXPECT_FALSE(k.ctl->IsHurting());
        EXPECT_EQ(Speed(k), 1.5f);
        // Hurt while idling: after the wait it stays put.
        k.ctl->Idle();
        EXPECT_FALSE(k.ctl->IsMoving());
        // 0.25 is neither zero nor the move speed, so the zero read after the wait must have been
        // written by the hurt, and the end of the wait must not have put back a walking speed.
        k.ctl->agent->speed = 0.25f;
        k.ctl->Hurt();
        // 0.4 in all, well past the 0.3 wait.
        Tick(20, 0.02f);
        EXPECT_FALSE(k.ctl->IsHurting());
        EXPECT_EQ(Speed(k), 0);
        Drop(k);
    }
}

TEST_F(EnemyKindsTest, TheAttackFrameStopsTheZombieAndAHurtAfterItKeepsItStill) {
    SkinTable("[]");
    for (auto& [name, make] : AllKinds()) {
        SCOPED_TRACE(name);
        Kind k = make(*this);
        // With this flag off Hurt would do nothing, and the check after the hurt below would pass
        // without testing anything.
        k.ctl->animator()->SetBool("IsPlayHurtAnimationWhenHurt", true);
        GameObject* player = Make("player");
        k.go->GetComponent<Tracker>()->DoTarget(&player->transform());
        Tick();
        k.ctl->Move();
        // The order goes to the Enemy and not to the controller. The controller picks up the
        // attack from the Enemy in its own update, which is why one tick has to follow.
        k.enemy->Handle(AttackCommandData{});
        Tick();
        EXPECT_TRUE(k.ctl->IsAttacking());
        EXPECT_FALSE(k.ctl->IsMoving());
        EXPECT_EQ(Speed(k), 0);
        k.ctl->Hurt();
        // 0.6 is twice the hurt wait, so a resumed walk would show by now.
        Tick(30, 0.02f);
        EXPECT_FALSE(k.ctl->IsHurting());
        EXPECT_EQ(Speed(k), 0);  // the attack frame cleared "IsMoving"
        // Attack() itself starts nothing.
        k.ctl->StopAttacking();
        k.ctl->Attack();
        EXPECT_FALSE(k.ctl->IsAttacking());
        Drop(k);
        // Each round makes its own player, so the old one is removed along with the zombie that
        // targeted it.
        engine::Engine::DestroyImmediate(player);
    }
}

// Runs each kind twice, once ordered to move and once to idle before the wake-up, because the wait
// has to remember which of the two to return to.
TEST_F(EnemyKindsTest, WakeUpWaitHoldsTheZombieAndResumesOnlyAMovingOne) {
    SkinTable("[]");
    for (auto& [name, make] : AllKinds()) {
        for (bool moving : {true, false}) {
            SCOPED_TRACE(testing::Message() << name << " moving " << moving);
            Kind k = make(*this);
            // About ten ticks at 0.02. The checks fall at five ticks (0.1, halfway) and at eleven
            // (0.22, just past the end).
            k.ctl->activateDuration = 0.2f;
            k.ctl->SetUseSpawnActivateAnimation(true);
            EXPECT_TRUE(B(k, "useSpawnActivateAnimation"));
            // Asking for the wake-up animation also marks it as not yet done. Asking for none
            // marks it done, as the fatty's test shows.
            EXPECT_FALSE(B(k, "IsSpawnActivateAnimationDone"));
            if (moving) k.ctl->Move();
            else k.ctl->Idle();
            // 2 is a marker value: it can reach WALK_SPEED_MULTIPLIER only through the update that
            // feeds the multipliers, here with the move multiplier left at its default.
            k.ctl->properties.baseWalkSpeed = 2;
            k.ctl->Activate();
            EXPECT_TRUE(B(k, "IsActivated"));
            Tick(5, 0.02f);
            // The wait takes over movement and turning together: zero speed, no agent rotation and
            // no facing of the target. All three have to come back when it ends.
            EXPECT_EQ(Speed(k), 0);
            EXPECT_FALSE(k.ctl->agent->updateRotation);
            EXPECT_FALSE(k.enemy->faceTargetOn);
            // Nothing of the awake update runs while it waits.
            EXPECT_NE(F(k, "WALK_SPEED_MULTIPLIER"), 2);
            Tick(6, 0.02f);
            // The timer may end a little below zero, since the last step need not land on it
            // exactly.
            EXPECT_LE(k.ctl->activateTimer, 0);
            EXPECT_TRUE(k.ctl->agent->updateRotation);
            EXPECT_TRUE(k.enemy->faceTargetOn);
            EXPECT_EQ(Speed(k), moving ? 1.5f : 0);
            // One further frame after the wait has ended gives the awake update a chance to run.
            Tick();
            // Only the fatty feeds its speed multipliers.
            const bool fatty = std::string(name) == "fatty";
            // Compares two bools, so it fails both if the fatty does not feed the value and if
            // another kind does.
            EXPECT_EQ(F(k, "WALK_SPEED_MULTIPLIER") == 2, fatty);
            Drop(k);
        }
    }
}

TEST_F(EnemyKindsTest, FattySpeedParametersAndSpawnFlags) {
    SkinTable("[]");
    Kind k = MakeKind<FattyController>();
    k.ctl->InitBaseWalkSpeed(1.5f);
    k.ctl->InitBaseRunSpeed(2.5f);
    k.ctl->SetMoveSpeedMultiplier(2);
    k.ctl->SetAttackSpeed(0.5f);
    // The setters above only store their values. The animator parameters are checked after a
    // frame, once the update has written them.
    Tick();
    // Base speed times the move multiplier: 1.5 x 2 = 3 for the walk and 2.5 x 2 = 5 for the run.
    // The attack speed is passed on as given, without that multiplier.
    EXPECT_FLOAT_EQ(F(k, "WALK_SPEED_MULTIPLIER"), 3);
    EXPECT_FLOAT_EQ(F(k, "RUN_SPEED_MULTIPLIER"), 5);
    EXPECT_FLOAT_EQ(F(k, "ATTACK_SPEED_MULTIPLIER"), 0.5f);
    k.ctl->SetUseSpawnActivateAnimation(false);
    EXPECT_TRUE(B(k, "IsSpawnActivateAnimationDone"));
    // Without the wake-up animation Activate starts no wait.
    k.ctl->activateDuration = 1;
    k.ctl->Activate();
    EXPECT_EQ(k.ctl->activateTimer, 0);
}

TEST_F(EnemyKindsTest, EachKindsBoolReset) {
    SkinTable("[]");
    // What Move and Idle do to the other bools: "cleared" must end false, and "kept" must survive
    // the call.
    struct Case {
        const char* kind;
        std::vector<const char*> cleared;
        std::vector<const char*> kept;
    };
    // Listed in the order of AllKinds, since the loop below pairs the two by index. A kind added
    // or moved in one must be added or moved in the other.
    const std::vector<Case> cases = {
        {"runner", {"IsIdling", "IsMoving"}, {"IsWalking", "IsRunning", "IsAttacking", "IsCrawling", "StanceFlooring"}},
        {"fatty", {"IsIdling", "IsWalking", "IsRunning", "IsWalkingSad", "IsMoving"}, {"IsAttacking", "IsCrawling"}},
        {"spitter", {"IsIdling", "IsMoving", "IsAttacking"}, {"IsWalking", "IsRunning"}},
    };
    auto kinds = AllKinds();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.kind);
        Kind k = kinds[i].second(*this);
        for (bool viaMove : {true, false}) {
            // Turning every bool on first means that a false afterwards can only come from the
            // call under test, and a true in "kept" shows that the call left it alone.
            for (const char* p : {"IsIdling", "IsMoving", "IsWalking", "IsRunning", "IsWalkingSad", "IsAttacking",
                                  "IsCrawling", "StanceFlooring"})
                k.ctl->animator()->SetBool(p, true);
            if (viaMove) k.ctl->Move();
            else k.ctl->Idle();
            // The bool of the called method is itself in each "cleared" list, so it is left out of
            // the false check and must be true at the end: the reset has to come before the set.
            const char* set = viaMove ? "IsMoving" : "IsIdling";
            for (const char* p : c.cleared)
                if (std::string(p) != set) {
                    EXPECT_FALSE(B(k, p)) << p;
                }
            for (const char* p : c.kept) EXPECT_TRUE(B(k, p)) << p;
            EXPECT_TRUE(B(k, set));
        }
        Drop(k);
    }
    // The runner's plank clears the floor bools only.
    Kind r = MakeKind<RunnerController>();
    // Kind holds the shared base type, while Plank, Run and the styles belong to the runner. The
    // cast is valid because MakeKind was asked for a RunnerController.
    auto* runner = static_cast<RunnerController*>(r.ctl);
    for (const char* p : {"IsCrawling", "IsLyingDown", "IsMoving"}) r.ctl->animator()->SetBool(p, true);
    runner->Plank();
    EXPECT_TRUE(B(r, "IsPlanking"));
    EXPECT_FALSE(B(r, "IsCrawling"));
    EXPECT_FALSE(B(r, "IsLyingDown"));
    EXPECT_TRUE(B(r, "IsMoving"));
    runner->Run(RunnerController::RUN_STYLE::SCARY_JOY_RUN);
    EXPECT_EQ(runner->moveStyle, MoveStyle::RUN);
    // Run changes the move style but takes the same moveSpeed as Move, so the agent again gets
    // 1.5.
    EXPECT_EQ(Speed(r), 1.5f);
    runner->Hurt(RunnerController::HURT_STYLE::FACE_PUNCH);
    EXPECT_TRUE(runner->IsHurting());
    runner->SetCrawlStyle(RunnerController::CRAWL_STYLE::FAST_CRAWL);
    // The crawl style reaches the animator as a float, with FAST_CRAWL written as 2.
    EXPECT_EQ(F(r, "CRAWL_TYPE"), 2);
    EXPECT_EQ(runner->GetNextCrawlStyle(), RunnerController::CRAWL_STYLE::FLOOR_CREEP);
    runner->hurtStyle = RunnerController::HURT_STYLE::FACE_PUNCH_TWO;
    EXPECT_EQ(runner->GetNextHurtStyle(), RunnerController::HURT_STYLE::STOMACH_FLINCH);
}

TEST_F(EnemyKindsTest, ResetRevivesAndOnlyTheRunnerKeepsItsAnimatorState) {
    SkinTable("[]");
    for (auto& [name, make] : AllKinds()) {
        SCOPED_TRACE(name);
        Kind k = make(*this);
        // These two settings are made before the death and must still hold after Reset, whether or
        // not the kind keeps its animator's values.
        k.ctl->SetSpawnPoseBlendValue(2);
        k.ctl->SetUseSpawnActivateAnimation(true);
        // A marker that nothing in this test sets again. After Reset it is still true only where
        // the animator's values were kept.
        k.ctl->animator()->SetBool("IsWalkingSad", true);
        k.ctl->Die();
        // An ASSERT, because the checks of Reset mean nothing unless the zombie really went into
        // its ragdoll first.
        ASSERT_TRUE(k.ctl->ragdoll()->ragdollStateActive());
        EXPECT_FALSE(k.ctl->agent->enabled());
        // Dying moves the colliders to the ignore-raycast layer given in MakeKind, and Reset has
        // to bring back layer 9.
        EXPECT_EQ(k.ctl->model.colliders[0]->gameObject().layer(), 2);
        EXPECT_TRUE(k.ctl->model.dissolvecontroller->isDissolveTimerEnabled());
        k.ctl->Reset();
        EXPECT_FALSE(k.ctl->ragdoll()->ragdollStateActive());
        EXPECT_TRUE(k.ctl->animator()->enabled());
        EXPECT_TRUE(k.ctl->agent->enabled());
        EXPECT_EQ(k.ctl->model.colliders[0]->gameObject().layer(), 9);
        EXPECT_EQ(F(k, "SPAWN_POSE_TYPE"), 2);
        EXPECT_TRUE(B(k, "useSpawnActivateAnimation"));
        EXPECT_FALSE(B(k, "IsSpawnActivateAnimationDone"));
        EXPECT_EQ(B(k, "IsWalkingSad"), std::string(name) == "runner");
        Drop(k);
    }
}

TEST_F(EnemyKindsTest, EachKindWearsItsOwnRowAndOnlyTheRunnerIsQuietOutOfRange) {
    SkinTable(R"([{"type": "RUNNER", "prefabList": ["templates/R0.json", "templates/R1.json"]},
                  {"type": "FATTY", "prefabList": ["templates/F0.json"]},
                  {"type": "SPITTER", "prefabList": ["templates/S0.json"]}])");
    // The prefab expected for a valid index, and whether an index beyond the row is logged as an
    // error.
    struct Case {
        SpawnNewEnemyCommandData::ZOMBIE_TYPE type;
        const char* inRange;
        bool logsOutOfRange;
    };
    auto kinds = AllKinds();
    const Case cases[] = {{SpawnNewEnemyCommandData::ZOMBIE_TYPE::RUNNER, "templates/R1.json", false},
                          {SpawnNewEnemyCommandData::ZOMBIE_TYPE::FATTY, "templates/F0.json", true},
                          {SpawnNewEnemyCommandData::ZOMBIE_TYPE::SPITTER, "templates/S0.json", true}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(kinds[i].first);
        Kind k = kinds[i].second(*this);
        // A Ref turns false once its object is destroyed, so it can show later that the old model
        // has gone, where a plain pointer would dangle.
        engine::Ref<GameObject> old(&k.ctl->model.instance->gameObject());
        SetSkinTypeData skin;
        skin.type = cases[i].type;
        // The runner asks for its second entry, which shows that the index is used and not just
        // the first prefab taken. The other rows have one entry, so only 0 is valid there.
        skin.skinTypeIndexValue = i == 0 ? 1 : 0;
        Quorvel::MessageSystem<SetSkinTypeData>::SendMessage(k.go, skin);
        // The prefab path changes during the message itself, but the old model is only expected to
        // be gone after the next tick.
        EXPECT_EQ(k.ctl->model.modelPrefab.path, cases[i].inRange);
        Tick();
        EXPECT_FALSE(old);
        ASSERT_NE(k.ctl->animator(), nullptr);
        // The new model must not cost the controller its link to the Enemy.
        EXPECT_EQ(k.ctl->enemy.Get(), k.enemy);
        // Counting from here leaves out errors logged earlier in the round, so the difference
        // belongs to the bad index alone.
        const int errorsBefore = log.Count(LogLevel::Error);
        // No row has more than two entries, so 9 is out of range for each kind.
        skin.skinTypeIndexValue = 9;
        Quorvel::MessageSystem<SetSkinTypeData>::SendMessage(k.go, skin);
        EXPECT_EQ(log.Contains(ZombieSkins::kOutOfRangeError), cases[i].logsOutOfRange);
        EXPECT_EQ(log.Count(LogLevel::Error) - errorsBefore, cases[i].logsOutOfRange ? 1 : 0);
        // Drawn at random from the kind's own row.
        EXPECT_EQ(k.ctl->model.modelPrefab.path.substr(0, 11), std::string(cases[i].inRange).substr(0, 11));
        // Contains searches the whole log, so without this the fatty's error would satisfy the
        // spitter's check.
        log.Clear();
        Drop(k);
    }
}

TEST_F(EnemyKindsTest, TheSpitterLeavesDestinationsToItsBrainAndHandsItTheNewModel) {
    SkinTable(R"([{"type": "SPITTER", "prefabList": ["templates/S0.json", "templates/S1.json"]}])");
    Kind k = MakeKind<SpitterController>();
    // The cast yields null only because SpitterController does not implement the interface. If it
    // did, the object would have two answers to GetComponent<ITargetDestination> once the brain is
    // added.
    EXPECT_EQ(dynamic_cast<ITargetDestination*>(k.ctl), nullptr);
    Kind r = MakeKind<RunnerController>();
    Kind f = MakeKind<FattyController>();
    EXPECT_NE(r.go->GetComponent<ITargetDestination>(), nullptr);
    EXPECT_NE(f.go->GetComponent<ITargetDestination>(), nullptr);

    // Switched off while the brain is added and linked, so that the zombie becomes active again
    // with useExternalBrain already set.
    k.go->SetActive(false);
    auto* brain = k.go->AddComponent<SpitterBrain>();
    k.enemy->useExternalBrain = brain;
    k.go->SetActive(true);
    EXPECT_EQ(k.go->GetComponent<ITargetDestination>(), brain);
    SetSkinTypeData skin;
    skin.type = SpawnNewEnemyCommandData::ZOMBIE_TYPE::SPITTER;
    skin.skinTypeIndexValue = 1;
    Quorvel::MessageSystem<SetSkinTypeData>::SendMessage(k.go, skin);
    EXPECT_EQ(k.ctl->model.modelPrefab.path, "templates/S1.json");
    // Checked before any tick: the brain must have the new model's animator as soon as the message
    // returns.
    EXPECT_EQ(brain->modelAnimator.Get(), k.ctl->animator());
    Tick();
    // Checked again after a frame, when the old model has been cleared away, so that its removal
    // cannot leave the brain with a stale animator.
    EXPECT_EQ(brain->modelAnimator.Get(), k.ctl->animator());
}

TEST_F(EnemyKindsTest, SpitterAttackTimerFiresOnlyWhileAttackingAndOnlyOnceStarted) {
    SkinTable("[]");
    Kind k = MakeKind<SpitterController>();
    auto* sp = static_cast<SpitterController*>(k.ctl);
    sp->attackInterval = 0.5f;
    k.ctl->animator()->SetBool("IsAttacking", true);
    // 40 ticks are 0.8, longer than the 0.5 interval, so a timer that started by itself would have
    // shown.
    Tick(40, 0.02f);
    EXPECT_EQ(sp->attackTimer, 0);  // never started: never fires
    sp->attackTimer = 0.1f;
    k.ctl->animator()->SetBool("IsAttacking", false);
    // 0.2 would be enough to use up the 0.1, so an unchanged value means the timer stands still
    // while the zombie is not attacking.
    Tick(10, 0.02f);
    EXPECT_FLOAT_EQ(sp->attackTimer, 0.1f);  // not attacking: held
    k.ctl->animator()->SetBool("IsAttacking", true);
    // Five ticks of 0.02 use up the 0.1, and on firing the timer is filled with attackInterval.
    // The count matters: a further tick would already have taken time off the new 0.5.
    Tick(5, 0.02f);
    EXPECT_FLOAT_EQ(sp->attackTimer, 0.5f);
    // And the spitter's Idle ends an attack.
    k.ctl->Idle();
    EXPECT_FALSE(k.ctl->IsAttacking());
}

// A runner read from template files, as a level has it.
TEST_F(EnemyKindsTest, ARunnerFromATemplateFileTakesItsEditorValues) {
    SkinTable("[]");
    std::filesystem::create_directories(dir_ / "animators/zombies");
    // In this test the model installs its controller by resource name, so the real file has to lie
    // under the test's own folder. The fixture's walkerController is not used here.
    std::filesystem::copy_file(std::filesystem::path(oldRoot_) / "animators/zombies/ZombieWalker.json",
                               dir_ / "animators/zombies/ZombieWalker.json");
    std::filesystem::create_directories(dir_ / "templates");
    // The stream is a temporary, closed at the end of the statement, so the file is fully written
    // before Instantiate reads it.
    std::ofstream(dir_ / "templates/RunnerModel.json") << R"({"name": "RunnerModel", "components": [
        {"type": "Animator"}, {"type": "InstallAnimatorController", "fields": {"resourceName": "zombies/ZombieWalker"}},
        {"type": "RootMotionProxy"}, {"type": "RagdollController"}]})";
    // The "id" of 2 on the factory is what the FactoryReference field points to, so the two
    // numbers must match. The enum is given by its name, and the runner again stands before the
    // Enemy.
    std::ofstream(dir_ / "templates/Runner.json") << R"({"name": "Runner", "components": [
        {"type": "Tracker"}, {"type": "ActivateSignal"}, {"type": "NavMeshAgent"},
        {"type": "DefaultFactory", "id": 2}, {"type": "FactoryReference", "fields": {"factory": 2}},
        {"type": "RunnerController", "fields": {"moveSpeed": 4.5, "hurtDuration": 0.75, "crawlStyle": "SLOW_CRAWL",
            "model": {"modelPrefab": "templates/RunnerModel.json", "loadAutomatically": true}}},
        {"type": "Enemy", "fields": {"ddat": {"damage": 5, "hp": 50, "difficultyMultiplier": 1,
                                              "walkSpeedMultiplier": 1, "runSpeedMultiplier": 1}}}]})";
    GameObject* go = engine::Instantiate(engine::TemplateRef("templates/Runner.json"));
    ASSERT_NE(go, nullptr);
    auto* ctl = go->GetComponent<RunnerController>();
    ASSERT_NE(ctl, nullptr);
    Tick(2);
    EXPECT_FLOAT_EQ(ctl->moveSpeed, 4.5f);
    EXPECT_FLOAT_EQ(ctl->hurtDuration, 0.75f);
    EXPECT_EQ(ctl->crawlStyle, RunnerController::CRAWL_STYLE::SLOW_CRAWL);
    ASSERT_NE(ctl->animator(), nullptr);
    ctl->Move();
    // The value from the file gets through to the agent only with Move, just as in zombies built
    // in code.
    EXPECT_FLOAT_EQ(ctl->agent->speed, 4.5f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// All four kinds share the root-motion step; only the walker holds its turn
// while its agent's own rotation update is off (the wake-up wait).
TEST_F(EnemyKindsTest, OnlyTheWalkerHoldsItsRootMotionTurnWhileTheAgentsRotationIsOff) {
    SkinTable("[]");
    GameObject* floor = Make("Floor");
    floor->transform().SetPosition(engine::Vec3(0, -0.1f, 0));
    // The slab is 0.2 thick and centred at -0.1, so its top lies at height 0. It reaches 20 to
    // each side, which leaves the destination (10, 0, 10) well inside.
    floor->AddComponent<engine::NavMeshSurface>()->size = engine::Vec3(40, 0.2f, 40);
    ASSERT_TRUE(engine::NavMesh::Build());
    struct Row {
        const char* name;
        // Walkers and the other kinds are built by different helpers with different controller
        // types, so each lambda names ZombieController* as its return type to fit one table.
        std::function<ZombieController*()> make;
        bool turnsWhileRotationOff;
    };
    const Row rows[] = {
        {"walker", [this]() -> ZombieController* { return MakeWalker("templates/Default.json", true).ctl; }, false},
        {"runner", [this]() -> ZombieController* { return MakeKind<RunnerController>().ctl; }, true},
        {"fatty", [this]() -> ZombieController* { return MakeKind<FattyController>().ctl; }, true},
        {"spitter", [this]() -> ZombieController* { return MakeKind<SpitterController>().ctl; }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZombieController* c = row.make();
        Tick(2);
        ASSERT_TRUE(c->agent->isOnNavMesh());
        c->agent->SetDestination(engine::Vec3(10, 0, 10));
        Tick(3);
        ASSERT_TRUE(c->agent->hasPath());
        // The last tick sets the frame time to 0.02, which the expected turn below is worked out
        // from. A different step here would need the same change there.
        Tick(1, 0.02f);
        ASSERT_NE(c->agent->desiredVelocity(), engine::Vec3(0));
        for (bool rotationOn : {true, false}) {
            SCOPED_TRACE(rotationOn);
            c->agent->updateRotation = rotationOn;
            engine::Transform& tr = c->gameObject().transform();
            // Facing directly away leaves half a turn to go, so a single step is limited by the
            // turning speed and not by the angle that remains.
            tr.SetRotation(engine::math::LookRotation(-c->agent->desiredVelocity()));
            const engine::Quat before = tr.rotation();
            // Called directly, with no tick around it, so exactly one step lies between the two
            // rotations.
            c->OnAnimatorMoving();
            // The rotation from before to after, as an angle in degrees. It is normalised first
            // because rounding can leave the product slightly off unit length.
            const float turned = glm::degrees(glm::angle(glm::normalize(glm::inverse(before) * tr.rotation())));
            // One step's worth of turning: an angularSpeed of 120, for example, would give 120 x
            // 0.02 = 2.4 degrees.
            if (rotationOn || row.turnsWhileRotationOff) EXPECT_NEAR(turned, c->agent->angularSpeed * 0.02f, 0.05f);
            else EXPECT_NEAR(turned, 0, 1e-3f);
        }
        engine::Engine::DestroyImmediate(&c->gameObject());
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace

namespace {

// Hears the kill records that the run's tally counts.
class KillListener : public Quorvel::IMessageSystemHandler<ZombieKilledData> {
public:
    // Listening lasts as long as the object lives. As a local in a test it has to be created
    // before the first kill, and its destructor takes it off the bus again.
    KillListener() { Quorvel::MessageSystem<ZombieKilledData>::AddListener(this); }
    ~KillListener() override { Quorvel::MessageSystem<ZombieKilledData>::RemoveListener(this); }
    engine::GameObject* GetGameObject() override { return nullptr; }
    // An unknown kind is stored as -1, which cannot be mistaken for one of the expected kinds 0 to
    // 3.
    void Handle(ZombieKilledData d) override { heard.push_back(d.kindKnown ? static_cast<int>(d.type) : -1); }
    std::vector<int> heard;
};

TEST_F(EnemyKindsTest, EachKindsFirstDeathIsToldOnTheBusWithItsKind) {
    SkinTable("[]");
    KillListener kills;
    ProjectileShotData shot;
    // Ten times the 100 hit points that MakeKind gives, so one shot kills.
    shot.damage = 1000;
    Walker w = MakeWalker();
    w.enemy->Handle(shot);
    w.enemy->Handle(shot);  // already dead: no second record
    for (auto& [name, make] : AllKinds()) {
        Kind k = make(*this);
        k.enemy->Handle(shot);
        Drop(k);
    }
    // Compares order as well as content: the walker dies first, then the kinds in AllKinds order.
    // Exactly four entries also show that the second shot at the walker added none.
    EXPECT_EQ(kills.heard, (std::vector<int>{0, 1, 2, 3}));  // walker, runner, fatty, spitter
}

}  // namespace
