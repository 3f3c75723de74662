#include "PhysicsFixture.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include <array>
#include <cmath>
#include <limits>

using namespace engine;
using shamble_test::PhysicsTest;

namespace {
void ExpectVec(const Vec3& got, const Vec3& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}
}  // namespace

TEST_F(PhysicsTest, ForceModesChangeVelocityAsExpectedOverOneStep) {
    ASSERT_FLOAT_EQ(Time::fixedDeltaTime(), kStep);
    struct Case {
        const char* name;
        ForceMode mode;
        Vec3 expected;  // velocity after one step, mass 2, force (10, 0, 0)
    };
    const Case cases[] = {
        {"Force", ForceMode::Force, {10.0f / 2 * kStep, 0, 0}},
        {"Acceleration", ForceMode::Acceleration, {10.0f * kStep, 0, 0}},
        {"Impulse", ForceMode::Impulse, {10.0f / 2, 0, 0}},
        {"VelocityChange", ForceMode::VelocityChange, {10, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rigidbody* rb = Ball(c.name, {0, 100, 0}, 2);
        Step();
        rb->AddForce({10, 0, 0}, c.mode);
        Step();
        ExpectVec(rb->velocity(), c.expected, 1e-4f);
        // The ball moved by its new velocity over that step.
        EXPECT_NEAR(rb->transform().position().x, c.expected.x * kStep, 1e-4f);
        Engine::DestroyImmediate(&rb->gameObject());
    }

    // Relative force follows the body's own axes: +Z of a body turned 90 degrees about Y is world +X.
    Rigidbody* turned = Ball("Turned", {0, 100, 0}, 2);
    turned->transform().SetRotation(math::Euler({0, 90, 0}));
    Step();
    turned->AddRelativeForce({0, 0, 10}, ForceMode::Impulse);
    Step();
    ExpectVec(turned->velocity(), {5, 0, 0}, 1e-4f);

    // Gravity adds g * step per step when on.
    Rigidbody* falling = Ball("Falling", {0, 200, 0}, 2, true);
    Step();
    const float before = falling->velocity().y;
    Step();
    EXPECT_NEAR(falling->velocity().y - before, -9.81f * kStep, 1e-4f);

    // Off-centre force: linear push plus a spin about the lever arm.
    Rigidbody* lever = Ball("Lever", {0, 300, 0}, 2);
    Step();
    lever->AddForceAtPosition({0, 0, 10}, lever->position() + Vec3(1, 0, 0), ForceMode::Impulse);
    Step();
    ExpectVec(lever->velocity(), {0, 0, 5}, 1e-4f);
    EXPECT_LT(lever->angularVelocity().y, -0.1f);

    // Torque: velocity-change mode ignores inertia; impulse is force mode over 1/step.
    Rigidbody* spinA = Ball("SpinA", {0, 400, 0}, 2);
    Rigidbody* spinB = Ball("SpinB", {5, 400, 0}, 2);
    Rigidbody* spinC = Ball("SpinC", {10, 400, 0}, 2);
    spinC->SetAngularDrag(0);
    Step();
    spinA->AddTorque({0, 0.02f, 0}, ForceMode::Impulse);
    spinB->AddTorque({0, 0.02f / kStep, 0}, ForceMode::Force);
    spinC->AddRelativeTorque({0, 3, 0}, ForceMode::VelocityChange);
    Step();
    EXPECT_GT(spinA->angularVelocity().y, 0);
    EXPECT_NEAR(spinA->angularVelocity().y, spinB->angularVelocity().y, 1e-4f);
    EXPECT_NEAR(spinC->angularVelocity().y, 3, 1e-3f);
}

TEST_F(PhysicsTest, ExplosionForceFallsOffLinearlyAndLiftsWithTheUpwardModifier) {
    const Vec3 blast(0, 50, 0);
    struct Case {
        Vec3 offset;
        float radius, upwards;
        Vec3 expected;  // velocity after an impulse of 100 on mass 1
    };
    const float k = 100.0f * (1 - 2.0f / 5.0f) / std::sqrt(2.0f);
    const Case cases[] = {
        {{1, 0, 0}, 5, 0, {80, 0, 0}},
        {{0, 0, -2.5f}, 5, 0, {0, 0, -50}},
        {{4.99f, 0, 0}, 5, 0, {0.2f, 0, 0}},
        {{6, 0, 0}, 5, 0, {0, 0, 0}},      // outside the radius
        {{50, 0, 0}, 0, 0, {100, 0, 0}},   // radius 0: no fall-off
        {{2, 0, 0}, 5, 2, {k, k, 0}},      // pushed along (2, 2, 0), strength by the real distance
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i);
        std::string name = "B";
        name += std::to_string(i++);
        Rigidbody* rb = Ball(name, blast + c.offset, 1);
        Step();
        rb->AddExplosionForce(100, blast, c.radius, c.upwards, ForceMode::Impulse);
        Step();
        ExpectVec(rb->velocity(), c.expected, 1e-2f);
        Engine::DestroyImmediate(&rb->gameObject());
    }
    // Force mode spreads the same push over the step.
    Rigidbody* rb = Ball("ForceMode", blast + Vec3(1, 0, 0), 1);
    Step();
    rb->AddExplosionForce(100, blast, 5, 0, ForceMode::Force);
    Step();
    ExpectVec(rb->velocity(), {80 * kStep, 0, 0}, 1e-3f);
}

TEST_F(PhysicsTest, KinematicAndDynamicSwitches) {
    Rigidbody* rb = Ball("Shell", {0, 10, 0}, 0.5f, true);
    Step(5);
    EXPECT_LT(rb->transform().position().y, 10);

    rb->SetKinematic(true);
    rb->transform().SetPosition({0, 20, 0});
    Step(5);
    EXPECT_FLOAT_EQ(rb->transform().position().y, 20);  // gravity no longer moves it
    rb->AddForce({0, 100, 0}, ForceMode::Impulse);      // forces do nothing while kinematic
    Step();
    EXPECT_FLOAT_EQ(rb->transform().position().y, 20);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 1, 0}, hit));  // the body is where its transform says
    EXPECT_NEAR(hit.distance, 19.5f, 1e-3f);

    // The shell's ejection: kinematic, zero velocities, dynamic again, then one impulse.
    rb->SetVelocity({0, 0, 0});
    rb->SetAngularVelocity({0, 0, 0});
    rb->SetKinematic(false);
    rb->SetUseGravity(false);
    rb->AddForce({1, 0, 0}, ForceMode::Impulse);
    EXPECT_NEAR(rb->velocity().x, 2, 1e-4f);
    Step();
    EXPECT_NEAR(rb->transform().position().y, 20, 1e-4f);  // starts from where it was put
    EXPECT_NEAR(rb->transform().position().x, 2 * kStep, 1e-4f);

    // A kinematic body pushes a dynamic one out of its way.
    Rigidbody* pusher = Ball("Pusher", {-3, 50, 0}, 1);
    Rigidbody* pushed = Ball("Pushed", {0, 50, 0}, 1);
    pusher->SetKinematic(true);
    Step();
    for (int f = 0; f < 30; ++f) {
        pusher->transform().SetPosition({-3 + 0.2f * static_cast<float>(f + 1), 50, 0});
        Step();
    }
    EXPECT_GT(pushed->transform().position().x, 1.5f);
    EXPECT_EQ(pusher->transform().position().x, -3 + 0.2f * 30);
}

