/*
 * Builds small scenes with the fixture's helpers and checks what the static physics queries report
 * about them: rays, sphere casts, overlaps and the bounds of single colliders. Most tests follow
 * one path: place colliders, change something through a transform, a flag or a component, then
 * query at once, usually with no step in between, so the query itself has to pick up the change.
 * Expected distances are plain geometry, the centre of the shape less its half size along the ray.
 * Colliders must be gone before a loop builds its next scene, or their shapes would answer the
 * next case's rays.
 */
#include "PhysicsFixture.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"
#include <array>
#include <functional>
#include <cmath>
#include <limits>

using namespace engine;
using shamble_test::PhysicsTest;

namespace {
// Layer numbers, not masks: a query needs them shifted into a bit, as in 1 << kShootable.
constexpr int kShootable = 8, kStatic = 10;
const Vec3 kOrigin(0, 0, 0), kAhead(0, 0, 1);
}  // namespace

// A line of colliders along +Z: a trigger on layer 0, a solid on layer 8, a
// solid on layer 10 and a trigger on layer 8. Each case says which one the ray reports.
TEST_F(PhysicsTest, RaycastPicksTheNearestColliderByLayerAndTriggerChoice) {
    // Unit boxes two metres apart, so their near faces stand at 1.5, 3.5, 5.5 and 7.5. The
    // distance alone tells which box was hit.
    Box("Trigger0", {0, 0, 2}, Vec3(1), 0, true);
    Box("Solid8", {0, 0, 4}, Vec3(1), kShootable);
    Box("Solid10", {0, 0, 6}, Vec3(1), kStatic);
    Box("Trigger8", {0, 0, 8}, Vec3(1), kShootable, true);
    struct Case {
        LayerMask mask;
        QueryTriggerInteraction triggers;
        // Matters only under UseGlobal. Rows with Collide or Ignore often carry the opposite value
        // to show that the explicit choice wins.
        bool globalHitsTriggers;
        const char* expected;  // nullptr: no hit
        float distance;
    };
    const LayerMask m8 = 1 << kShootable, m10 = 1 << kStatic;
    // The mask and the trigger choice must both let a collider through. Layer 0 or 10 with Ignore
    // passes over Trigger0, although its layer is in the mask, and reports Solid10. Layer 9 holds
    // nothing, and a mask of 0 selects no layer, so both of those rays miss.
    const Case cases[] = {
        {Layers::kAll, QueryTriggerInteraction::Collide, false, "Trigger0", 1.5f},
        {Layers::kAll, QueryTriggerInteraction::Ignore, true, "Solid8", 3.5f},
        {Layers::kAll, QueryTriggerInteraction::UseGlobal, true, "Trigger0", 1.5f},
        {Layers::kAll, QueryTriggerInteraction::UseGlobal, false, "Solid8", 3.5f},
        {m10, QueryTriggerInteraction::Collide, true, "Solid10", 5.5f},
        {m8, QueryTriggerInteraction::Collide, true, "Solid8", 3.5f},
        {m10 | (1 << 0), QueryTriggerInteraction::Ignore, true, "Solid10", 5.5f},
        {1 << 9, QueryTriggerInteraction::Collide, true, nullptr, 0},
        {0, QueryTriggerInteraction::Collide, true, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " triggers " << static_cast<int>(c.triggers) << " global "
                                        << c.globalHitsTriggers);
        // The setting is shared by all queries and outlasts the call, so each case sets it before
        // its ray.
        Physics::SetQueriesHitTriggers(c.globalHitsTriggers);
        // A new hit for each case: on a miss the collider must be null, and a reused hit could
        // still hold the one before.
        RaycastHit hit;
        const bool found = Physics::Raycast(kOrigin, kAhead, hit, 100, c.mask, c.triggers);
        if (!c.expected) {
            EXPECT_FALSE(found);
            EXPECT_EQ(hit.collider(), nullptr);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(hit.collider()->gameObject().name(), c.expected);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        // The ray starts at z = 0 and runs along +Z, so the z of the point equals the distance.
        // The normal points back towards the start.
        EXPECT_NEAR(hit.point.z, c.distance, 1e-3f);
        EXPECT_NEAR(hit.normal.z, -1, 1e-3f);
    }
    // The distance limit and the default mask (which leaves out "Ignore Raycast").
    Physics::SetQueriesHitTriggers(false);
    // The face of Solid8 at 3.5 lies between the two limits. Trigger0 at 1.5 would satisfy both
    // rays if the global setting still let triggers count.
    EXPECT_FALSE(Physics::Raycast(kOrigin, kAhead, 3.4f, Layers::kAll));
    EXPECT_TRUE(Physics::Raycast(kOrigin, kAhead, 3.6f, Layers::kAll));
    // Its near face is at 0.75, in front of everything else, so only the layer can keep it from
    // being reported.
    Box("Ignored", {0, 0, 1}, Vec3(0.5f), Layers::kIgnoreRaycast);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(kOrigin, kAhead, hit));
    EXPECT_EQ(hit.collider()->gameObject().name(), "Solid8");
}

