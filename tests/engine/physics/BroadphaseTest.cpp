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

// Two hundred hit boxes on one spot, a floor under them and a wall through
// them. One more joining the crowd, or one of it moving on, is offered the
// pairs of the floor and wall only, never one of its own layer; rays, sphere
// casts and overlaps still find the crowd, and other layers' moving bodies
// meet it.
// A layer change that comes without a move still reaches the broadphase at
// the next step, each way.
TEST_F(PhysicsTest, ARelayeredColliderTakesItsNewLayersPairsAtTheNextStep) {
    BoxCollider* a = Box("A", {0, 1, 0}, Vec3(1));
    BoxCollider* b = Box("B", {0.2f, 1, 0}, Vec3(1));
    PhysicsWorld& world = PhysicsWorld::Of();
    Step();
    ASSERT_EQ(world.broadphasePairCount(), 1);
    const struct {
        BoxCollider* box;
        int layer, pairs;
    } steps[] = {{a, kZombie, 1}, {b, kZombie, 0}, {a, 0, 1}};
    for (const auto& s : steps) {
        s.box->gameObject().SetLayer(s.layer);
        Step();
        EXPECT_EQ(world.broadphasePairCount(), s.pairs) << s.box->gameObject().name() << " to " << s.layer;
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(PhysicsTest, ACrowdOnOneSpotIsNotWalkedWhenOneJoinsOrMoves) {
    constexpr int kCrowd = 200;
    std::vector<BoxCollider*> crowd;
    for (int i = 0; i < kCrowd; ++i) crowd.push_back(Box("Hit" + std::to_string(i), {0.001f * i, 1, 0}, Vec3(0.6f), kZombie));
    Box("Floor", {0, 0.5f, 0}, Vec3(10, 0.5f, 10));
    Box("Wall", {0, 1, 0}, Vec3(0.2f, 4, 4), 10);
    Step();
    PhysicsWorld& world = PhysicsWorld::Of();
    ASSERT_EQ(world.broadphasePairCount(), 2 * kCrowd + 1);  // and the floor with the wall

    const std::uint64_t tried = world.broadphasePairsTried();
    BoxCollider* late = Box("Late", {0, 1, 0}, Vec3(0.6f), kZombie);
    Step();
    EXPECT_EQ(world.broadphasePairCount(), 2 * kCrowd + 3);
    crowd[17]->transform().SetPosition({3, 1, 3});  // off the wall, still on the floor
    Step();
    EXPECT_LE(world.broadphasePairsTried() - tried, 8u);

    // Queries walk the crowd's boxes wherever they are kept.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({3, 5, 3}, {0, -1, 0}, hit, 100, 1 << kZombie));
    EXPECT_EQ(hit.collider(), crowd[17]);
    ASSERT_TRUE(Physics::SphereCast({3, 5, 3}, 0.1f, {0, -1, 0}, hit, 100, 1 << kZombie));
    EXPECT_EQ(hit.collider(), crowd[17]);
    Collider* found[4] = {};
    EXPECT_EQ(Physics::OverlapSphere({3, 1, 3}, 0.1f, found), 1);
    EXPECT_EQ(found[0], crowd[17]);

    // A falling ball of the default layer lands on the moved box (top at
    // 1.3); a falling bone of the crowd's layer lands on the floor (top at 0.75).
    Rigidbody* ball = Ball("Ball", {3, 4, 3}, 1, true);
    Rigidbody* bone = Ball("Bone", {-3, 4, -3}, 1, true);
    bone->gameObject().SetLayer(kZombie);
    Step(100);
    EXPECT_NEAR(ball->transform().position().y, 1.8f, 0.1f);
    EXPECT_NEAR(bone->transform().position().y, 1.25f, 0.1f);
    (void)late;
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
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

// A crowd that joins in one frame on one spot, as a spawn order makes it:
// the very next queries find every one of it, at the place it was moved to
// after joining, and not the one switched off again; each new box is placed
// in the tree once (the floor is offered to each once), and the tree holding
// the identical boxes stays shallow.
TEST_F(PhysicsTest, ACrowdJoiningInOneFrameIsFoundByTheNextQueryAndPlacedOnce) {
    constexpr int kCrowd = 100;
    Box("Floor", {0, 0.5f, 0}, Vec3(20, 0.5f, 20));
    Step();
    PhysicsWorld& world = PhysicsWorld::Of();
    const std::uint64_t tried = world.broadphasePairsTried();
    std::vector<BoxCollider*> crowd;
    for (int i = 0; i < kCrowd; ++i) crowd.push_back(Box("Hit" + std::to_string(i), {0, 1, 0}, Vec3(0.6f), kZombie));
    crowd[40]->transform().SetPosition({3, 1, 3});
    crowd[41]->SetEnabled(false);

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({3, 5, 3}, {0, -1, 0}, hit, 100, 1 << kZombie));
    EXPECT_EQ(hit.collider(), crowd[40]);
    EXPECT_NEAR(hit.distance, 3.7f, 1e-3f);
    ASSERT_TRUE(Physics::SphereCast({0, 5, 0}, 0.1f, {0, -1, 0}, hit, 100, 1 << kZombie));
    EXPECT_NE(hit.collider(), crowd[41]);
    std::vector<Collider*> found(2 * kCrowd);
    EXPECT_EQ(Physics::OverlapSphere({0, 1, 0}, 0.1f, found, 1 << kZombie), kCrowd - 2);
    EXPECT_EQ(world.broadphasePairsTried() - tried, static_cast<std::uint64_t>(kCrowd - 1));

    EXPECT_LE(world.broadphaseDepth(), 10);  // a chain of the crowd would be 100 deep

    Step();
    EXPECT_EQ(world.broadphasePairCount(), kCrowd - 1);  // each with the floor

    // Standing still, the crowd goes over to the tree's resting set within a
    // stage cycle, all at once: it stays as shallow there, keeps its pairs,
    // and is found where it stands and where one of it moves on to.
    for (int s = 0; s < 3; ++s) Step();
    EXPECT_LE(world.broadphaseDepth(), 12);  // one by one, about 60
    EXPECT_EQ(world.broadphasePairCount(), kCrowd - 1);
    EXPECT_EQ(Physics::OverlapSphere({0, 1, 0}, 0.1f, found, 1 << kZombie), kCrowd - 2);
    crowd[7]->transform().SetPosition({-4, 1, 2});
    ASSERT_TRUE(Physics::Raycast({-4, 5, 2}, {0, -1, 0}, hit, 100, 1 << kZombie));
    EXPECT_EQ(hit.collider(), crowd[7]);
    ASSERT_TRUE(Physics::Raycast({3, 5, 3}, {0, -1, 0}, hit, 100, 1 << kZombie));
    EXPECT_EQ(hit.collider(), crowd[40]);
    Step();
    EXPECT_EQ(world.broadphasePairCount(), kCrowd - 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Small moves stay inside the box the tree grew for a moving object; the
// bounds it keeps for it still follow, so that the box the tree makes when
// the object comes to rest (after two steps without a move) is where the
// object is.
TEST_F(PhysicsTest, MovesInsideTheTreesGrownBoxAreKeptWhenTheObjectComesToRest) {
    for (int layer : {0, kZombie}) {
        SCOPED_TRACE(layer);
        BoxCollider* box = Box("Box", {0, 0, 5}, Vec3(1), layer);
        Step();
        box->transform().SetPosition({0.1f, 0, 5});  // grows the tree's box ahead along +x
        Step();
        box->transform().SetPosition({0.4f, 0, 5});  // inside the grown box
        Step(3);
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({0.8f, 0, 0}, {0, 0, 1}, hit, 100, 1 << layer));
        EXPECT_EQ(hit.collider(), box);
        Engine::DestroyImmediate(&box->gameObject());
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
