// Counts heap allocations while colliders stop, rest and move on again:
// operator new's, and those Bullet makes through its own heap hooks.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include "PhysicsFixture.h"
#include "engine/physics/PhysicsWorld.h"
#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* Counted(std::size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void CountedFree(void* p) { std::free(p); }
}  // namespace

void* operator new(std::size_t n) {
    if (void* p = Counted(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace engine;
using shamble_test::PhysicsTest;

namespace {

constexpr int kZombie = 9;

// Walkers on the shared tree's layer and on the zombies' (a tree of its own),
// alone, under a moved parent and on a kinematic body: each walks 2.5 m in
// five steps, stands for four (its tree counts it as resting after two), and
// walks back, with a ray, a sphere cast and an overlap every step. A tree
// moves a resting collider to another set and back, which frees a node and
// takes one each time.
TEST_F(PhysicsTest, CollidersThatStopAndMoveOnAgainAllocateNothingOnceWarm) {
    btAlignedAllocSetCustom(&Counted, &CountedFree);
    Box("Floor", {0, -0.5f, 0}, {40, 1, 40}, 10);
    std::vector<Transform*> walkers;
    for (int i = 0; i < 4; ++i) {
        const int layer = i % 2 ? kZombie : 0;
        const Vec3 at(0, 1, 3.0f * i);
        walkers.push_back(&Box("Walker" + std::to_string(i), at, Vec3(0.6f, 1.8f, 0.6f), layer)->transform());
        GameObject* root = Make("Zombie" + std::to_string(i));
        root->transform().SetPosition(at + Vec3(0, 0, 1.5f));
        Sphere("Head", at + Vec3(0, 0.8f, 1.5f), 0.2f, layer, root);
        walkers.push_back(&root->transform());
    }
    GameObject* carrier = Make("Carrier");
    carrier->AddComponent<Rigidbody>()->SetKinematic(true);
    carrier->transform().SetPosition({0, 1, 14});
    Box("Hips", {0, 1, 14}, Vec3(0.4f), 0, false, carrier);
    walkers.push_back(&carrier->transform());

    auto cycle = [&] {
        for (float dir : {1.0f, -1.0f}) {
            for (int s = 0; s < 9; ++s) {
                if (s < 5)
                    for (Transform* t : walkers) t->SetPosition(t->position() + Vec3(0.5f * dir, 0, 0));
                RaycastHit hit;
                Physics::Raycast({1, 1, -5}, {0, 0, 1}, hit);
                Physics::SphereCast({1, 1, -5}, 0.2f, {0, 0, 1}, hit, 30);
                Collider* near[8];
                Physics::OverlapSphere({1, 1, 3}, 2, near);
                Step();
            }
        }
    };
    // Warm-up: every list and the trees' spare nodes reach their working size.
    for (int i = 0; i < 3; ++i) cycle();
    const std::uint64_t visits = PhysicsWorld::Of().syncVisits();
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < 20; ++i) cycle();
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    // The walkers were synced on every moving step, and the scene is where they left it.
    EXPECT_EQ(PhysicsWorld::Of().syncVisits() - visits, 20u * 10 * 9);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 1, -5}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider()->gameObject().name(), "Walker0");
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    btAlignedAllocSetCustom(nullptr, nullptr);
}

// A pooled zombie's hit boxes leave the world and come back, again and again:
// the shapes and collision objects they made at their first join serve each
// return (one is made again only when its size or scale changed). What a
// return still takes from the heap is counted, once warm.
TEST_F(PhysicsTest, CollidersThatLeaveAndComeBackKeepTheirShapesAndObjects) {
    btAlignedAllocSetCustom(&Counted, &CountedFree);
    GameObject* zombie = Make("Zombie");
    Box("Hips", {0, 1, 5}, Vec3(0.5f), kZombie, false, zombie);
    SphereCollider* head = Sphere("Head", {0, 2, 5}, 0.2f, kZombie, zombie);
    auto cycle = [&] {
        zombie->SetActive(false);
        Step();
        zombie->SetActive(true);
        RaycastHit hit;
        EXPECT_TRUE(Physics::Raycast({0, 2, 0}, {0, 0, 1}, hit));
        Step();
    };
    for (int i = 0; i < 3; ++i) cycle();
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < 10; ++i) cycle();
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    // A new size or scale while it was out makes a new shape, and the query sees it.
    head->gameObject().SetActive(false);
    head->SetRadius(0.5f);
    head->gameObject().SetActive(true);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 2, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    head->gameObject().SetActive(false);
    head->transform().SetLocalScale(Vec3(2));
    head->gameObject().SetActive(true);
    ASSERT_TRUE(Physics::Raycast({0, 2, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 4, 1e-3f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    btAlignedAllocSetCustom(nullptr, nullptr);
}

// A pool makes its objects and switches them off before any sync. Their
// colliders make their shapes and collision objects then: the first hand-out
// of each, as a spawn makes many in one frame, takes nothing from the heap
// once the world's lists and the broadphase's free blocks are warm.
TEST_F(PhysicsTest, CollidersSwitchedOffBeforeTheirFirstSyncJoinLaterWithoutTheHeap) {
    btAlignedAllocSetCustom(&Counted, &CountedFree);
    auto make = [&](const std::string& name, float z) {
        GameObject* zombie = Make(name);
        Box("Hips", {0, 1, z}, Vec3(0.5f), kZombie, false, zombie);
        Sphere("Head", {0, 2, z}, 0.2f, kZombie, zombie);
        zombie->SetActive(false);
        return zombie;
    };
    std::vector<GameObject*> warm, pooled;
    for (int i = 0; i < 3; ++i) warm.push_back(make("Warm" + std::to_string(i), 10.0f + 5 * i));
    for (GameObject* z : warm) z->SetActive(true);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 2, 0}, {0, 0, 1}, hit));
    Step();
    for (GameObject* z : warm) z->SetActive(false);
    Step();
    for (int i = 0; i < 3; ++i) pooled.push_back(make("Pooled" + std::to_string(i), 10.0f + 5 * i));
    Step();
    gAllocations = 0;
    gCounting = true;
    for (GameObject* z : pooled) z->SetActive(true);
    const bool found = Physics::Raycast({0, 2, 0}, {0, 0, 1}, hit);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(hit.collider()->transform().root()->gameObject().name(), "Pooled0");
    EXPECT_NEAR(hit.distance, 9.8f, 1e-3f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    btAlignedAllocSetCustom(nullptr, nullptr);
}

}  // namespace
