#include "PhysicsFixture.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsSettings.h"
#include <string>
#include <vector>

using namespace engine;
using shamble_test::PhysicsTest;

namespace {

class ContactLog : public Component, public ICollisionEnterHandler, public IClickHandler {
public:
    struct Entry {
        std::string other;
        int layer;
        bool otherHasBody;
        Vec3 normal;
    };
    std::vector<Entry> entries;
    int clicks = 0;
    void OnCollisionEnter(const Collision& c) override {
        entries.push_back({c.gameObject->name(), c.layer, c.rigidbody != nullptr, c.normal});
    }
    void OnMouseDown() override { ++clicks; }
};

}  // namespace

TEST_F(PhysicsTest, CollisionEnterIsReportedOncePerContactStart) {
    auto* floor = Box("Floor", {0, -0.5f, 0}, {10, 1, 10}, 10);
    auto* floorLog = floor->gameObject().AddComponent<ContactLog>();
    Rigidbody* shell = Ball("Shell", {0, 1, 0}, 0.1f, true);
    shell->gameObject().SetLayer(8);
    auto* shellLog = shell->gameObject().AddComponent<ContactLog>();

    Step(120);  // falls, bounces a little, rests
    ASSERT_EQ(shellLog->entries.size(), 1u);
    EXPECT_EQ(shellLog->entries[0].other, "Floor");
    EXPECT_EQ(shellLog->entries[0].layer, 10);
    EXPECT_FALSE(shellLog->entries[0].otherHasBody);
    EXPECT_GT(shellLog->entries[0].normal.y, 0.9f);  // from the floor toward the shell
    ASSERT_EQ(floorLog->entries.size(), 1u);
    EXPECT_EQ(floorLog->entries[0].other, "Shell");
    EXPECT_EQ(floorLog->entries[0].layer, 8);
    EXPECT_TRUE(floorLog->entries[0].otherHasBody);

    // Lifted and dropped again: a new contact start.
    shell->SetPosition({0, 1, 0});
    shell->SetVelocity({0, 0, 0});
    Step(120);
    EXPECT_EQ(shellLog->entries.size(), 2u);
    EXPECT_EQ(floorLog->entries.size(), 2u);
}

TEST_F(PhysicsTest, CollisionCallbacksArriveAfterTheStepThatFoundThem) {
    Box("Floor", {0, -0.5f, 0}, {10, 1, 10});
    Rigidbody* ball = Ball("Ball", {0, 0.45f, 0}, 1, true);  // already touching
    auto* seen = ball->gameObject().AddComponent<ContactLog>();
    Physics::SetAutoSimulation(false);
    Physics::Simulate(0.02f);
    EXPECT_TRUE(seen->entries.empty());  // delivered in the next after-step phase
    Step();
    EXPECT_EQ(seen->entries.size(), 1u);
    Step(5);  // no steps, no more callbacks
    EXPECT_EQ(seen->entries.size(), 1u);
}

TEST_F(PhysicsTest, TriggersAndIgnoredLayerPairsMakeNoContact) {
    Box("Trigger", {0, 2, 0}, {4, 1, 4}, 0, true);
    auto* floor = Box("Floor", {0, -0.5f, 0}, {10, 1, 10}, 10);
    Rigidbody* ball = Ball("Ball", {0, 4, 0}, 1, true);
    ball->gameObject().SetLayer(8);
    auto* seen = ball->gameObject().AddComponent<ContactLog>();
    Step(90);
    ASSERT_EQ(seen->entries.size(), 1u);  // only the floor; it fell through the trigger
    EXPECT_EQ(seen->entries[0].other, "Floor");
    EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f);

    // Layers 8 and 10 set to ignore each other: the ball drops through the floor.
    Layers::IgnoreCollision(8, 10);
    Step(30);
    EXPECT_LT(ball->transform().position().y, 0);
    Layers::IgnoreCollision(8, 10, false);
    EXPECT_FALSE(Layers::GetIgnoreCollision(8, 10));
    (void)floor;
}

