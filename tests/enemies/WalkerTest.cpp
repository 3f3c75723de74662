// The walker's controller: move styles and stances, variants per life, the
// wake-up wait, root motion into the agent, destinations, and death.
#include "WalkerKit.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include <glm/gtc/quaternion.hpp>
#include "engine/data/SceneFile.h"
#include "framework/MessageSystem.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshSurface.h"
#include <set>

using namespace walker_test;
using engine::LogLevel;
using HC = HumanoidController;

namespace {

// The empty skin table is written in the constructor, so it is in place before a test makes its
// first walker. These tests send no skin records and wear the template given to MakeWalker.
class WalkerControllerTest : public WalkerTest {
protected:
    WalkerControllerTest() { SkinTable(R"([])"); }
    bool B(const Walker& w, const char* p) const { return w.ctl->animator()->GetBool(p); }
    float F(const Walker& w, const char* p) const { return w.ctl->animator()->GetFloat(p); }
    // Call this before MakeWalker, so that the mesh exists when the agent looks for it. The area
    // is 40 by 40 around the origin, which holds each goal used here, such as (10, 0, 10). A
    // failed assert returns from this helper only, not from the calling test.
    void Ground() {
        GameObject* g = Make("Floor");
        g->transform().SetPosition(engine::Vec3(0, -0.1f, 0));
        g->AddComponent<engine::NavMeshSurface>()->size = engine::Vec3(40, 0.2f, 40);
        ASSERT_TRUE(engine::NavMesh::Build());
    }
};

TEST_F(WalkerControllerTest, MoveStylesSetTheirStanceAndBool) {
    Walker w = MakeWalker();
    struct Case {
        MoveStyle style;
        const char* movingBool;
        bool standing;
    };
    for (Case c : {Case{MoveStyle::WALK, "IsWalking", true}, Case{MoveStyle::RUN, "IsRunning", true},
                   Case{MoveStyle::CRAWL, "IsCrawling", false}}) {
        SCOPED_TRACE(c.movingBool);
        // Starts each style from the idle standing pose, so bools left by the style before cannot
        // satisfy the checks. It is also why IsIdling is still true after the switch to crawling:
        // that bool belongs to the standing stance, which crawling does not clear.
        w.ctl->Reset();
        w.ctl->SetMoveStyle(c.style);
        w.ctl->Move();
        EXPECT_TRUE(B(w, c.movingBool));
        EXPECT_EQ(B(w, "StanceStanding"), c.standing);
        EXPECT_EQ(B(w, "StanceFlooring"), !c.standing);
        // Only the bools of the new stance are cleared.
        EXPECT_EQ(B(w, "IsIdling"), !c.standing);
        // Idle always stands up and clears the standing bools.
        w.ctl->Idle();
        EXPECT_TRUE(B(w, "StanceStanding"));
        EXPECT_FALSE(B(w, "StanceFlooring"));
        EXPECT_TRUE(B(w, "IsIdling"));
        EXPECT_FALSE(B(w, "IsWalking"));
        EXPECT_FALSE(B(w, "IsRunning"));
    }
    // An unknown style leaves every bool as it was.
    w.ctl->SetMoveStyle(MoveStyle::WALK);
    w.ctl->Move();
    // The value 7 matches no style in the enum's use here. The walk set up just before gives Move
    // something it could wrongly clear.
    w.ctl->SetMoveStyle(static_cast<MoveStyle>(7));
    w.ctl->Move();
    EXPECT_TRUE(B(w, "IsWalking"));
    EXPECT_TRUE(B(w, "StanceStanding"));
    // Planking is a floor pose; crawling is cleared by it.
    w.ctl->SetMoveStyle(MoveStyle::CRAWL);
    w.ctl->Move();
    w.ctl->Plank();
    EXPECT_TRUE(B(w, "IsPlanking"));
    EXPECT_FALSE(B(w, "IsCrawling"));
    EXPECT_TRUE(B(w, "StanceFlooring"));
}

TEST_F(WalkerControllerTest, EachLifeDrawsNewVariantsButKeepsTheCrawl) {
    Walker w = MakeWalker();
    w.ctl->SetCrawlStyle(HC::CRAWL_STYLE::FAST_CRAWL);
    std::set<int> walks, runs, attacks, hurts;
    // Two hundred lives make a missed variant practically impossible. If the seven walk styles are
    // drawn evenly, the chance that one never comes up is about 7 * (6/7)^200, well under one in a
    // billion, so the exact counts below are stable without a fixed seed.
    for (int life = 0; life < 200; ++life) {
        w.ctl->Reset();
        walks.insert(static_cast<int>(w.ctl->walkStyle));
        runs.insert(static_cast<int>(w.ctl->runStyle));
        attacks.insert(static_cast<int>(w.ctl->attackStyle));
        hurts.insert(static_cast<int>(w.ctl->hurtStyle));
        // The field and the animator's parameter are two copies of one choice. Comparing them in
        // each life catches a draw that is stored but never handed to the animator, or one that
        // the reset of the animator overwrites.
        EXPECT_EQ(F(w, "WALK_TYPE"), static_cast<float>(w.ctl->walkStyle));
        EXPECT_EQ(F(w, "RUN_TYPE"), static_cast<float>(w.ctl->runStyle));
        EXPECT_EQ(F(w, "ATTACK_TYPE"), static_cast<float>(w.ctl->attackStyle));
        EXPECT_EQ(F(w, "HURT_TYPE"), static_cast<float>(w.ctl->hurtStyle));
        EXPECT_EQ(w.ctl->crawlStyle, HC::CRAWL_STYLE::FAST_CRAWL);
    }
    EXPECT_EQ(walks.size(), 7u);
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(attacks.size(), 3u);
    EXPECT_EQ(hurts.size(), 5u);
}

TEST_F(WalkerControllerTest, ResetBringsADeadModelBackAndKeepsTheSpawnValues) {
    // The three spawn values are set before the death, because the point is that they outlive both
    // the death and the Reset.
    Walker w = MakeWalker();
    w.ctl->SetSpawnPoseBlendValue(2);
    w.ctl->SetSpawnActivateTypeBlendValue(3);
    w.ctl->SetUseSpawnActivateAnimation(true);
    w.ctl->Die();
    ASSERT_TRUE(w.ctl->ragdoll()->ragdollStateActive());
    ASSERT_FALSE(w.ctl->animator()->enabled());
    // Layers 2 and 9 are the ignoreRaycastLayer and defaultLayer that MakeWalker sets. Death moves
    // the hit colliders to 2 and Reset moves them back to 9.
    EXPECT_EQ(w.ctl->model.colliders[0]->gameObject().layer(), 2);
    w.ctl->Reset();
    EXPECT_FALSE(w.ctl->ragdoll()->ragdollStateActive());
    EXPECT_TRUE(w.ctl->animator()->enabled());
    EXPECT_EQ(w.ctl->model.colliders[0]->gameObject().layer(), 9);
    // The rebind put the parameters back; the stored spawn values are set again.
    EXPECT_EQ(F(w, "SPAWN_POSE_TYPE"), 2);
    EXPECT_EQ(F(w, "ACTIVATE_BLEND_VALUE"), 3);
    EXPECT_TRUE(B(w, "useSpawnActivateAnimation"));
}

TEST_F(WalkerControllerTest, DeathWithAndWithoutRagdoll) {
    for (bool ragdoll : {true, false}) {
        SCOPED_TRACE(ragdoll);
        Walker w = MakeWalker("templates/Default.json", true);
        w.ctl->useRagdoll = ragdoll;
        // The kit's model has no rigidbody, so one is put on the first hit collider to have
        // something that DieWithForce can push.
        engine::Rigidbody* rb = w.ctl->model.colliders[0]->gameObject().AddComponent<engine::Rigidbody>();
        Tick();
        w.ctl->DieWithForce(rb, engine::Vec3(0, 0, 50), engine::ForceMode::Force);
        EXPECT_EQ(w.ctl->ragdoll()->ragdollStateActive(), ragdoll);
        EXPECT_EQ(w.ctl->animator()->enabled(), !ragdoll);
        // The ragdoll takes over the body, so animator and agent both go off with it. Without it
        // both stay on and the colliders keep layer 9, since the death is then played by the
        // animator.
        EXPECT_EQ(w.ctl->agent->enabled(), !ragdoll);
        EXPECT_EQ(w.ctl->model.colliders[0]->gameObject().layer(), ragdoll ? 2 : 9);
        // Both timers start in either kind of death, so the body dissolves and its shadow hides
        // whether or not a ragdoll was used.
        EXPECT_TRUE(w.ctl->model.dissolvecontroller->isDissolveTimerEnabled());
        EXPECT_TRUE(w.ctl->model.shadow->isHideShadowTimerEnabled());
        // Without the ragdoll no push reaches the body.
        Tick();
        // The push is along +z, so a positive z velocity after one frame shows that it arrived.
        // The other case allows a tiny tolerance instead of asking for exact zero.
        if (ragdoll) EXPECT_GT(rb->velocity().z, 0);
        else EXPECT_NEAR(rb->velocity().z, 0, 1e-4f);
        // Removes this walker at once, so that it does not run on beside the one made in the next
        // round.
        engine::Engine::DestroyImmediate(w.go);
    }
}

TEST_F(WalkerControllerTest, WakeUpWaitAndItsEarlyEnd) {
    struct Case {
        bool endWhenDone;
        bool exitAtOnce;
        int framesWaiting;  // 10 ms frames until the wait is over
    };
    // The wait is 0.5 s, which is 50 frames of 10 ms. Only the last case is shorter: the early
    // exit counts only when endWaitWhenActivateAnimationDone is set, and setting that flag without
    // an exit still runs the full time.
    for (Case c : {Case{false, false, 50}, Case{false, true, 50}, Case{true, false, 50}, Case{true, true, 2}}) {
        SCOPED_TRACE(testing::Message() << c.endWhenDone << c.exitAtOnce);
        Walker w = MakeWalker("templates/Default.json", true);
        w.ctl->activateDuration = 0.5f;
        w.ctl->endWaitWhenActivateAnimationDone = c.endWhenDone;
        w.ctl->SetUseSpawnActivateAnimation(true);
        w.ctl->Activate();
        EXPECT_TRUE(B(w, "IsActivated"));
        // Calls the animation's exit hook by hand before the first frame, so the test does not
        // depend on the length of a clip.
        if (c.exitAtOnce) w.ctl->OnActivateAnimationExiting();
        int frames = 0;
        // The limit of 200 frames is four times the full wait. A timer that never runs out then
        // fails the count below instead of hanging the test.
        while (w.ctl->activateTimer > 0 && frames < 200) {
            Tick(1, 0.01f);
            ++frames;
            // The timer is read again after the tick, because the frame that ends the wait also
            // gives facing and agent rotation back. Checking without this condition would fail on
            // that last frame.
            if (w.ctl->activateTimer > 0) {
                EXPECT_FALSE(w.enemy->faceTargetOn);
                EXPECT_FALSE(w.ctl->agent->updateRotation);
            }
        }
        // One frame of slack covers the rounding that builds up when 0.01f is subtracted again and
        // again from 0.5f.
        EXPECT_NEAR(frames, c.framesWaiting, 1);
        EXPECT_TRUE(w.enemy->faceTargetOn);
        EXPECT_TRUE(w.ctl->agent->updateRotation);
        engine::Engine::DestroyImmediate(w.go);
    }
    // Without the wake-up animation, Activate starts no wait.
    Walker w = MakeWalker();
    w.ctl->activateDuration = 0.5f;
    w.ctl->Activate();
    EXPECT_EQ(w.ctl->activateTimer, 0);
    EXPECT_FALSE(B(w, "IsActivated"));
}

TEST_F(WalkerControllerTest, SpeedParametersEachFrameAndStyleSetters) {
    Walker w = MakeWalker();
    w.ctl->InitBaseWalkSpeed(1.5f);
    w.ctl->InitBaseRunSpeed(2.5f);
    w.ctl->SetMoveSpeedMultiplier(2);
    w.ctl->SetAttackSpeed(0.5f);
    // The speed parameters are written during the frame, so they are read only after this Tick.
    // Walk is 1.5 * 2 = 3 and run is 2.5 * 2 = 5, while the attack speed stays 0.5 because the
    // move multiplier does not touch it.
    Tick();
    EXPECT_FLOAT_EQ(F(w, "WALK_SPEED_MULTIPLIER"), 3);
    EXPECT_FLOAT_EQ(F(w, "RUN_SPEED_MULTIPLIER"), 5);
    EXPECT_FLOAT_EQ(F(w, "ATTACK_SPEED_MULTIPLIER"), 0.5f);
    // Attack with a style sets the style's value and the attack bool.
    w.ctl->Attack(HC::ATTACK_STYLE::SLOW_CLAW);
    EXPECT_EQ(F(w, "ATTACK_TYPE"), 2);
    EXPECT_TRUE(w.ctl->IsAttacking());
    w.ctl->StopAttacking();
    EXPECT_FALSE(w.ctl->IsAttacking());
    // Next wraps to the first, also from a value outside the list.
    w.ctl->SetWalkStyle(HC::WALK_STYLE::walk_f);
    EXPECT_EQ(w.ctl->GetNextWalkStyle(), HC::WALK_STYLE::SHAMBLE);
    // The value 42 is in no list, so there is no position to step on from and the answer is the
    // first style.
    w.ctl->SetAttackStyle(static_cast<HC::ATTACK_STYLE>(42));
    EXPECT_EQ(w.ctl->GetNextAttackStyle(), HC::ATTACK_STYLE::LEFT_HOOK);
    w.ctl->SetHurtStyle(HC::HURT_STYLE::HIT_HEAD);
    w.ctl->NextHurtStyle();
    // Read from the animator and not from the field, so this also shows that NextHurtStyle passes
    // the new style on.
    EXPECT_EQ(F(w, "HURT_TYPE"), 4);
}

TEST_F(WalkerControllerTest, HurtOnlyWhenTheControllerAsksForIt) {
    Walker w = MakeWalker();
    // This bool is the gate that Hurt reads from the animator. While it is false, repeated hits
    // must leave the chosen style alone.
    w.ctl->animator()->SetBool("IsPlayHurtAnimationWhenHurt", false);
    w.ctl->SetHurtStyle(HC::HURT_STYLE::FACE_PUNCH);
    for (int i = 0; i < 20; ++i) w.ctl->Hurt();
    EXPECT_EQ(w.ctl->hurtStyle, HC::HURT_STYLE::FACE_PUNCH);
    w.ctl->animator()->SetBool("IsPlayHurtAnimationWhenHurt", true);
    std::set<int> seen;
    // With five styles drawn evenly, the chance of missing one in 100 hits is about 5 * 0.8^100,
    // roughly one in a billion.
    for (int i = 0; i < 100; ++i) {
        w.ctl->Hurt();
        seen.insert(static_cast<int>(w.ctl->hurtStyle));
        EXPECT_EQ(F(w, "HURT_TYPE"), static_cast<float>(w.ctl->hurtStyle));
    }
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(WalkerControllerTest, RootMotionStepDrivesTheAgentAboveTheTimeGate) {
    Ground();
    Walker w = MakeWalker("templates/Default.json", true);
    // Gives the agent frames to settle on the mesh before it gets a destination; the ticks after
    // SetDestination do the same for the path.
    Tick(2);
    ASSERT_TRUE(w.ctl->agent->isOnNavMesh());
    w.ctl->SetDestination(engine::Vec3(10, 0, 10));
    Tick(3);
    ASSERT_TRUE(w.ctl->agent->hasPath());
    // A near-zero frame leaves the velocity alone; a normal one takes the
    // animation's step (none here) over the frame time.
    w.ctl->agent->SetVelocity(engine::Vec3(1, 0, 0));
    Tick(1, 0.0001f);
    // The velocity is set again because the tick itself may have changed it. OnAnimatorMoving is
    // then called by hand and works with the frame time of the last Tick, so that Tick's length
    // decides which side of the gate is tested.
    w.ctl->agent->SetVelocity(engine::Vec3(1, 0, 0));
    w.ctl->OnAnimatorMoving();
    EXPECT_EQ(w.ctl->agent->velocity(), engine::Vec3(1, 0, 0));
    Tick(1, 0.02f);
    w.ctl->agent->SetVelocity(engine::Vec3(1, 0, 0));
    w.ctl->OnAnimatorMoving();
    // The idle animation has no root step, so the new velocity is 0 / 0.02 = 0 and replaces the
    // (1, 0, 0) set above.
    EXPECT_EQ(w.ctl->agent->velocity(), engine::Vec3(0));
    // The turn toward the agent's wish: at most its angular speed times the
    // frame time, and only with useRotate.
    ASSERT_NE(w.ctl->agent->desiredVelocity(), engine::Vec3(0));
    for (bool rotate : {false, true}) {
        SCOPED_TRACE(rotate);
        w.ctl->rootMotion.useRotate = rotate;
        // Facing straight away from the wished direction leaves 180 degrees to turn, far more than
        // one frame allows, so the result shows the limit and not the remaining angle. An angular
        // speed of 120, for example, would give 120 * 0.02 = 2.4 degrees. No Tick runs in this
        // loop, so the frame time stays 0.02.
        w.go->transform().SetRotation(engine::math::LookRotation(-w.ctl->agent->desiredVelocity()));
        const engine::Quat before = w.go->transform().rotation();
        w.ctl->OnAnimatorMoving();
        // The inverse of the old rotation times the new one is the turn between them. It is
        // normalized because glm::angle expects a unit quaternion, and converted because that
        // function answers in radians.
        const float turned = glm::degrees(glm::angle(glm::normalize(glm::inverse(before) * w.go->transform().rotation())));
        if (rotate) EXPECT_NEAR(turned, w.ctl->agent->angularSpeed * 0.02f, 0.05f);
        else EXPECT_NEAR(turned, 0, 1e-3f);
    }
}

// Walking by root motion to a goal behind it: the body's turn and the agent's
// move are one transform write a frame, and the arrival test answers "there"
// exactly when the path's remaining length is within the stopping distance.
TEST_F(WalkerControllerTest, RootMotionWalkWritesTheBodyOnceAFrameAndArrivesAtTheStoppingDistance) {
    Ground();
    Walker w = MakeWalker("templates/Default.json", true);
    w.ctl->agent->stoppingDistance = 1.2f;
    // Faces -z while the goal lies at z = 6, so the walker has to turn while it is already moving.
    w.go->transform().SetRotation(engine::math::LookRotation(engine::Vec3(0, 0, -1)));
    Tick(2);
    ASSERT_TRUE(w.ctl->agent->isOnNavMesh());
    w.ctl->Move();
    const engine::Vec3 goal(4, 0, 6);
    w.ctl->SetDestination(goal);
    engine::Transform& t = w.go->transform();
    int turnedAndMoved = 0, arrivedAt = -1;
    for (int f = 0; f < 1200 && arrivedAt < 0; ++f) {
        const std::uint32_t before = t.changeCount();
        const engine::Vec3 p0 = t.position();
        const engine::Quat r0 = t.rotation();
        Tick();
        // At most one write, not exactly one, since a frame may leave the body where it is. A
        // separate write for the turn and for the move would make the count go up by two.
        ASSERT_LE(t.changeCount() - before, 1u) << "frame " << f;
        // Counts the frames in which both changed. Without enough of them the limit of one write
        // would prove nothing, because turn and move might never have met in one frame.
        if (t.position() != p0 && t.rotation() != r0) ++turnedAndMoved;
        const bool there = w.ctl->IsReachedDestination();
        EXPECT_EQ(there, w.ctl->agent->hasPath() && w.ctl->agent->remainingDistance() <= 1.2f) << "frame " << f;
        if (there) arrivedAt = f;
    }
    EXPECT_GT(turnedAndMoved, 10);
    // The goal is about 7.2 away (the root of 16 + 36), which leaves about 6 to walk. An arrival
    // within the first 60 frames would mean that the test answered too soon.
    ASSERT_GT(arrivedAt, 60) << "arrived too early or never";
    // Measured on the ground plane, so the body's height does not count. The upper bound allows
    // 0.05 beyond the stopping distance, and the lower one shows that arrival was reported near
    // that distance and not at the goal itself.
    const float left = std::hypot(t.position().x - goal.x, t.position().z - goal.z);
    EXPECT_LE(left, 1.2f + 0.05f);
    EXPECT_GT(left, 0.5f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WalkerControllerTest, DestinationIsHandedOnlyWhenItChangesOrThePathIsGone) {
    Ground();
    Walker w = MakeWalker("templates/Default.json", true);
    Tick(2);
    EXPECT_FALSE(w.ctl->IsReachedDestination());  // no path yet
    w.ctl->SetDestination(engine::Vec3(5, 0, 0));
    EXPECT_EQ(w.ctl->currentDestination(), engine::Vec3(5, 0, 0));
    Tick(3);
    ASSERT_TRUE(w.ctl->agent->hasPath());
    // Dropping the path while the stored destination stays the same separates the two reasons for
    // handing it over: only the missing path can cause it now.
    w.ctl->agent->ResetPath();
    w.ctl->SetDestination(engine::Vec3(5, 0, 0));  // same target, but no path: handed again
    Tick(3);
    EXPECT_TRUE(w.ctl->agent->hasPath());
    // A disabled agent takes nothing.
    w.ctl->agent->SetEnabled(false);
    w.ctl->SetDestination(engine::Vec3(-5, 0, 0));
    EXPECT_EQ(w.ctl->currentDestination(), engine::Vec3(5, 0, 0));
    // Reactivation forgets the last destination.
    w.go->SetActive(false);
    w.go->SetActive(true);
    // Infinity equals no real target, so the first SetDestination of the next life counts as a
    // change, even for the same point as before.
    EXPECT_TRUE(std::isinf(w.ctl->currentDestination().x));
}

}  // namespace

namespace {

// A walker read from template files, as a level has it: the root with the
// core, a creating factory and the controller, and a model template.
TEST_F(WalkerTest, AWalkerFromTemplateFilesWearsItsSkinAndTakesItsDesignSpeeds) {
    // The assets root is the temporary folder during this test, so the shipped controller has to
    // be copied in before the model can name it.
    std::filesystem::create_directories(dir_ / "animators/zombies");
    std::filesystem::copy_file(std::filesystem::path(oldRoot_) / "animators/zombies/ZombieWalker.json",
                               dir_ / "animators/zombies/ZombieWalker.json");
    // The id 5 on Hips is what the shadow's takeXZPositionFromTarget refers to. Both skins get
    // this same text, so their objects share the name WalkerModel and only modelPrefab.path tells
    // A from B.
    const char* model = R"({"name": "WalkerModel", "components": [
        {"type": "Animator"}, {"type": "InstallAnimatorController", "fields": {"resourceName": "zombies/ZombieWalker"}},
        {"type": "RootMotionProxy"}, {"type": "RagdollController"}, {"type": "Dissolve"}, {"type": "DissolveController"}],
      "children": [{"id": 5, "name": "Hips", "components": [{"type": "BoxCollider"},
                    {"type": "ZombieExplosiveMessageForwarder"}]},
                   {"name": "BlobShadow", "components": [
                    {"type": "ShadowPositionToGround", "fields": {"takeXZPositionFromTarget": 5}}]}]})";
    std::filesystem::create_directories(dir_ / "templates");
    for (const char* name : {"WalkerA", "WalkerB"}) std::ofstream(dir_ / "templates" / (std::string(name) + ".json")) << model;
    // FactoryReference points to the DefaultFactory through id 2. The move and crawl styles are
    // given by name, and the two layers by index.
    std::ofstream(dir_ / "templates/Walker.json") << R"({"name": "Walker", "components": [
        {"type": "Tracker"}, {"type": "ActivateSignal"},
        {"type": "Enemy", "fields": {"ddat": {"damage": 5, "hp": 50, "difficultyMultiplier": 1,
                                              "walkSpeedMultiplier": 1.25, "runSpeedMultiplier": 2}}},
        {"type": "DefaultFactory", "id": 2}, {"type": "FactoryReference", "fields": {"factory": 2}},
        {"type": "HumanoidController", "fields": {"moveStyle": "CRAWL", "crawlStyle": "SLOW_CRAWL",
            "model": {"modelPrefab": "templates/WalkerA.json", "loadAutomatically": true,
                      "defaultLayer": {"m_LayerIndex": 9}, "ignoreRaycastLayer": {"m_LayerIndex": 2}}}}],
      "children": [{"name": "Body", "components": [{"type": "ZombieBody"}]}]})";
    SkinTable(R"([{"type": "WALKER", "prefabList": ["templates/WalkerA.json", "templates/WalkerB.json"]}])");

    GameObject* go = engine::Instantiate(engine::TemplateRef("templates/Walker.json"));
    ASSERT_NE(go, nullptr);
    auto* ctl = go->GetComponent<HumanoidController>();
    ASSERT_NE(ctl, nullptr);
    Tick(2);
    EXPECT_EQ(ctl->moveStyle, MoveStyle::CRAWL);
    EXPECT_EQ(ctl->crawlStyle, HumanoidController::CRAWL_STYLE::SLOW_CRAWL);
    ASSERT_NE(ctl->model.instance.Get(), nullptr);
    EXPECT_EQ(ctl->model.instance->gameObject().name(), "WalkerModel(Clone)");
    ASSERT_NE(ctl->animator(), nullptr);
    EXPECT_TRUE(ctl->animator()->hasController());
    // The base speeds come from the Enemy's ddat in the template, since HumanoidController's own
    // fields name none. With no extra multiplier set, the animator gets the same 1.25.
    EXPECT_FLOAT_EQ(ctl->properties.baseWalkSpeed, 1.25f);
    EXPECT_FLOAT_EQ(ctl->properties.baseRunSpeed, 2);
    EXPECT_FLOAT_EQ(ctl->animator()->GetFloat("WALK_SPEED_MULTIPLIER"), 1.25f);
    ASSERT_EQ(ctl->model.colliders.size(), 1u);
    EXPECT_EQ(ctl->model.colliders[0]->gameObject().layer(), 9);

    // The spawner's skin record: the old model goes through the factory, the new one comes.
    engine::Ref<GameObject> old(&ctl->model.instance->gameObject());
    SetSkinTypeData skin;
    // The index counts from zero, so 1 means the second entry, WalkerB. The type is left at its
    // default, and the table's one row is for WALKER.
    skin.skinTypeIndexValue = 1;
    Quorvel::MessageSystem<SetSkinTypeData>::SendMessage(go, skin);
    EXPECT_EQ(ctl->model.modelPrefab.path, "templates/WalkerB.json");
    Tick();
    EXPECT_FALSE(old);
    ASSERT_NE(ctl->model.instance.Get(), nullptr);
    EXPECT_EQ(ctl->model.instance->parent(), &go->transform());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