// A hit names the collider that was struck, but its transform is that of the rigidbody the
// collider belongs to. A collider without a body gives its own transform, and its rigidbody is
// null.
TEST_F(PhysicsTest, HitTransformIsTheBodysWhenThereIsOneElseTheCollidersOwn) {
    RaycastHit empty;
    EXPECT_EQ(empty.collider(), nullptr);
    EXPECT_EQ(empty.rigidbody(), nullptr);
    EXPECT_EQ(empty.transform(), nullptr);
    EXPECT_EQ(empty.distance, 0);
    EXPECT_EQ(empty.point, Vec3(0));

    auto* bodyObj = Make("Body");
    bodyObj->transform().SetPosition({0, 0, 5});
    auto* rb = bodyObj->AddComponent<Rigidbody>();
    rb->SetKinematic(true);
    // The body sits on the parent and the box on a child, so the two transforms differ and the
    // test can tell them apart.
    auto* part = Box("Part", {0, 0, 5}, Vec3(1), 0, false, bodyObj);
    auto* wall = Box("Wall", {3, 0, 5});

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(kOrigin, kAhead, hit));
    EXPECT_EQ(hit.collider(), part);
    EXPECT_EQ(hit.rigidbody(), rb);
    EXPECT_EQ(hit.transform(), &bodyObj->transform());
    EXPECT_EQ(part->attachedRigidbody(), rb);

    // The same hit is filled again, and the body of the first result must not linger in it.
    ASSERT_TRUE(Physics::Raycast({3, 0, 0}, kAhead, hit));
    EXPECT_EQ(hit.collider(), wall);
    EXPECT_EQ(hit.rigidbody(), nullptr);
    EXPECT_EQ(hit.transform(), &wall->transform());

    // A destroyed target leaves the hit empty rather than dangling.
    Engine::DestroyImmediate(&wall->gameObject());
    EXPECT_EQ(hit.collider(), nullptr);
    EXPECT_EQ(hit.transform(), nullptr);
}

// A ray reports a shape only where it enters from outside. The three shapes around the origin
// cover the box, sphere and capsule cases at once.
TEST_F(PhysicsTest, RayStartingInsideAColliderSkipsIt) {
    Box("Far", {0, 0, 6});
    Box("AroundBox", {0, 0, 0}, Vec3(2));
    // Reaches from z = -1 to z = 2, so the origin is inside without being its centre.
    Sphere("AroundSphere", {0, 0, 0.5f}, 1.5f);
    auto* g = Make("AroundCapsule");
    g->AddComponent<CapsuleCollider>()->SetDirection(CapsuleCollider::Z);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(kOrigin, kAhead, hit));
    EXPECT_EQ(hit.collider()->gameObject().name(), "Far");
    EXPECT_NEAR(hit.distance, 5.5f, 1e-3f);
    // From outside the same colliders are hit.
    ASSERT_TRUE(Physics::Raycast({0, 0, -5}, kAhead, hit));
    // The box and the sphere both begin at z = -1, so the check leaves open which of the shapes
    // around the origin comes first.
    EXPECT_NE(hit.collider()->gameObject().name(), "Far");
}

// When more colliders overlap than the buffer can hold, the result is the first ones created, not
// the nearest, and the returned count is what was written rather than what was found.
TEST_F(PhysicsTest, OverlapSphereTruncatesAtTheBufferInCreationOrder) {
    // Kept in creation order, to compare with the buffer entry by entry.
    std::vector<Collider*> made;
    // 250 small spheres inside a radius-10 blast, in a scrambled spatial order.
    for (int i = 0; i < 250; ++i) {
        // 97 and 250 share no factor, so k takes each value from 0 to 249 once, in the order 0,
        // 97, 194, 41 and so on. Creation order then differs from grid order, and a result sorted
        // by place would fail.
        const int k = (i * 97) % 250;
        // Splits k into a 10 x 5 x 5 grid with a spacing of 1. For k = 97 this gives (2.5, 2, -1).
        // The farthest centre is about 5.3 from the origin, well inside the radius of 10.
        const Vec3 p(static_cast<float>(k % 10) - 4.5f, static_cast<float>((k / 10) % 5) - 2, static_cast<float>(k / 50) - 2);
        std::string name = "S";
        name += std::to_string(i);
        made.push_back(Sphere(name, p, 0.2f));
    }
    Sphere("Outside", {30, 0, 0}, 0.2f);
    // This trigger and the sphere on the other layer both stand at the centre of the blast, so
    // only the trigger choice and the mask can leave them out.
    Box("TriggerInside", {0, 0, 0}, Vec3(0.1f), 0, true);
    Sphere("OtherLayer", {0, 0, 0}, 0.2f, kStatic);

    // Smaller than the 250 matches, so the query has to cut its answer short.
    std::array<Collider*, 200> buffer{};
    const LayerMask mask = 1 << 0;
    ASSERT_EQ(Physics::OverlapSphere(Vec3(0), 10, buffer, mask, QueryTriggerInteraction::Ignore), 200);
    // Stops at the first wrong entry, since one shift would make all later ones differ too.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(buffer[i], made[i]) << i;

    std::array<Collider*, 300> big{};
    // With room to spare the count is the true one: 250 spheres, then one more when triggers
    // count, and one more again when every layer is allowed but triggers are not.
    EXPECT_EQ(Physics::OverlapSphere(Vec3(0), 10, big, mask, QueryTriggerInteraction::Ignore), 250);
    EXPECT_EQ(Physics::OverlapSphere(Vec3(0), 10, big, mask, QueryTriggerInteraction::Collide), 251);
    EXPECT_EQ(Physics::OverlapSphere(Vec3(0), 10, big, Layers::kAll, QueryTriggerInteraction::Ignore), 251);
    // Same scene, same answer.
    std::array<Collider*, 200> again{};
    // The whole buffers are compared, so the order has to repeat as well as the set.
    Physics::OverlapSphere(Vec3(0), 10, again, mask, QueryTriggerInteraction::Ignore);
    EXPECT_EQ(again, buffer);
    // Touching counts; a gap does not.
    EXPECT_TRUE(Physics::CheckSphere({30, 0, 0.65f}, 0.5f));
    // The sphere at x = 30 has radius 0.2, so contact ends at 0.2 + 0.5 = 0.7. A centre 0.65 away
    // overlaps by 0.05, and one 0.8 away leaves a gap of 0.1.
    EXPECT_FALSE(Physics::CheckSphere({30, 0, 0.8f}, 0.5f));
}