TEST_F(PhysicsTest, DisablingTheFloorEndsTheContactAtOnce) {
    auto* floor = Box("Floor", {0, -0.5f, 0}, {10, 1, 10});
    Rigidbody* ball = Ball("Ball", {0, 1, 0}, 1, true);
    auto* seen = ball->gameObject().AddComponent<ContactLog>();
    Step(90);
    ASSERT_EQ(seen->entries.size(), 1u);
    const float rest = ball->transform().position().y;
    floor->SetEnabled(false);
    Step();
    EXPECT_LT(ball->transform().position().y, rest);
    Step(40);
    floor->SetEnabled(true);  // the ball has dropped clear of it: no new contact
    Step(30);
    EXPECT_EQ(seen->entries.size(), 1u);
}

TEST_F(PhysicsTest, ClickReachesTheClickedCollidersObject) {
    auto* prop = Box("Prop", {0, 0, 5});
    auto* handler = prop->gameObject().AddComponent<ContactLog>();
    auto* behind = Box("Behind", {0, 0, 9});
    auto* behindHandler = behind->gameObject().AddComponent<ContactLog>();
    EXPECT_EQ(Physics::ClickAt(Ray({0, 0, 0}, {0, 0, 1})), prop);
    EXPECT_EQ(handler->clicks, 1);
    EXPECT_EQ(behindHandler->clicks, 0);
    EXPECT_EQ(Physics::ClickAt(Ray({0, 3, 0}, {0, 0, 1})), nullptr);
    handler->SetEnabled(false);  // a disabled handler hears nothing
    EXPECT_EQ(Physics::ClickAt(Ray({0, 0, 0}, {0, 0, 1})), prop);
    EXPECT_EQ(handler->clicks, 1);
}

TEST_F(PhysicsTest, WalkableGeometryComesFromMarkedStaticColliders) {
    auto* floor = Box("Floor", {0, -0.5f, 0}, {10, 1, 10});
    floor->SetWalkable(true);
    Box("Crate", {0, 1, 0});  // not marked
    auto* ramp = Make("Ramp")->AddComponent<MeshCollider>(std::vector<Vec3>{{0, 0, 0}, {1, 1, 0}, {0, 0, 1}},
                                                          std::vector<int>{0, 2, 1});
    ramp->SetWalkable(true);
    Rigidbody* body = Ball("Moving", {0, 5, 0});
    static_cast<Collider*>(body->gameObject().GetComponent<SphereCollider>())->SetWalkable(true);  // moves: left out
    std::vector<Vec3> v;
    std::vector<int> idx;
    Physics::GatherWalkableGeometry(v, idx);
    EXPECT_EQ(v.size(), 8u + 3u);
    EXPECT_EQ(idx.size(), 36u + 3u);
    float top = -100;
    for (const Vec3& p : v) top = std::max(top, p.y);
    EXPECT_FLOAT_EQ(top, 1.0f);  // the ramp's high corner
    // The floor's top face points up by the render meshes' winding.
    int upFacing = 0;
    for (std::size_t t = 0; t < 36; t += 3) {
        const Vec3 n = glm::cross(v[idx[t + 1]] - v[idx[t]], v[idx[t + 2]] - v[idx[t]]);
        if (n.y > 0.5f) ++upFacing;
    }
    EXPECT_EQ(upFacing, 2);
}

TEST_F(PhysicsTest, MoreRestingContactsThanBulletsPoolsHoldAllStayOnTheFloor) {
    // The world keeps 256 contact manifolds and 1024 collision algorithms in
    // Bullet's pools; the ones past that come from the heap and must hold
    // just the same.
    constexpr int kSide = 34;  // 1156 balls, each in its own contact with the floor
    Box("Floor", {0, -0.5f, 0}, {kSide * 2.0f + 2, 1, kSide * 2.0f + 2});
    std::vector<Rigidbody*> balls;
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j)
            balls.push_back(Ball("Ball", {i * 2.0f - kSide, 1.0f, j * 2.0f - kSide}, 1, true));
    Step(60);
    int resting = 0;
    for (Rigidbody* b : balls) {
        const float y = b->transform().position().y;
        resting += y > 0.45f && y < 0.55f;
    }
    EXPECT_EQ(resting, kSide * kSide);
}
