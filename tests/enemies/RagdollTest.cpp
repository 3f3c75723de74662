// Ragdoll switching, pose restore on the way back to the pool, and the
// manual physics stepper.
#include "EngineFixture.h"
#include "enemies/RagdollController.h"
#include "enemies/RagdollSimulation.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

using namespace engine;

namespace {

// Counts the engine's physics steps.
class StepCounter : public Component {
public:
    // Zeroed by hand in the stepper test once the ragdoll is on, so the later comparison covers
    // only the steps taken from then on.
    int steps = 0;

protected:
    void FixedUpdate() override { ++steps; }
};

// Each test builds its own models through MakeModel and reads the shared count through Active(),
// so a count left over from elsewhere does not upset the expected numbers.
class RagdollTest : public shamble_test::EngineTest {
protected:
    // A model with a two-bone ragdoll (hips, spine jointed to the hips) and
    // a simple skeleton. The controller wakes with the model.
    struct Model {
        GameObject* root;
        GameObject* hips;
        GameObject* spine;
        GameObject* simple;
        Rigidbody* hipsRb;
        Rigidbody* spineRb;
        CharacterJoint* joint;
        RagdollController* ragdoll;
    };

    // Builds the whole model under an inactive root and activates it last. With activate false the
    // model is returned still inactive, so its controller has not woken yet.
    Model MakeModel(const std::string& name = "Zombie", bool activate = true) {
        Model m{};
        m.root = Make(name);
        // The root must be inactive before the controller is added. Otherwise the controller would
        // wake while ragdollRootBone, simpleRootBone and joints are still unset, and would have
        // nothing to collect or switch off.
        m.root->SetActive(false);
        m.hips = Make("Hips", m.root);
        m.hips->transform().SetLocalPosition({0, 1, 0});
        m.hips->AddComponent<SphereCollider>()->SetRadius(0.2f);
        m.hipsRb = m.hips->AddComponent<Rigidbody>();
        m.spine = Make("Spine", m.hips);
        // The two spheres of radius 0.2 sit 0.4 apart, so they just touch in the starting pose
        // instead of overlapping and pushing each other away.
        m.spine->transform().SetLocalPosition({0, 0.4f, 0});
        m.spine->AddComponent<SphereCollider>()->SetRadius(0.2f);
        m.spineRb = m.spine->AddComponent<Rigidbody>();
        m.joint = m.spine->AddComponent<CharacterJoint>();
        m.joint->connectedBody = m.hipsRb;
        m.simple = Make("Simple", m.root);
        m.ragdoll = m.root->AddComponent<RagdollController>();
        m.ragdoll->ragdollRootBone = m.hips;
        m.ragdoll->simpleRootBone = m.simple;
        m.ragdoll->joints = {m.joint};
        if (activate) m.root->SetActive(true);
        return m;
    }