// Switching an object or a collider off or on has to take effect in the next query, with no frame
// in between. Only the start of the test ticks.
TEST_F(PhysicsTest, InactiveOrDisabledColliderDropsOutInTheSameFrame) {
    auto* near = Box("Near", {0, 0, 3});
    Box("Far", {0, 0, 8});
    Tick();
    // Gives "none" for a miss, so a failure reads as a name and a null collider is never followed.
    auto nearest = [] {
        RaycastHit hit;
        return Physics::Raycast(kOrigin, kAhead, hit) ? hit.collider()->gameObject().name() : std::string("none");
    };
    std::array<Collider*, 4> buf{};
    EXPECT_EQ(nearest(), "Near");

    near->gameObject().SetActive(false);
    EXPECT_EQ(nearest(), "Far");
    // The sphere reaches from z = 2 to z = 4 and Far begins at 7.5, so Near alone could have been
    // counted.
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 3}, 1, buf), 0);
    near->gameObject().SetActive(true);
    EXPECT_EQ(nearest(), "Near");

    near->SetEnabled(false);
    EXPECT_EQ(nearest(), "Far");
    // Disabling the component removes it from the world itself; it is not merely filtered out of
    // results.
    EXPECT_FALSE(near->inWorld());
    near->SetEnabled(true);
    EXPECT_EQ(nearest(), "Near");

    // A parent going inactive takes its children's colliders along.
    auto* parent = Make("Parent");
    // Its face at 0.5 is in front of Near's at 2.5, so it hides Near for as long as the parent is
    // active.
    Box("Child", {0, 0, 1}, Vec3(1), 0, false, parent);
    EXPECT_EQ(nearest(), "Child");
    parent->SetActive(false);
    EXPECT_EQ(nearest(), "Near");

    // Part of a compound body: the body keeps its other colliders.
    auto* bodyObj = Make("Body");
    bodyObj->AddComponent<Rigidbody>()->SetKinematic(true);
    // Front begins at 0.75 and Back at 1.75, both ahead of Near. With Front off, an answer of Near
    // would mean that the body had lost Back as well.
    auto* front = Box("Front", {0, 0, 1}, Vec3(0.5f), 0, false, bodyObj);
    Box("Back", {0, 0, 2}, Vec3(0.5f), 0, false, bodyObj);
    EXPECT_EQ(nearest(), "Front");
    front->SetEnabled(false);
    EXPECT_EQ(nearest(), "Back");
}

TEST_F(PhysicsTest, CollidersMovedByCodeAreSeenByTheNextQuery) {
    auto* wall = Box("Wall", {0, 0, 5});
    auto* bodyObj = Make("Zombie");
    bodyObj->AddComponent<Rigidbody>()->SetKinematic(true);
    // Starts ten metres to the side, so the first two rays can only meet the wall.
    auto* bone = Box("HeadBone", {10, 0, 5}, Vec3(0.3f), kShootable, false, bodyObj);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(kOrigin, kAhead, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);

    // No step follows the move: the ray itself must find the face at 3 - 0.5 = 2.5.
    wall->transform().SetPosition({0, 0, 3});
    ASSERT_TRUE(Physics::Raycast(kOrigin, kAhead, hit));
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);

    // A bone follower moves inside its kinematic body.
    bone->transform().SetPosition({0, 0, 1});
    ASSERT_TRUE(Physics::Raycast(kOrigin, kAhead, hit));
    // Only the child moved and its body stayed, so the collider's place within the body has to be
    // updated. Its near face is at 1 - 0.15 = 0.85.
    EXPECT_EQ(hit.collider(), bone);
    EXPECT_NEAR(hit.distance, 0.85f, 1e-3f);

    // Moving to another layer takes it out of a masked ray at once.
    bone->gameObject().SetLayer(Layers::kIgnoreRaycast);
    ASSERT_TRUE(Physics::Raycast(kOrigin, kAhead, hit));
    // The bone still stands in front at 0.85, but the default mask leaves out its new layer, so
    // the ray goes on to the wall.
    EXPECT_EQ(hit.collider(), wall);
}