TEST_F(PhysicsTest, ManualSteppingOnlyWhenAsked) {
    Rigidbody* rb = Ball("Ragdoll", {0, 10, 0}, 1, true);
    Physics::SetAutoSimulation(false);
    Step(10);
    EXPECT_FLOAT_EQ(rb->transform().position().y, 10);
    EXPECT_EQ(rb->velocity(), Vec3(0));

    Physics::Simulate(kStep);
    EXPECT_NEAR(rb->velocity().y, -9.81f * kStep, 1e-4f);
    EXPECT_LT(rb->transform().position().y, 10);
    const float after = rb->transform().position().y;
    Step(10);
    EXPECT_FLOAT_EQ(rb->transform().position().y, after);

    // A bad step is refused and moves nothing.
    Physics::Simulate(0);
    Physics::Simulate(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_FLOAT_EQ(rb->transform().position().y, after);

    Physics::SetAutoSimulation(true);
    Step();
    EXPECT_LT(rb->transform().position().y, after);
}

TEST_F(PhysicsTest, SleepWakeAndAngularVelocityLimit) {
    Rigidbody* rb = Ball("Sleeper", {0, 10, 0}, 1, true);
    Step();
    rb->Sleep();
    EXPECT_TRUE(rb->IsSleeping());
    const float y = rb->transform().position().y;
    Step(5);
    EXPECT_FLOAT_EQ(rb->transform().position().y, y);
    rb->AddForce({0, 0, 1}, ForceMode::Impulse);  // a push wakes it
    EXPECT_FALSE(rb->IsSleeping());
    Step();
    EXPECT_LT(rb->transform().position().y, y);

    rb->SetUseGravity(false);
    rb->SetAngularDrag(0);
    rb->AddTorque({0, 50, 0}, ForceMode::VelocityChange);
    Step();
    EXPECT_NEAR(glm::length(rb->angularVelocity()), 7, 1e-3f);  // the default limit
    rb->SetMaxAngularVelocity(100);
    rb->AddTorque({0, 43, 0}, ForceMode::VelocityChange);
    Step();
    EXPECT_NEAR(glm::length(rb->angularVelocity()), 50, 1e-2f);
}

TEST_F(PhysicsTest, BodyWithoutCollisionDetectionTouchesNothingAndIsNotFound) {
    Box("Floor", {0, -0.5f, 0}, {10, 1, 10});
    Rigidbody* rb = Ball("Ghost", {0, 2, 0}, 1, true);
    rb->SetDetectCollisions(false);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider()->gameObject().name(), "Floor");
    Step(60);
    EXPECT_LT(rb->transform().position().y, -1);  // fell through the floor
}

