// The broadphase's pairs: a layer that ignores itself makes none among its
// colliders while rays still find them, and taking an object out of the world
// finds its own pairs instead of walking every pair there is.
#include "PhysicsFixture.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/physics/PhysicsWorld.h"
#include <vector>

using namespace engine;
using shamble_test::PhysicsTest;

namespace {

constexpr int kZombie = 9;

TEST_F(PhysicsTest, TheBundledZombieLayerIgnoresItselfOnly) {
    EXPECT_EQ(PhysicsSettings::Get().layerNames[kZombie], "Zombie");
    EXPECT_EQ(Layers::NameToLayer("Zombie"), kZombie);
    EXPECT_TRUE(Layers::GetIgnoreCollision(kZombie, kZombie));
    for (int other : {0, 2, 8, 10, 11}) EXPECT_FALSE(Layers::GetIgnoreCollision(kZombie, other)) << other;
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Four hit boxes in a crowd, all overlapping, and one wall box through them.
TEST_F(PhysicsTest, ACrowdOnALayerThatIgnoresItselfMakesNoPairsAmongItselfButMeetsRaysAndTheRest) {
    struct Case {
        int layer;
        int pairsWithoutWall, pairsWithWall;
    };
    for (Case c : {Case{kZombie, 0, 4}, Case{0, 6, 10}}) {
        SCOPED_TRACE(c.layer);
        std::vector<GameObject*> made;
        for (int i = 0; i < 4; ++i) made.push_back(&Box("Hit" + std::to_string(i), {0.1f * i, 1, 5}, Vec3(0.6f), c.layer)->gameObject());
        Step();
        PhysicsWorld& world = PhysicsWorld::Of();
        EXPECT_EQ(world.broadphasePairCount(), c.pairsWithoutWall);
        made.push_back(&Box("Wall", {0, 1, 5.2f}, Vec3(4, 0.2f, 0.2f), 10)->gameObject());
        Step();
        EXPECT_EQ(world.broadphasePairCount(), c.pairsWithWall);

        // Shots still land on the crowd: the nearest box along the ray.
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({0.3f, 1, 0}, {0, 0, 1}, hit, 100, 1 << c.layer));
        EXPECT_EQ(hit.collider()->gameObject().layer(), c.layer);
        EXPECT_NEAR(hit.distance, 4.7f, 1e-3f);
        for (GameObject* g : made) Engine::DestroyImmediate(g);
        EXPECT_EQ(world.broadphasePairCount(), 0);
    }
    EXPECT_EQ(PhysicsWorld::Of().broadphaseFullScans(), 0u);
}

TEST_F(PhysicsTest, TakingAnObjectOutFindsItsOwnPairsWithoutWalkingThemAll) {
    // Thirty boxes on one spot: every two of them a pair.
    constexpr int kBoxes = 30;
    std::vector<BoxCollider*> boxes;
    for (int i = 0; i < kBoxes; ++i) boxes.push_back(Box("B" + std::to_string(i), {0, 0.01f * i, 0}));
    // A body among them, and one far off with no pair at all.
    Rigidbody* ball = Ball("Ball", {0, 0, 0.2f});
    ball->SetKinematic(true);
    BoxCollider* alone = Box("Alone", {50, 0, 0});
    Step();
    PhysicsWorld& world = PhysicsWorld::Of();
    const int all = (kBoxes + 1) * kBoxes / 2;
    ASSERT_EQ(world.broadphasePairCount(), all);

    alone->gameObject().SetActive(false);
    EXPECT_EQ(world.broadphasePairCount(), all);
    boxes[3]->SetEnabled(false);
    EXPECT_EQ(world.broadphasePairCount(), all - kBoxes);
    Engine::DestroyImmediate(&ball->gameObject());
    EXPECT_EQ(world.broadphasePairCount(), all - kBoxes - (kBoxes - 1));
    boxes[7]->transform().SetPosition({0, 0, 0.5f});
    boxes[7]->gameObject().SetActive(false);
    int left = kBoxes - 2;
    EXPECT_EQ(world.broadphasePairCount(), left * (left - 1) / 2);
    EXPECT_EQ(world.broadphaseFullScans(), 0u);

    // A box whose bounds were carried far off since the last step keeps pairs
    // the tree no longer shows until the step drops them; its removal still
    // leaves none behind (the one case that walks the pairs: once to let go
    // of the pairs' contact state, once to drop them).
    boxes[9]->transform().SetPosition({0, 0, 30});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 25}, {0, 0, 1}, hit));  // the query syncs the move
    EXPECT_EQ(hit.collider(), boxes[9]);
    boxes[9]->gameObject().SetActive(false);
    --left;
    EXPECT_EQ(world.broadphasePairCount(), left * (left - 1) / 2);
    EXPECT_LE(world.broadphaseFullScans(), 2u);

    // Back in, the pairs come back; and stepping after all this is sound.
    boxes[3]->SetEnabled(true);
    Step(3);
    EXPECT_EQ(world.broadphasePairCount(), (left + 1) * left / 2);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
