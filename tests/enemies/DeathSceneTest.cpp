// A zombie model with every death-effect component, read from a scene file:
// the fields land, the references resolve, and the pieces work together.
#include "EngineFixture.h"
#include "engine/data/Reflection.h"
#include "enemies/Dissolve.h"
#include "enemies/DissolveController.h"
#include "enemies/EnemyInterfaces.h"
#include "enemies/RagdollController.h"
#include "enemies/ShadowPositionToGround.h"
#include "enemies/SyncBoneTransform.h"
#include "enemies/SyncBoneTransformSystem.h"
#include "engine/core/Engine.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"
#include "engine/render/MaterialLibrary.h"
#include "engine/render/Renderer.h"

using namespace engine;

namespace {

// Registers the two materials under the paths that the scene text uses. They have to be in the
// library before SceneFile::Build resolves those paths.
class DeathSceneTest : public shamble_test::EngineTest {
protected:
    DeathSceneTest() {
        // The library takes ownership; the pointer kept here serves to tell by identity whether
        // the mesh wears its original material.
        body = MaterialLibrary::Add("test/Body", std::make_unique<Material>("Standard", "Body"));
        MaterialLibrary::Add("test/Dissolve", std::make_unique<Material>("Shamble/Dissolve", "Dissolve"));
    }
    Material* body = nullptr;
};

// Numbers in reference fields are ids of objects or components elsewhere in the text, some of them
// further down: connectedBody 32 is the Rigidbody on Ragdoll. SyncBoneTransform instead names a
// human bone, which the Animator's humanBones table maps to a path, so Head becomes
// Simple/Hips/Head. Ragdoll holds the jointed physics bodies, while Simple is the plain skeleton
// that the colliders follow.
constexpr const char* kScene = R"({"objects": [
  {"name": "SyncBones", "components": [{"type": "SyncBoneTransformSystem"}]},
  {"id": 1, "name": "Zombie", "transform": {"position": [2, 0, 5]}, "components": [
     {"type": "Animator", "fields": {"humanBones": [{"bone": "Hips", "path": "Simple/Hips"},
                                                     {"bone": "Head", "path": "Simple/Hips/Head"}]}},
     {"type": "RagdollController", "fields": {"ragdollRootBone": 3, "simpleRootBone": 4, "joints": [31]}},
     {"type": "Dissolve", "fields": {"m_Time": 2, "atomic": false,
                                     "dissolveCurve": {"keys": [{"time": 0, "value": 0}, {"time": 1, "value": 1}]}}},
     {"type": "DissolveController", "fields": {"rendererMats": [
        {"renderer": 21, "originalMats": [{"path": "test/Body"}], "dissolveMats": [{"path": "test/Dissolve"}]}]}}],
   "children": [
     {"name": "Mesh", "components": [{"type": "SkinnedMeshRenderer", "id": 21, "fields": {"materials": [{"path": "test/Body"}]}}]},
     {"id": 3, "name": "Ragdoll", "transform": {"position": [0, 1, 0]},
      "components": [{"type": "SphereCollider"}, {"type": "Rigidbody", "id": 32}],
      "children": [{"name": "Spine", "transform": {"position": [0, 0.4, 0]},
                    "components": [{"type": "SphereCollider"}, {"type": "Rigidbody"},
                                   {"type": "CharacterJoint", "id": 31, "fields": {"connectedBody": 32}}]}]},
     {"id": 4, "name": "Simple", "children": [
        {"name": "Hips", "transform": {"position": [0, 1, 0]},
         "components": [{"type": "Rigidbody", "fields": {"isKinematic": true}}],
         "children": [{"name": "Head", "transform": {"position": [0, 0.6, 0]}}]}]},
     {"name": "HipsCollider", "components": [{"type": "SphereCollider"}, {"type": "SyncBoneTransform", "id": 41, "fields": {"src": "Hips"}}]},
     {"name": "HeadCollider", "components": [{"type": "SphereCollider"}, {"type": "SyncBoneTransform", "fields": {"src": "Head"}}]},
     {"name": "BodyArea", "components": [{"type": "SimpleRootBoneTransform", "fields": {"bodyArea": 41}}]},
     {"name": "Shadow", "components": [{"type": "MeshRenderer", "id": 51},
        {"type": "ShadowPositionToGround", "fields": {"takeXZPositionFromTarget": 1, "shadowRenderer": 51,
                                                      "yOffset": 0.02, "fixedRotation": [90, 0, 0]}}]}
   ]}
]})";