TEST_F(PhysicsTest, NonFinitePositionIsRefusedWithoutCrashing) {
    Box("Floor", {0, -0.5f, 0}, {10, 1, 10});
    Rigidbody* rb = Ball("Body", {0, 3, 0}, 1);
    Step();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    rb->SetPosition({nan, 0, 0});
    EXPECT_TRUE(log.Contains("refused the non-finite position"));
    EXPECT_NEAR(rb->transform().position().y, 3, 1e-4f);

    // Through the transform: the body stays at its last good place.
    rb->transform().SetPosition({0, nan, 0});
    Step(3);
    EXPECT_EQ(log.Count(LogLevel::Error), 2);  // reported once, not every frame
    EXPECT_NEAR(rb->position().y, 3, 1e-4f);
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit));
    rb->transform().SetPosition({0, 4, 0});
    Step();
    EXPECT_NEAR(rb->position().y, 4, 1e-3f);

    // Forces and settings with bad values are refused too.
    rb->AddForce({nan, 0, 0});
    rb->SetMass(0);
    rb->SetVelocity({0, std::numeric_limits<float>::infinity(), 0});
    EXPECT_EQ(log.Count(LogLevel::Error), 5);
    EXPECT_FLOAT_EQ(rb->mass(), 1);
    Step();
    EXPECT_TRUE(std::isfinite(rb->position().y));
}

TEST_F(PhysicsTest, MeshColliderWithoutTrianglesIsLeftOutWithAnError) {
    struct Case {
        const char* name;
        std::vector<Vec3> vertices;
        std::vector<int> triangles;
        const char* message;
    };
    const Case cases[] = {
        {"Empty", {}, {}, "no triangles"},
        {"Partial", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1}, "no triangles"},
        {"Ragged", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 2, 1, 0}, "not a multiple of 3"},
        {"OutOfRange", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 2, 7}, "outside the 3 vertices"},
        {"NotFinite", {{0, 0, 0}, {1, std::numeric_limits<float>::quiet_NaN(), 0}, {0, 0, 1}}, {0, 2, 1}, "not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        auto* m = Make(c.name)->AddComponent<MeshCollider>(c.vertices, c.triangles);
        EXPECT_FALSE(m->inWorld());
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
        std::string who = "MeshCollider on '";
        who += c.name;
        EXPECT_TRUE(log.Contains(who));
        EXPECT_TRUE(log.Contains(c.message));
        Engine::DestroyImmediate(&m->gameObject());
    }
    // Queries and steps go on; a good mesh later brings the collider in.
    auto* m = Make("Later")->AddComponent<MeshCollider>();
    Step();
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0.2f, 5, 0.2f}, {0, -1, 0}, hit));
    m->SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 2, 1});
    EXPECT_TRUE(m->inWorld());
    EXPECT_TRUE(Physics::Raycast({0.2f, 5, 0.2f}, {0, -1, 0}, hit));
}

