/*
 * Builds a scene from inline JSON and checks it three ways: the fields read back from the
 * components, the answers of rays through the finished colliders, and the text of the scene when
 * saved again. The rays show that sizes, offsets and layers reached the physics world, not just
 * the components.
 */
#include "PhysicsFixture.h"
#include "engine/data/Reflection.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"

using namespace engine;
using shamble_test::PhysicsTest;

TEST_F(PhysicsTest, PhysicsComponentsComeFromSceneFiles) {
    auto doc = Assets::ParseJson(R"({"objects": [
        {"name": "Floor", "layer": 10, "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "BoxCollider", "fields": {"size": [20, 1, 20], "walkable": true}}]},
        {"name": "Crate", "layer": 8, "transform": {"position": [0, 0.5, 5]},
         "components": [{"type": "BoxCollider", "fields": {"center": [0, 0.5, 0], "isTrigger": false}},
                        {"type": "Rigidbody", "fields": {"mass": 4, "useGravity": false, "isKinematic": true,
                                                         "collisionDetectionMode": "Continuous"}}]},
        {"name": "Ramp", "components": [{"type": "MeshCollider", "fields": {
            "vertices": [[0, 0, 0], [0, 0, 1], [1, 0, 1]], "triangles": [0, 1, 2]}}]},
        {"name": "Pole", "transform": {"position": [5, 0, 0]},
         "components": [{"type": "CapsuleCollider", "fields": {"radius": 0.25, "height": 3, "direction": 1}}]},
        {"name": "Bad", "components": [{"type": "SphereCollider", "fields": {"radius": 0.5}},
                                        {"type": "Rigidbody", "fields": {"mass": -1}}]}
    ]})", "inline");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(SceneFile::Build(*doc, "inline", engine().activeScene()));
    // A bad value does not fail the build: it is reported by object name and replaced, so the body
    // exists with mass 1.
    EXPECT_TRUE(log.Contains("Rigidbody on 'Bad': the mass must be a finite number above 0 (got -1); using 1"));

    auto* crate = engine().Find("Crate")->GetComponent<Rigidbody>();
    ASSERT_NE(crate, nullptr);
    EXPECT_FLOAT_EQ(crate->mass(), 4);
    EXPECT_TRUE(crate->isKinematic());
    EXPECT_EQ(crate->collisionDetectionMode(), CollisionDetectionMode::Continuous);
    EXPECT_FLOAT_EQ(engine().Find("Bad")->GetComponent<Rigidbody>()->mass(), 1);

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0.9f, 0}, {0, 0, 1}, hit, 100, Layers::GetMask({"Shootable"})));
    EXPECT_EQ(hit.transform()->gameObject().name(), "Crate");
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);  // the centre offset lifts the box to 0.5..1.5
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit, 100, Layers::GetMask({"SceneStatic"})));
    // The floor is centred at y = -0.5 and is 1 thick, so its top is at 0.
    EXPECT_NEAR(hit.distance, 5, 1e-3f);
    // The pole reaches 1.5 above its centre, so a ray at 1.4 meets it and one at 1.6 passes over.
    ASSERT_TRUE(Physics::Raycast({5, 1.4f, -3}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider()->gameObject().name(), "Pole");
    EXPECT_FALSE(Physics::Raycast({5, 1.6f, -3}, {0, 0, 1}, hit, 6));
    // Inside the triangle because x is less than z, and about 0.54 from the vertical axis of Bad's
    // sphere, whose radius is 0.5.
    ASSERT_TRUE(Physics::Raycast({0.2f, 1, 0.5f}, {0, -1, 0}, hit, 1.5f));
    EXPECT_EQ(hit.collider()->gameObject().name(), "Ramp");

    // Written back, the fields survive.
    const Json saved = SceneFile::Save(*engine().activeScene());
    const std::string text = saved.dump();
    // The searched text has no space after the colon, so it relies on the compact form of dump.
    EXPECT_NE(text.find("\"collisionDetectionMode\":\"Continuous\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"walkable\":true"), std::string::npos);
}