// Runs one zombie through its life: build and resolve, follow the bones, die, dissolve, then be
// switched off and reused. The stages share one scene, so their order matters.
TEST_F(DeathSceneTest, ZombieModelFromAFileDiesDissolvesAndComesBack) {
    auto doc = Assets::ParseJson(kScene, "zombie.json");
    ASSERT_TRUE(doc);
    BuildResult result;
    ASSERT_TRUE(SceneFile::Build(*doc, "zombie.json", engine().activeScene(), &result));
    EXPECT_EQ(result.errors, 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);

    GameObject* zombie = engine().Find("Zombie");
    ASSERT_NE(zombie, nullptr);
    auto* ragdoll = zombie->GetComponent<RagdollController>();
    auto* dissolve = zombie->GetComponent<Dissolve>();
    auto* controller = zombie->GetComponent<DissolveController>();
    auto* sys = engine().FindFirst<SyncBoneTransformSystem>();
    auto* shadow = zombie->GetComponentInChildren<ShadowPositionToGround>();
    ASSERT_TRUE(ragdoll && dissolve && controller && sys && shadow);
    // The scene text gives the shadow no target, so it is set here before the first tick.
    shadow->SetTargetGroundPosToTrack(&zombie->transform());

    // Switched off and counted nowhere; both bodies and the joint pose found.
    const int base = RagdollController::activeCounter;
    // The two bodies are those on Ragdoll and Spine. The kinematic one on Simple/Hips lies outside
    // the ragdoll root and is not counted.
    EXPECT_EQ(ragdoll->ragdollRbsCount(), 2);
    EXPECT_EQ(ragdoll->savedBoneTransforms().size(), 1u);
    EXPECT_FALSE(zombie->transform().Find("Ragdoll")->gameObject().activeSelf());

    // Followers registered and name the bone bodies; the body marker names the hips.
    EXPECT_EQ(sys->arr_count(), 2);
    auto* hipsBody = zombie->transform().Find("Simple/Hips")->gameObject().GetComponent<Rigidbody>();
    auto* area = zombie->GetComponentInChildren<IRootBodyArea>(true);
    ASSERT_TRUE(area && area->BodyArea());
    // Follows the whole chain: bodyArea 41 is the SyncBoneTransform on HipsCollider, its src Hips
    // maps to Simple/Hips, and the Rigidbody there must be the one returned.
    EXPECT_EQ(area->BodyArea()->BoneRigidbody(), hipsBody);
    Tick(2);
    // The zombie at (2, 0, 5) plus 1 for the hips and 0.6 for the head gives y = 1.6. The
    // collider's own transform was left at its default, so a match shows that the sync moved it.
    EXPECT_LT(glm::length(zombie->transform().Find("HeadCollider")->position() - Vec3(2, 1.6f, 5)), 1e-4f);
    // Takes x and z from the target and adds the yOffset of 0.02 to a ground height of 0.
    EXPECT_LT(glm::length(zombie->transform().Find("Shadow")->position() - Vec3(2, 0.02f, 5)), 1e-4f);

    // Death: ragdoll, dissolve, shadow countdown.
    ragdoll->EnableRagdoll(true);
    controller->StartDissolve();
    shadow->StartHideShadow();
    EXPECT_EQ(RagdollController::activeCounter, base + 1);
    auto* mesh = zombie->transform().Find("Mesh")->gameObject().GetComponent<Renderer>();
    // At 60 ticks a second, 186 ticks are 3.1 s, a little more than the longest delay plus the
    // dissolve time of 2 s. The curve has then reached its last key, so the amount must be 1.
    Tick(61 + 125);  // up to 1 s of delay, then 2 s of dissolve
    EXPECT_NE(mesh->sharedMaterial(), body);
    EXPECT_FLOAT_EQ(mesh->sharedMaterial()->GetFloat("_DissolveAmount"), 1.0f);

    // Back to the pool 3 s after death, then handed out again.
    zombie->SetActive(false);
    EXPECT_EQ(RagdollController::activeCounter, base);
    zombie->SetActive(true);
    // The material is checked after this explicit call. Code that reuses a zombie should make it
    // too and not count on reactivation alone.
    controller->Reset();
    EXPECT_EQ(mesh->sharedMaterial(), body);
    EXPECT_TRUE(zombie->transform().Find("Shadow")->gameObject().GetComponent<Renderer>()->enabled());
    // Two followers from before and two registered again on activation make 4. The count is back
    // to 2 after the ticks below, so reuse does not pile up entries.
    EXPECT_EQ(sys->arr_count(), 4);  // new entries; the old ones go at the next completed cycle
    Tick(5);
    EXPECT_EQ(sys->arr_count(), 2);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