TEST_F(PhysicsTest, NestedBodiesEachKeepTheirOwnPose) {
    // A ragdoll-like chain: every bone has its own body under its parent bone.
    Rigidbody* hips = Ball("Hips", {0, 10, 0}, 1, true);
    auto* spineObj = Make("Spine", &hips->gameObject());
    spineObj->transform().SetPosition({0, 11, 0});
    spineObj->AddComponent<SphereCollider>()->SetRadius(0.3f);
    Rigidbody* spine = spineObj->AddComponent<Rigidbody>();
    spine->SetUseGravity(false);
    spine->AddForce({0, 0, 2}, ForceMode::VelocityChange);
    EXPECT_EQ(spineObj->GetComponent<SphereCollider>()->attachedRigidbody(), spine);
    EXPECT_EQ(hips->colliders().size(), 1u);  // the spine's collider went to the spine
    Step(25);
    // The hips fell by gravity alone; the spine kept its height and moved forward only.
    EXPECT_NEAR(hips->transform().position().y, 10 - 0.5f * 9.81f * 0.5f * 0.5f, 0.05f);
    EXPECT_NEAR(spineObj->transform().position().y, 11, 1e-3f);
    EXPECT_NEAR(spineObj->transform().position().z, 2 * 25 * kStep, 1e-3f);
    EXPECT_NEAR(spine->position().z, spineObj->transform().position().z, 1e-4f);

    // Put to sleep while its object is inactive, it joins asleep.
    auto* bone = Sphere("Bone", {10, 10, 0});
    bone->gameObject().SetActive(false);
    Rigidbody* boneBody = bone->gameObject().AddComponent<Rigidbody>();
    boneBody->Sleep();
    bone->gameObject().SetActive(true);
    EXPECT_TRUE(boneBody->IsSleeping());
    Step(5);
    EXPECT_FLOAT_EQ(bone->transform().position().y, 10);
}

TEST_F(PhysicsTest, ColliderWithNonFinitePoseJoinsOnceItIsFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto* g = Make("Lost");
    g->transform().SetPosition({nan, 0, 0});
    auto* box = g->AddComponent<BoxCollider>();
    EXPECT_FALSE(box->inWorld());
    EXPECT_TRUE(log.Contains("collider on 'Lost' has a non-finite position"));
    Step(3);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    g->transform().SetPosition({0, 0, 5});
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_TRUE(box->inWorld());
}

// Scales that are finite each but overflow together make a world pose that is
// not: the collider is refused at its first sync, once, and joins when the
// product is finite again.
TEST_F(PhysicsTest, ColliderWhoseWorldScaleOverflowsJoinsOnceItIsFinite) {
    GameObject* parent = Make("Giant");
    parent->transform().SetLocalScale(Vec3(1e30f));
    auto* g = Make("Lost", parent);
    g->transform().SetLocalScale(Vec3(1e30f));
    g->transform().SetPosition({0, 0, 5});
    g->AddComponent<BoxCollider>();
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("collider on 'Lost' has a non-finite position"));
    Step(3);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    g->transform().SetLocalScale(Vec3(1e-30f));
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

TEST_F(PhysicsTest, CharacterJointHoldsBonesTogetherWhileBothAreInTheWorld) {
    // A fixed upper bone and a lower bone hanging from it by a joint at the upper bone's foot.
    Rigidbody* upper = Ball("Upper", {0, 10, 0}, 1);
    upper->SetKinematic(true);
    Rigidbody* lower = Ball("Lower", {0, 9, 0}, 1, true);
    auto* joint = lower->gameObject().AddComponent<CharacterJoint>();
    joint->connectedBody = upper;
    joint->anchor = {0, 0.5f, 0};
    joint->Refresh();
    EXPECT_TRUE(joint->attached());
    Rigidbody* loose = Ball("Loose", {5, 9, 0}, 1, true);
    Step(50);
    EXPECT_NEAR(lower->transform().position().y, 9, 0.05f);  // held up
    EXPECT_LT(loose->transform().position().y, 6);            // fell

    // A push swings it about the anchor; the distance to the anchor holds.
    lower->AddForce({3, 0, 0}, ForceMode::VelocityChange);
    Step(20);
    EXPECT_GT(lower->transform().position().x, 0.1f);
    EXPECT_NEAR(glm::length(lower->transform().position() - Vec3(0, 9.5f, 0)), 0.5f, 0.05f);

    // The connected body leaves: the joint lets go, and takes hold again when it returns.
    upper->gameObject().SetActive(false);
    EXPECT_FALSE(joint->attached());
    Step(10);
    const float dropped = lower->transform().position().y;
    EXPECT_LT(dropped, 8.9f);
    upper->gameObject().SetActive(true);
    EXPECT_TRUE(joint->attached());

    // Without a body of its own it does nothing, with one clear error.
    auto* bare = Make("Bare")->AddComponent<CharacterJoint>();
    EXPECT_FALSE(bare->attached());
    EXPECT_TRUE(log.Contains("CharacterJoint on 'Bare': the object has no Rigidbody"));
}