    // Counter is static over every zombie; each test measures from its start.
    int base = RagdollController::activeCounter;
    // Subtracts the count taken when the fixture was constructed, before the test body makes a
    // model. If the counter stood at 2 then and one ragdoll is switched on, this gives 1.
    int Active() const { return RagdollController::activeCounter - base; }
};

TEST_F(RagdollTest, CreatedSwitchedOffWithBodiesCollectedAndPosesSaved) {
    Model m = MakeModel();
    EXPECT_EQ(Active(), 0);
    EXPECT_FALSE(m.ragdoll->ragdollStateActive());
    EXPECT_FALSE(m.hips->activeSelf());
    EXPECT_TRUE(m.simple->activeSelf());
    EXPECT_EQ(m.ragdoll->ragdollRbsCount(), 2);  // inactive bodies included
    EXPECT_EQ(m.ragdoll->ragdollRootBoneRb(), m.hipsRb);
    EXPECT_TRUE(m.hipsRb->isKinematic());
    EXPECT_TRUE(m.spineRb->isKinematic());
    // Two bodies but one saved pose: the entry belongs to the spine, whose joint is the only one
    // listed in joints. The hips have no joint and so no entry.
    ASSERT_EQ(m.ragdoll->savedBoneTransforms().size(), 1u);
    EXPECT_EQ(m.ragdoll->savedBoneTransforms()[0].collider.Get(), m.spine->GetComponent<Collider>());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(RagdollTest, SwitchingOnAndOffCountsEachRagdollOnce) {
    Model a = MakeModel("A");
    Model b = MakeModel("B");

    a.ragdoll->EnableRagdoll(true);
    // A repeated switch-on must not count again, or the one switch-off that matters would leave
    // the static counter too high.
    a.ragdoll->EnableRagdoll(true);
    EXPECT_EQ(Active(), 1);
    // The argument decides gravity, not whether the ragdoll counts: B raises the count to 2 like
    // A, but its bodies end up with useGravity off.
    b.ragdoll->EnableRagdoll(false);
    EXPECT_EQ(Active(), 2);

    EXPECT_FALSE(a.simple->activeSelf());
    EXPECT_TRUE(a.hips->activeSelf());
    EXPECT_FALSE(a.hipsRb->isKinematic());
    EXPECT_TRUE(a.hipsRb->IsSleeping());  // asleep until the death push
    EXPECT_TRUE(a.spineRb->useGravity());
    EXPECT_FALSE(b.spineRb->useGravity());
    EXPECT_TRUE(a.joint->attached());

    a.ragdoll->DisableRagdoll();
    // B is still on, so a second switch-off of A that counted again would bring the number to 0
    // instead of 1.
    a.ragdoll->DisableRagdoll();
    EXPECT_EQ(Active(), 1);
    EXPECT_FALSE(a.hips->activeSelf());
    EXPECT_TRUE(a.simple->activeSelf());
    EXPECT_TRUE(a.hipsRb->isKinematic());
    EXPECT_FALSE(a.ragdoll->ragdollStateActive());

    // The model warm-up runs both paths once and leaves no trace.
    Model c = MakeModel("C");
    // On and straight off again with no tick between. The count goes from 1 to 2 and back to 1,
    // which is B alone.
    c.ragdoll->EnableRagdoll(true);
    c.ragdoll->DisableRagdoll();
    EXPECT_EQ(Active(), 1);
    EXPECT_FALSE(c.hips->activeSelf());
}

TEST_F(RagdollTest, PushedRagdollFallsAndPoolReturnUncountsAndRestoresPoses) {
    Model m = MakeModel();
    // Taken before the switch-on, because the fall moves the spine relative to the hips and this
    // is the pose that the pool return has to bring back.
    const Vec3 spineLocal = m.spine->transform().localPosition();
    m.ragdoll->EnableRagdoll(true);
    // The bodies are asleep after the switch-on, so the push is what sets them moving. At 3 units
    // a second for 30 ticks of a sixtieth, free hips would travel about 1.5; the joint makes them
    // drag the spine along, so the check asks for only 0.5.
    m.hipsRb->AddForce({3, 0, 0}, ForceMode::VelocityChange);
    Tick(30);
    EXPECT_LT(m.hips->transform().position().y, 0.9f);  // gravity took it
    EXPECT_GT(m.hips->transform().position().x, 0.5f);

    // DisableRagdoll is not called here: deactivating the root has to lower the count, clear the
    // state and restore the pose by itself.
    m.root->SetActive(false);  // back to the pool
    EXPECT_EQ(Active(), 0);
    EXPECT_FALSE(m.ragdoll->ragdollStateActive());
    const Transform& st = m.spine->transform();
    EXPECT_NEAR(glm::length(st.localPosition() - spineLocal), 0, 1e-5f);

    // The next hand-out starts switched off from the saved pose.
    m.root->SetActive(true);
    EXPECT_EQ(Active(), 0);
    EXPECT_FALSE(m.hips->activeSelf());
    EXPECT_TRUE(m.simple->activeSelf());
}

// With no joints there are no poses to save, and with no bodies there is nothing to make kinematic
// or wake, yet the ragdoll still counts as active.
TEST_F(RagdollTest, RagdollWithoutJointsOrBodiesOnlySwapsSkeletons) {
    GameObject* root = Make("Bare");
    root->SetActive(false);
    GameObject* rag = Make("Rag", root);
    GameObject* simple = Make("Simple", root);
    auto* c = root->AddComponent<RagdollController>();
    c->ragdollRootBone = rag;
    c->simpleRootBone = simple;
    root->SetActive(true);
    EXPECT_TRUE(c->savedBoneTransforms().empty());
    c->EnableRagdoll(true);
    EXPECT_TRUE(rag->activeSelf());
    EXPECT_FALSE(simple->activeSelf());
    EXPECT_EQ(Active(), 1);
    // Destroyed while still switched on. The counter is static and outlives the model, so
    // destruction has to take this ragdoll off it; the tick lets the destruction go through before
    // the count is read.
    Engine::Destroy(root);
    Tick();
    EXPECT_EQ(Active(), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(RagdollTest, RagdollSwitchedOnWhileInactiveIsUncountedWhenDestroyed) {
    Model m = MakeModel();
    // The controller is disabled before it is switched on, so the uncount cannot rely on the
    // component going from enabled to disabled when the model is destroyed.
    m.ragdoll->SetEnabled(false);
    m.ragdoll->EnableRagdoll(true);
    EXPECT_EQ(Active(), 1);
    Engine::Destroy(m.root);
    Tick();
    EXPECT_EQ(Active(), 0);
}

TEST_F(RagdollTest, StepperExistsOnlyWithoutAutomaticStepping) {
    // Automatic stepping is still on at this point, so Init makes no object and returns null. The
    // setting has to be changed before the second call.
    EXPECT_EQ(RagdollSimulation::Init(), nullptr);
    EXPECT_EQ(engine().Find(RagdollSimulation::kObjectName), nullptr);

    Physics::SetAutoSimulation(false);
    RagdollSimulation* s = RagdollSimulation::Init();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->gameObject().name(), "[RagdollPhysicsSimulation]");
    EXPECT_EQ(s->gameObject().scene(), engine().activeScene());  // not kept across loads
}

TEST_F(RagdollTest, StepperAdvancesPhysicsOnlyWhileARagdollIsOn) {
    Physics::SetAutoSimulation(false);
    ASSERT_NE(RagdollSimulation::Init(), nullptr);
    auto* counter = Make("Counter")->AddComponent<StepCounter>();

    // The ball is not part of a ragdoll. It shows whether the world as a whole is being stepped.
    GameObject* ball = Make("Ball");
    ball->transform().SetPosition({0, 10, 0});
    ball->AddComponent<SphereCollider>();
    auto* rb = ball->AddComponent<Rigidbody>();

    Tick(20);
    // FixedUpdate keeps running while the world stands still, so fixed updates alone do not mean
    // that physics advanced.
    EXPECT_GT(counter->steps, 0);
    EXPECT_FLOAT_EQ(ball->transform().position().y, 10.0f);  // the world stands still
    EXPECT_FLOAT_EQ(rb->velocity().y, 0.0f);

    Model m = MakeModel();
    m.ragdoll->EnableRagdoll(true);
    counter->steps = 0;
    Tick(20);
    // With zero steps the velocity check below would compare 0 with 0 and pass without testing
    // anything.
    ASSERT_GT(counter->steps, 0);
    // Exactly one fixed step per physics step: free fall gains g * dt each.
    EXPECT_NEAR(rb->velocity().y, Physics::gravity().y * Time::fixedDeltaTime() * counter->steps, 1e-3f);

    m.ragdoll->DisableRagdoll();
    // The ball still has its falling speed when the ragdoll goes off, so an unchanged height means
    // that no step was taken, not that the ball came to rest.
    const float y = ball->transform().position().y;
    Tick(10);
    EXPECT_FLOAT_EQ(ball->transform().position().y, y);
}

TEST_F(RagdollTest, SleepRigidbodyKeepsItsBodyAsleepAndOutOfContacts) {
    GameObject* g = Make("Sleeper");
    g->AddComponent<SphereCollider>();
    auto* rb = g->AddComponent<Rigidbody>();
    g->AddComponent<SleepRigidbody>();
    // Woken by hand so that the tick has something to undo; a body that was already asleep would
    // prove nothing.
    rb->WakeUp();
    Tick();
    EXPECT_TRUE(rb->IsSleeping());
    EXPECT_FALSE(rb->detectCollisions());
    // The sphere is tested at the origin, where the sleeper sits, so it would hit the collider if
    // the body still took part in contacts.
    EXPECT_FALSE(Physics::CheckSphere({0, 0, 0}, 0.1f));

    GameObject* bare = Make("NoBody");
    // Without a body the component logs its object's name and disables itself as it is added. The
    // tick at the end runs a frame with it in that state.
    auto* s = bare->AddComponent<SleepRigidbody>();
    EXPECT_FALSE(s->enabled());
    EXPECT_TRUE(log.Contains("SleepRigidbody on \"NoBody\""));
    Tick();
}

}  // namespace
