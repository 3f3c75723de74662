/*
 * Checks the headset settings, the camera rig, the runtime manager and the gaze pointer, both when
 * built in code and when filled from scene JSON. Head and controller poses travel from a desktop
 * backend through Tick into the rig's anchor transforms. The rig, the manager and the gaze pointer
 * can each be reached globally while they live, so several tests turn on who is registered at a
 * given moment. Objects are often kept inactive while their fields are set, because activation is
 * when a component registers and sets itself up.
 */
#include "EngineFixture.h"

#include "engine/core/Math.h"
#include "engine/render/Camera.h"
#include "engine/render/Shader.h"
#include "engine/xr/DesktopInputBackend.h"
#include "engine/xr/GazePointer.h"
#include "engine/xr/Headset.h"
#include "engine/xr/InputSystem.h"
#include "engine/xr/XRCameraRig.h"
#include "engine/xr/XRManager.h"

using namespace engine;

namespace {

using HeadsetTest = shamble_test::EngineTest;

TEST_F(HeadsetTest, LevelsAreKeptClampedOrRefused) {
    Headset& h = Headset::Get();
    h.SetFoveationLevel(FoveationLevel::High);
    h.SetCpuLevel(2);
    // 7 is above the top level, so it is clamped to 3 with a warning rather than refused.
    h.SetGpuLevel(7);
    EXPECT_EQ(h.foveationLevel(), FoveationLevel::High);
    EXPECT_EQ(h.cpuLevel(), 2);
    EXPECT_EQ(h.gpuLevel(), 3);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "GPU level 7"));
    // 9 names no foveation level, so the call is refused and High stays. This and the zero eye
    // texture scale below are the two errors counted at the end; the GPU clamp only warns.
    h.SetFoveationLevel(static_cast<FoveationLevel>(9));
    EXPECT_EQ(h.foveationLevel(), FoveationLevel::High);
    EXPECT_FLOAT_EQ(h.eyeTextureScale(), 1.0f);
    h.SetEyeTextureScale(0);
    h.SetEyeTextureScale(1.25f);
    EXPECT_FLOAT_EQ(h.eyeTextureScale(), 1.25f);
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_NE(Shader::Find(Headset::kScreenFadeShader), nullptr);
}

TEST_F(HeadsetTest, CameraRigHeadIsTheMainCameraAndFollowsThePoses) {
    auto* rigObj = Make("OVRCameraRig");
    auto* rig = rigObj->AddComponent<XRCameraRig>();
    // With nothing wired, the rig makes its own anchors as soon as it is added to an active
    // object. The assertion stops the test before the pointers are followed.
    ASSERT_TRUE(rig->centerEyeAnchor && rig->leftHandAnchor && rig->rightHandAnchor);
    EXPECT_EQ(XRCameraRig::instance(), rig);
    ASSERT_NE(Camera::main(), nullptr);
    EXPECT_EQ(&Camera::main()->transform(), rig->centerEyeAnchor.Get());
    EXPECT_EQ(rig->leftHandAnchor->parent(), rig->trackingSpace.Get());

    auto* desk = InputSystem::Get().AddBackend(std::make_unique<DesktopInputBackend>());
    desk->PushHeadPose({0, 1.6f, 0}, math::Euler(0, 45, 0));
    desk->PushControllerRotation(XRController::RTrackedRemote, math::Euler(-20, 0, 0));
    // The pushed poses reach the anchors only during the frame, so the transforms are read after
    // the tick.
    Tick();
    EXPECT_NEAR(rig->centerEyeAnchor->position().y, 1.6f, 1e-5);
    EXPECT_LT(math::Angle(rig->centerEyeAnchor->localRotation(), math::Euler(0, 45, 0)), 1e-3f);
    EXPECT_LT(math::Angle(rig->rightHandAnchor->localRotation(), math::Euler(-20, 0, 0)), 1e-3f);

    // A rig with its anchors wired in the editor keeps them.
    auto* other = Make("Rig2");
    auto* eye = Make("MyEye", other);
    // The object is inactive while the rig is added, which leaves time to wire the eye anchor. On
    // an active object the rig would already have made its own.
    other->SetActive(false);
    auto* rig2 = other->AddComponent<XRCameraRig>();
    rig2->centerEyeAnchor = &eye->transform();
    other->SetActive(true);
    EXPECT_EQ(rig2->centerEyeAnchor.Get(), &eye->transform());
    EXPECT_EQ(XRCameraRig::instance(), rig);  // the first stays the one

    // When the first goes (the menu's rig, unloaded after the level's came),
    // the one left takes the tracking over: its hand follows the controller.
    Engine::Destroy(rigObj);
    // Destruction and the handover to the remaining rig are complete only after the frame has run.
    Tick();
    EXPECT_EQ(XRCameraRig::instance(), rig2);
    desk->PushControllerRotation(XRController::RTrackedRemote, math::Euler(0, 30, 0));
    Tick();
    EXPECT_LT(math::Angle(rig2->rightHandAnchor->localRotation(), math::Euler(0, 30, 0)), 1e-3f);
}