// Moves reach a collider through any ancestor, however many writes come
// before the query; two colliders on one transform both follow it, also after
// one of them left and came back.
TEST_F(PhysicsTest, MovesOfAnAncestorOrASharedTransformAreSeenByTheNextQuery) {
    GameObject* root = Make("Root");
    GameObject* arm = Make("Arm", root);
    auto* hand = Box("Hand", {0, 0, 5}, Vec3(1), 0, false, arm);
    // A small sphere in the middle of the box on the same object. The box's face at 4.5 hides the
    // sphere's at 4.9, so the distance shows which of the two answered.
    auto* grip = hand->gameObject().AddComponent<SphereCollider>();
    grip->SetRadius(0.1f);
    RaycastHit hit;
    // Writes to the shared hit, so the distance checks after each call read the result of that
    // call.
    auto nearestAt = [&](float x) -> Collider* {
        return Physics::Raycast({x, 0, 0}, kAhead, hit) ? hit.collider() : nullptr;
    };
    ASSERT_EQ(nearestAt(0), hand);

    // The three writes add up to x = 4 + 1 = 5 for the hand. An update that stopped at the first
    // write would leave it at 2 or 3.
    root->transform().SetPosition({2, 0, 0});
    arm->transform().SetLocalPosition({1, 0, 0});
    root->transform().SetPosition({4, 0, 0});  // again while the arm and hand wait
    EXPECT_EQ(nearestAt(0), nullptr);
    EXPECT_EQ(nearestAt(5), hand);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);

    // The first pass moves the transform while the hand is out, so only the grip can follow, to x
    // = 9 + 1 = 10. The second brings the hand back before the move to x = -1 + 1 = 0, where it
    // must hide the grip again.
    for (bool handBack : {false, true}) {
        SCOPED_TRACE(handBack);
        hand->SetEnabled(false);
        if (handBack) hand->SetEnabled(true);
        root->transform().SetPosition({handBack ? -1.0f : 9.0f, 0, 0});
        const float x = handBack ? 0.0f : 10.0f;
        EXPECT_EQ(nearestAt(x), handBack ? static_cast<Collider*>(hand) : grip);
        EXPECT_NEAR(hit.distance, handBack ? 4.5f : 4.9f, 1e-3f);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Every way a collider's world pose changes without its own transform being
// written: each case places a box (its ray along +Z from x = 0 hits it), lets a
// query sync it, moves it to x = 3 and expects the next query to see it there.
TEST_F(PhysicsTest, EveryWayAColliderIsMovedIsSeenByTheNextQuery) {
    struct Case {
        const char* name;
        // Makes the box at x = 0 and returns it; the fixture queries once after.
        std::function<Collider*()> make;
        std::function<void(Collider*)> move;  // to x = 3
        // Only the case with a trigger box needs another value; the rest take this default.
        QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore;
    };
    auto parentOf = [](Collider* c) { return &c->transform().parent()->gameObject(); };
    // Set by the re-parenting case alone. The lambdas hold it by reference, so the move sees the
    // object that the make step created.
    GameObject* elsewhere = nullptr;
    const Case cases[] = {
        {"its parent moves",
         [&] { return Box("Box", {0, 0, 5}, Vec3(1), 0, false, Make("Parent")); },
         [&](Collider* c) { parentOf(c)->transform().SetPosition({3, 0, 0}); }},
        {"its grandparent moves twice while the parent waits unread",
         [&] { return Box("Box", {0, 0, 5}, Vec3(1), 0, false, Make("Arm", Make("Root"))); },
         [&](Collider* c) {
             // Root and parent add up to 2.5 + 0.5 = 3. The second write to the root comes while
             // the parent's change has not been read by anyone, and it must not be lost.
             Transform& root = *c->transform().parent()->parent();
             root.SetPosition({1, 0, 0});
             c->transform().parent()->SetLocalPosition({0.5f, 0, 0});
             root.SetPosition({2.5f, 0, 0});
         }},
        {"its parent is re-parented under a moved object",
         [&] {
             elsewhere = Make("Elsewhere");
             elsewhere->transform().SetPosition({3, 0, 0});
             return Box("Box", {0, 0, 5}, Vec3(1), 0, false, Make("Parent"));
         },
         [&](Collider* c) { parentOf(c)->transform().SetParent(&elsewhere->transform(), false); }},
        {"it is moved while inactive and comes back",
         [&] { return Box("Box", {0, 0, 5}); },
         [](Collider* c) {
             c->gameObject().SetActive(false);
             // The write comes while the collider is out of the world, so its pose must be read
             // afresh when it rejoins.
             c->transform().SetPosition({3, 0, 5});
             c->gameObject().SetActive(true);
         }},
        {"its parent is moved while it is inactive",
         [&] { return Box("Box", {0, 0, 5}, Vec3(1), 0, false, Make("Parent")); },
         [&](Collider* c) {
             c->gameObject().SetActive(false);
             // Here the collider's own transform is not written at all, so rejoining cannot rely
             // on that to notice the change.
             parentOf(c)->transform().SetPosition({3, 0, 0});
             c->gameObject().SetActive(true);
         }},
        {"it is disabled, its parent moves, it is enabled",
         [&] { return Box("Box", {0, 0, 5}, Vec3(1), 0, false, Make("Parent")); },
         [&](Collider* c) {
             c->SetEnabled(false);
             parentOf(c)->transform().SetPosition({3, 0, 0});
             c->SetEnabled(true);
         }},
        {"it is moved, leaves, comes back, is synced and is moved again",
         [&] { return Box("Box", {0, 0, 5}, Vec3(1), 0, false, Make("Parent")); },
         [&](Collider* c) {
             parentOf(c)->transform().SetPosition({1, 0, 0});
             c->SetEnabled(false);
             c->SetEnabled(true);
             // This query syncs the box at x = 1 after its return. The last move then has to be
             // noticed from a settled state, not carried along by the rejoin.
             EXPECT_TRUE(Physics::CheckSphere({1, 0, 5}, 0.1f));
             parentOf(c)->transform().SetPosition({3, 0, 0});
         }},
        {"a trigger under a dynamic body that the step moves",
         [&] {
             // The body's own sphere stands at z = 20, behind the box, so it is never the nearest
             // hit. Gravity is off, and the step moves the body along x only.
             Rigidbody* b = Ball("Body", {0, 0, 20});
             b->SetVelocity({150, 0, 0});  // 3 m in one step
             return Box("Box", {0, 0, 5}, Vec3(1), 0, true, &b->gameObject());
         },
         [](Collider*) { PhysicsWorld::Of().Step(0.02f); },
         QueryTriggerInteraction::Collide},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Collider* c = k.make();
        RaycastHit hit;
        // This first query matters for more than its result: it syncs the box at x = 0, so that
        // the move has an older pose to replace.
        ASSERT_TRUE(Physics::Raycast(kOrigin, kAhead, hit, 100, Layers::kAll, k.triggers));
        ASSERT_EQ(hit.collider(), c);
        k.move(c);
        // The old place must be empty. A collider found at both places would pass the next check
        // alone.
        EXPECT_FALSE(Physics::Raycast(kOrigin, kAhead, hit, 100, Layers::kAll, k.triggers));
        ASSERT_TRUE(Physics::Raycast({3, 0, 0}, kAhead, hit, 100, Layers::kAll, k.triggers));
        EXPECT_EQ(hit.collider(), c);
        EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
        EXPECT_NEAR(c->transform().position().x, 3, 1e-3f);
        // Destroys from the root down, so parents and bodies go with the box.
        Engine::DestroyImmediate(&c->transform().root()->gameObject());
        if (elsewhere) Engine::DestroyImmediate(elsewhere);
        elsewhere = nullptr;
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Hit boxes made, moved by their parent and moved again before any query,
// as a spawn does: the first query finds each where it stands, also when it
// left and came back before that query.
TEST_F(PhysicsTest, CollidersMovedBeforeTheirFirstQueryAreFoundWhereTheyStand) {
    for (bool rejoin : {false, true}) {
        SCOPED_TRACE(rejoin);
        GameObject* zombie = Make("Zombie");
        GameObject* hips = Make("Hips", zombie);
        // The object is placed in world space after it gets its parent. Hips and Zombie are still
        // at the origin, so its local position is the same (0, 0, 5).
        auto* body = Box("Body", {0, 0, 5}, Vec3(1), 0, false, hips);
        auto* head = Sphere("Head", {0, 1, 5}, 0.3f, 0, &body->gameObject());
        zombie->transform().SetPosition({3, 0, 0});
        if (rejoin) {
            // Switching the hips takes both colliders out and back in before any query has synced
            // them.
            hips->SetActive(false);
            hips->SetActive(true);
        }
        // Adds 1 to the z of both colliders, after the zombie's move to x = 3. The body's face is
        // then at 6 - 0.5 = 5.5 and the head's at 6 - 0.3 = 5.7.
        hips->transform().SetLocalPosition({0, 0, 1});
        RaycastHit hit;
        EXPECT_FALSE(Physics::Raycast(kOrigin, kAhead, hit));
        ASSERT_TRUE(Physics::Raycast({3, 0, 0}, kAhead, hit));
        EXPECT_EQ(hit.collider(), body);
        EXPECT_NEAR(hit.distance, 5.5f, 1e-3f);
        // At height 1 the ray passes above the body, whose top is at 0.5, so only the head can
        // answer.
        ASSERT_TRUE(Physics::Raycast({3, 1, 0}, kAhead, hit));
        EXPECT_EQ(hit.collider(), head);
        EXPECT_NEAR(hit.distance, 5.7f, 1e-3f);
        Engine::DestroyImmediate(zombie);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// A collider's shape, pose and place in the world are made at the first
// sync after it joins. Whatever happens to it between its join and that sync
// (in the frame of a spawn, before the first query), the query sees the
// collider as it is then, once, and so does every query after the next step.
TEST_F(PhysicsTest, WhatHappensToAColliderBetweenItsJoinAndItsFirstSyncIsSeenByTheQuery) {
    struct Case {
        const char* name;
        std::function<void(GameObject& zombie, SphereCollider& head)> change;
        float distance;  // from the origin along +Z; below 0: not hit
    };
    // The head is at z = 5 with radius 0.3, hence 4.7 where nothing alters its shape or place. A
    // radius of 1 gives 4. Doubling the parent's scale doubles both centre and radius, giving 10 -
    // 0.6 = 9.4. A trigger counts as not hit because the query ignores triggers.
    const Case cases[] = {
        {"as made", [](GameObject&, SphereCollider&) {}, 4.7f},
        {"switched off", [](GameObject&, SphereCollider& h) { h.gameObject().SetActive(false); }, -1},
        {"off and on again", [](GameObject&, SphereCollider& h) { h.SetEnabled(false); h.SetEnabled(true); }, 4.7f},
        {"destroyed", [](GameObject&, SphereCollider& h) { Engine::DestroyImmediate(&h.gameObject()); }, -1},
        {"grown", [](GameObject&, SphereCollider& h) { h.SetRadius(1); }, 4},
        {"off, grown and on", [](GameObject&, SphereCollider& h) {
             h.gameObject().SetActive(false);
             h.SetRadius(1);
             h.gameObject().SetActive(true);
         }, 4},
        {"scaled by its parent", [](GameObject& z, SphereCollider&) { z.transform().SetLocalScale(Vec3(2)); }, 9.4f},
        {"moved by its parent", [](GameObject& z, SphereCollider&) { z.transform().SetPosition({0, 0, 1}); }, 5.7f},
        {"taken by a body", [](GameObject& z, SphereCollider&) { z.AddComponent<Rigidbody>()->SetKinematic(true); }, 4.7f},
        {"a trigger", [](GameObject&, SphereCollider& h) { h.SetTrigger(true); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* zombie = Make("Zombie");
        SphereCollider* head = Sphere("Head", {0, 0, 5}, 0.3f, 0, zombie);
        // One case destroys the head, after which the raw pointer must not be used. This reference
        // tells the closing checks whether it is still there.
        Ref<SphereCollider> alive(head);
        c.change(*zombie, *head);
        // The first pass queries right after the change and the second after a step, so a state
        // that only a step would repair or spoil shows up too.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            std::array<RaycastHit, 4> hits;
            // Room for four hits, so a head entered twice could show as a count of 2.
            const int n = Physics::RaycastAll(kOrigin, kAhead, hits, 100, Layers::kAll, QueryTriggerInteraction::Ignore);
            if (c.distance < 0) {
                EXPECT_EQ(n, 0);
            } else {
                ASSERT_EQ(n, 1);
                EXPECT_EQ(hits[0].collider(), head);
                EXPECT_NEAR(hits[0].distance, c.distance, 1e-3f);
                // Without a body both sides are null. In the body case the collider must already
                // belong to the zombie's new rigidbody.
                EXPECT_EQ(head->attachedRigidbody(), zombie->GetComponent<Rigidbody>());
            }
            Step();
        }
        if (c.distance >= 0) {
            EXPECT_TRUE(head->inWorld());
            Vec3 mn, mx;
            // The ray passes through the sphere's centre, so the lowest z of its bounds equals the
            // hit distance.
            head->GetBounds(mn, mx);
            EXPECT_NEAR(mn.z, c.distance, 1e-3f);
        } else if (alive) {
            // Covers two cases: the head switched off is out of the world, while the trigger is
            // still in it although the rays passed over it.
            EXPECT_EQ(head->inWorld(), head->isTrigger());
        }
        Engine::DestroyImmediate(zombie);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Bounds asked for before the first query are the shape's where it stands.
TEST_F(PhysicsTest, BoundsOfAColliderThatHasJustJoinedAreWhereItStands) {
    GameObject* zombie = Make("Zombie");
    BoxCollider* hips = Box("Hips", {0, 1, 5}, Vec3(0.5f, 1, 0.5f), 0, false, zombie);
    zombie->transform().SetPosition({2, 0, 0});
    Vec3 mn, mx;
    // No query has run yet, so the bounds have to include the parent's move by themselves: x
    // starts at 2 - 0.25, y ends at 1 + 0.5 and z ends at 5 + 0.25.
    hips->GetBounds(mn, mx);
    EXPECT_NEAR(mn.x, 1.75f, 1e-4f);
    EXPECT_NEAR(mx.y, 1.5f, 1e-4f);
    EXPECT_NEAR(mx.z, 5.25f, 1e-4f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// The sync looks only at colliders whose pose can have changed: one box moved
// among many costs one look, however many queries follow, and moves of
// objects without colliders cost none.
TEST_F(PhysicsTest, TheSyncLooksOnlyAtCollidersThatCanHaveMoved) {
    std::vector<BoxCollider*> boxes;
    for (int i = 0; i < 40; ++i) boxes.push_back(Box("B" + std::to_string(i), {2.0f * i, 0, 5}));
    GameObject* bare = Make("NoCollider");
    // Lets every box finish its first sync, so those looks are not part of the count that follows.
    Step();
    PhysicsWorld& world = PhysicsWorld::Of();
    const std::uint64_t before = world.syncVisits();
    // Box 7 already stands at x = 14; only its z changes, from 5 to 6.
    boxes[7]->transform().SetPosition({14, 0, 6});
    RaycastHit hit;
    for (int q = 0; q < 3; ++q) {
        // Moves the bare object before every query, so a sync set off by any transform write would
        // raise the count.
        bare->transform().SetPosition({0, 0, static_cast<float>(q)});
        ASSERT_TRUE(Physics::Raycast({14, 0, 0}, kAhead, hit));
        EXPECT_NEAR(hit.distance, 5.5f, 1e-3f);
    }
    Step();
    // The total over three queries, three moves of the bare object and one more step.
    EXPECT_EQ(world.syncVisits() - before, 1u);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(PhysicsTest, SphereCastStopsAtContactAndSkipsWhatItStartsIn) {
    Box("Wall", {0, 0, 5});
    // Lies wholly inside the sphere at the start of the cast, so it must not be reported as a hit
    // at distance 0.
    Box("Start", {0, 0, 0}, Vec3(0.4f));
    RaycastHit hit;
    ASSERT_TRUE(Physics::SphereCast(kOrigin, 0.5f, kAhead, hit, 20, Layers::kAll, QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider()->gameObject().name(), "Wall");
    // The distance is how far the centre travels: the wall's face at 4.5 less the radius of 0.5.
    // The point lies on the face itself, so it is 4.5.
    EXPECT_NEAR(hit.distance, 4.0f, 2e-3f);
    EXPECT_NEAR(hit.point.z, 4.5f, 2e-3f);
    EXPECT_NEAR(hit.normal.z, -1, 1e-2f);
    // Passing beside the wall at a distance greater than the radius.
    EXPECT_FALSE(Physics::SphereCast({1.2f, 0, 0}, 0.5f, kAhead, hit, 20));
    // The wall's side is at x = 0.5. From 1.2 the sphere reaches in to 0.7 and passes; from 0.9 it
    // reaches 0.4 and touches.
    EXPECT_TRUE(Physics::SphereCast({0.9f, 0, 0}, 0.5f, kAhead, hit, 20));
    // Too short to reach.
    EXPECT_FALSE(Physics::SphereCast(kOrigin, 0.5f, kAhead, hit, 3.9f));
}

TEST_F(PhysicsTest, MeshColliderReportsTriangleAndCoordinatesAndHasNoBackside) {
    auto* g = Make("Floor");
    g->transform().SetPosition({0, 0, 0});
    // A 2 x 2 quad at y = 0, facing up.
    g->AddComponent<MeshCollider>(std::vector<Vec3>{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}},
                                  std::vector<int>{0, 2, 1, 0, 3, 2}, std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // The order of the indices makes both triangles face up, so rays from above hit and the one
    // from below finds nothing.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0.5f, 5, -0.5f}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 5, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
    EXPECT_EQ(hit.triangleIndex, 0);
    // Texture coordinates run from 0 to 1 across the quad, so x = 0.5 gives (0.5 + 1) / 2 = 0.75
    // and z = -0.5 gives 0.25.
    EXPECT_NEAR(hit.textureCoord.x, 0.75f, 1e-3f);
    EXPECT_NEAR(hit.textureCoord.y, 0.25f, 1e-3f);
    EXPECT_NEAR(hit.barycentricCoordinate.x + hit.barycentricCoordinate.y + hit.barycentricCoordinate.z, 1, 1e-4f);
    // On the other side of the diagonal, hence the second triangle.
    ASSERT_TRUE(Physics::Raycast({-0.5f, 5, 0.5f}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.triangleIndex, 1);
    EXPECT_FALSE(Physics::Raycast({0.5f, -5, -0.5f}, {0, 1, 0}, hit));
    // Scaled with its object.
    g->transform().SetLocalScale({3, 1, 3});
    // The quad now reaches 3 along x and z. At its first size, 2.5 would be outside.
    EXPECT_TRUE(Physics::Raycast({2.5f, 5, 2.5f}, {0, -1, 0}, hit));
}

TEST_F(PhysicsTest, RaycastAllListsEachColliderOnceNearestFirst) {
    // Made out of order, so a list in creation order would begin with C.
    Box("C", {0, 0, 9});
    Box("A", {0, 0, 3});
    Box("B", {0, 0, 6});
    std::array<RaycastHit, 2> two;
    // With three boxes on the ray and room for two, the nearest two are kept and C is dropped,
    // although it was made first.
    ASSERT_EQ(Physics::RaycastAll(kOrigin, kAhead, two), 2);
    EXPECT_EQ(two[0].collider()->gameObject().name(), "A");
    EXPECT_EQ(two[1].collider()->gameObject().name(), "B");
    std::array<RaycastHit, 8> all;
    ASSERT_EQ(Physics::RaycastAll(kOrigin, kAhead, all), 3);
    EXPECT_EQ(all[2].collider()->gameObject().name(), "C");
    EXPECT_NEAR(all[2].distance, 8.5f, 1e-3f);
}

TEST_F(PhysicsTest, BadQueryInputIsRefusedWithAnError) {
    Box("Wall", {0, 0, 5});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({nan, 0, 0}, kAhead, hit));
    EXPECT_TRUE(log.Contains("Physics.Raycast"));
    // The direction has no length, so this is a miss and not an error; the count below depends on
    // that.
    EXPECT_FALSE(Physics::Raycast(kOrigin, Vec3(0), hit));  // no direction: nothing, quietly
    EXPECT_FALSE(Physics::SphereCast(kOrigin, -1, kAhead, hit));
    std::array<Collider*, 4> buf{};
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 5}, nan, buf), 0);
    // One each for the NaN origin, the negative radius and the NaN radius.
    EXPECT_EQ(log.Count(LogLevel::Error), 3);
    // An unlimited ray still hits.
    EXPECT_TRUE(Physics::Raycast(kOrigin, kAhead, hit, std::numeric_limits<float>::max()));
    EXPECT_TRUE(Physics::Raycast(kOrigin, kAhead, hit, Physics::kInfinity));
}

TEST_F(PhysicsTest, QueriesReportEachColliderOfACompoundBody) {
    // A zombie: one kinematic body with three hit colliders on child bones.
    auto* root = Make("Zombie");
    root->transform().SetPosition({0, 0, 10});
    Rigidbody* rb = root->AddComponent<Rigidbody>();
    rb->SetKinematic(true);
    // Positions are in world space. The legs span y = 0 to 1, the chest 1.05 to 1.75 and the head
    // 1.8 to 2.2, so a height picks out one part.
    auto* legs = Box("Legs", {0, 0.5f, 10}, Vec3(0.5f, 1, 0.5f), kShootable, false, root);
    auto* chest = Box("Chest", {0, 1.4f, 10}, Vec3(0.6f, 0.7f, 0.4f), kShootable, false, root);
    auto* head = Sphere("Head", {0, 2.0f, 10}, 0.2f, kShootable, root);
    EXPECT_EQ(rb->colliders().size(), 3u);

    std::array<Collider*, 8> found{};
    ASSERT_EQ(Physics::OverlapSphere({0, 1, 10}, 3, found), 3);
    // The order of creation, also within one body.
    EXPECT_EQ(found[0], legs);
    EXPECT_EQ(found[1], chest);
    EXPECT_EQ(found[2], head);
    // The sphere's lowest point is 2.15, just below the top of the head at 2.2 and clear of the
    // chest.
    ASSERT_EQ(Physics::OverlapSphere({0, 2.5f, 10}, 0.35f, found), 1);
    EXPECT_EQ(found[0], head);

    RaycastHit hit;
    // Spans y = 1.9 to 2.1 and so passes above the chest.
    ASSERT_TRUE(Physics::SphereCast({0, 2.0f, 0}, 0.1f, {0, 0, 1}, hit, 20));
    EXPECT_EQ(hit.collider(), head);
    EXPECT_EQ(hit.transform(), &root->transform());
    ASSERT_TRUE(Physics::Raycast({0, 1.4f, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider(), chest);
    EXPECT_NEAR(hit.distance, 9.8f, 1e-3f);

    // Without its body the colliders stand alone: the hit's transform becomes the collider's own.
    Engine::DestroyImmediate(rb);
    // Only the component is gone. The chest must still be found at the same place, now as a
    // collider of its own.
    ASSERT_TRUE(Physics::Raycast({0, 1.4f, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider(), chest);
    EXPECT_EQ(hit.rigidbody(), nullptr);
    EXPECT_EQ(hit.transform(), &chest->transform());
}

TEST_F(PhysicsTest, ColliderAddedToAMovedBodyLandsWhereItsTransformIs) {
    auto* root = Make("Crate");
    root->AddComponent<Rigidbody>()->SetKinematic(true);
    root->transform().SetPosition({0, 0, 20});  // moved, not yet seen by the world
    // Its world z of 10 under a root at 20 makes a local z of -10. Placed against the body's old
    // pose at the origin, the box would land at -10, behind the ray.
    Box("Lid", {0, 0, 10}, Vec3(1), 0, false, root);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
}

TEST_F(PhysicsTest, RaysMeetCapsulesOnTheirSidesAndCaps) {
    // Radius 0.5, height 3 (core from -1 to 1 along its axis), at the origin.
    auto* g = Make("Capsule");
    auto* cap = g->AddComponent<CapsuleCollider>();
    cap->SetHeight(3);
    struct Case {
        int direction;
        Vec3 scale, origin, dir;
        // Follows from the capsule reaching 1.5 along its axis and 0.5 across it, less than the
        // ray's start of 5.
        float distance;  // < 0: miss
        Vec3 normal;
    };
    // The ray at height 1.3 meets the cap 0.3 above the end of the core, so it enters at sqrt(0.25
    // - 0.09) = 0.4 from the axis, after 4.6. The normal is (-0.4, 0.3) / 0.5 = (-0.8, 0.6).
    // Scaling x by 2 gives a radius of 1, and scaling y by 2 puts the top at 3.
    const Case cases[] = {
        {CapsuleCollider::Y, Vec3(1), {-5, 0, 0}, {1, 0, 0}, 4.5f, {-1, 0, 0}},     // side
        {CapsuleCollider::Y, Vec3(1), {0, 5, 0}, {0, -1, 0}, 3.5f, {0, 1, 0}},      // top cap
        {CapsuleCollider::Y, Vec3(1), {-5, 1.3f, 0}, {1, 0, 0}, 5 - std::sqrt(0.25f - 0.09f), {-0.8f, 0.6f, 0}},  // on the cap's curve
        {CapsuleCollider::Y, Vec3(1), {-5, 1.6f, 0}, {1, 0, 0}, -1, {}},            // above it
        {CapsuleCollider::Y, Vec3(1), {0, 0.5f, 0}, {1, 0, 0}, -1, {}},             // from inside
        {CapsuleCollider::X, Vec3(1), {5, 0, 0}, {-1, 0, 0}, 3.5f, {1, 0, 0}},      // lying along X
        {CapsuleCollider::Z, Vec3(1), {0, -5, 0.9f}, {0, 1, 0}, 4.5f, {0, -1, 0}},
        {CapsuleCollider::Y, {2, 1, 1}, {-5, 0, 0}, {1, 0, 0}, 4.0f, {-1, 0, 0}},   // radius scaled by the wider axis
        {CapsuleCollider::Y, {1, 2, 1}, {0, 5, 0}, {0, -1, 0}, 2.0f, {0, 1, 0}},    // height scaled
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        // One capsule serves all cases, so direction and scale are both set each time and nothing
        // carries over.
        cap->SetDirection(c.direction);
        g->transform().SetLocalScale(c.scale);
        RaycastHit hit;
        const bool found = Physics::Raycast(c.origin, c.dir, hit, 20);
        if (c.distance < 0) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-4f);
        EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-4f);
        EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-4f);
        // The hit point is on the surface, so this also requires the surface to count as inside.
        EXPECT_TRUE(cap->ContainsPoint(hit.point));
    }
}