TEST_F(HeadsetTest, ManagerAndGazePointerRegisterWhileTheyLive) {
    EXPECT_FALSE(XRManager::Exists());
    auto* holder = Make("Manager");
    auto* child = Make("OVRManager", holder);
    child->SetActive(false);
    child->AddComponent<XRManager>();
    EXPECT_FALSE(XRManager::Exists());  // kept inactive in the scene: not there yet
    child->SetActive(true);
    EXPECT_TRUE(XRManager::Exists());
    auto* second = Make("Second");
    second->AddComponent<XRManager>();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "second VR runtime manager"));
    // Destroying the parent takes the child manager with it. The second manager is not destroyed,
    // yet none is registered afterwards, so unlike the rigs it does not take over.
    Engine::Destroy(holder);
    Tick();
    EXPECT_FALSE(XRManager::Exists());

    auto* gp = Make("GazePointer")->AddComponent<GazePointer>();
    auto* head = Make("Head");
    head->transform().SetPosition({0, 2, 0});
    head->transform().SetRotation(math::Euler(0, 90, 0));
    EXPECT_EQ(GazePointer::instance(), gp);
    gp->rayTransform = &head->transform();
    // The ray starts at rayTransform's position and follows its forward axis. A yaw of 90 degrees
    // turns +z into +x, hence a direction x of 1.
    const Ray r = gp->ray();
    EXPECT_NEAR(r.origin.y, 2, 1e-5);
    EXPECT_NEAR(r.direction.x, 1, 1e-4);
}

}  // namespace

#include "engine/data/Reflection.h"

namespace {

TEST_F(HeadsetTest, RigComponentsAreRegisteredForSceneFiles) {
    auto* eye = Make("Eye");
    auto* rigObj = Make("Rig");
    rigObj->SetActive(false);
    ReadContext ctx("rig.json");
    // The resolver returns the game object for id 7, while the fields hold transforms. The checks
    // below show that the reference ends up as that object's transform.
    ctx.resolve = [&](const Json& id, std::string&) -> Object* { return id == 7 ? eye : nullptr; };
    struct Case {
        const char* type;
        const char* json;
    } cases[] = {{"XRCameraRig", R"({"centerEyeAnchor": 7})"}, {"XRManager", "{}"}, {"GazePointer", R"({"rayTransform": 7})"}};
    for (auto& c : cases) {
        const TypeInfo* info = TypeRegistry::Find(c.type);
        ASSERT_NE(info, nullptr) << c.type;
        Component* comp = AddComponentByName(rigObj, c.type);
        ASSERT_NE(comp, nullptr) << c.type;
        EXPECT_TRUE(info->ReadFields(info->fromComponent(comp), Json::parse(c.json), ctx)) << c.type;
    }
    // Object references are filled in here, after the fields are read. This has to come before
    // activation so that the rig finds its eye anchor already wired.
    ctx.RunDeferred();
    EXPECT_EQ(ctx.errors(), 0);
    rigObj->SetActive(true);
    EXPECT_EQ(rigObj->GetComponent<XRCameraRig>()->centerEyeAnchor.Get(), &eye->transform());
    EXPECT_EQ(rigObj->GetComponent<GazePointer>()->rayTransform.Get(), &eye->transform());
    EXPECT_TRUE(XRManager::Exists());
    // The rig adopts the wired eye as the main camera by tagging it when it wakes.
    EXPECT_EQ(eye->tag(), "MainCamera");
}

}  // namespace
