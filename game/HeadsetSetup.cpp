/*
 * Sets up the headset, the gaze pointer, the cameras and the player's place in a scene. Most
 * components act once, in OnCreate or Start; CustomRenderQueue and DisableGraphicRaycaster keep
 * checking in Update. The two OnlyOne components keep their object across scene loads and remove
 * the copy that a later scene brings.
 */
#include "game/HeadsetSetup.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/Registration.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/ui/Image.h"
#include "engine/ui/UIRaycaster.h"
#include "engine/ui/XRInputModule.h"
#include "engine/routines/Routine.h"
#include "engine/xr/GazePointer.h"
#include "engine/xr/Headset.h"
#include "engine/xr/XRCameraRig.h"
#include "engine/xr/XRManager.h"
#include "game/Player.h"

using namespace engine;

bool OnlyOneGazePointer::haveInstance = false;

void TargetFrameRate::OnCreate() { Engine::Get().targetFrameRate = 60; }

void InitFFOV::OnCreate() {
    Headset& h = Headset::Get();
    // Foveation draws the edges of the view at lower resolution, which takes load off the GPU.
    h.SetFoveationLevel(FoveationLevel::High);
    h.SetCpuLevel(2);
    h.SetGpuLevel(2);
    Log::Info("Resolution scale: {}", h.eyeTextureScale());
    shaders.WarmUp();
    Scheduler::Ensure();
}

// Disables the components without destroying them, so they can be enabled again.
void InitFFOV::DisableCameras() {
    if (XRCameraRig* rig = XRCameraRig::instance()) rig->SetEnabled(false);
    for (Camera* c : Engine::Get().FindAll<Camera>()) c->SetEnabled(false);
}

void InstallGazePointer::Start() {
    GazePointer* g = GazePointer::instance();
    if (!g) return;
    g->rayTransform = rayTransform;
    // The UI module takes this pointer as its cursor.
    if (XRInputModule* module = Engine::Get().FindFirst<XRInputModule>()) module->cursor = g;
}

// The first copy survives and switches its pointer on. A later copy must return right after
// DestroyImmediate, because this component goes with its object. If the pointer is saved inactive,
// a rejected copy's pointer never wakes.
void OnlyOneGazePointer::OnCreate() {
    if (haveInstance) {
        Engine::DestroyImmediate(&gameObject());
        return;
    }
    if (GameObject* g = gazePointer.Get()) g->SetActive(true);
    Engine::DontDestroyOnLoad(&gameObject());
    haveInstance = true;
}

// Asks for a live XRManager instead of keeping a flag, so a manager made elsewhere also counts.
// The test has to come before optrelManager is switched on, as that object may bring the manager
// being tested for.
void OnlyOneOptrelManager::OnCreate() {
    if (XRManager::Exists()) {
        Engine::DestroyImmediate(&gameObject());
        return;
    }
    if (GameObject* g = optrelManager.Get()) g->SetActive(true);
    Engine::DontDestroyOnLoad(&gameObject());
}

// android alone decides. With no target set and android false, the object carrying this component
// is itself destroyed.
void EnableForPlatform::OnCreate() {
    if (!target) target = &gameObject();
    if (android)
        target->SetActive(true);
    else
        Engine::DestroyImmediate(target.Get());
}

void AnchorPlayer::Start() {
    Player* player = Engine::Get().FindFirst<Player>();
    if (!player) return;
    // Children go from last to first, and the loop ends only because DestroyImmediate shrinks the
    // list at once: three children are removed as 2, 1, 0.
    Transform& me = transform();
    while (me.childCount() > 0) Engine::DestroyImmediate(&me.GetChild(me.childCount() - 1)->gameObject());
    // The player lands on the anchor's origin but keeps its local rotation, which now counts from
    // the anchor: a local yaw of 10 under an anchor facing 90 gives 100.
    Quat keep = player->transform().localRotation();
    player->transform().SetParent(&me, false);
    player->transform().SetLocalPositionAndRotation(Vec3(0), keep);
}

// apply works as a one-time trigger. It is cleared before the checks, so a request without an
// image or material is dropped, not retried.
void CustomRenderQueue::Update() {
    if (!apply) return;
    apply = false;
    Log::Info("Updated material val");
    Image* image = gameObject().GetComponent<Image>();
    if (!image) return;
    Material* source = image->materialForRendering();
    if (!source) return;
    // The source material may be shared, so the depth test is changed on a copy that the image
    // then owns.
    auto copy = Material::Instantiate(*source);
    copy->SetInt("_ZTest", comparison);
    image->TakeMaterial(std::move(copy));
}

void DisableGraphicRaycaster::OnCreate() { graphicRaycaster = gameObject().GetComponent<UIRaycaster>(); }

// Checked every update, so a raycaster that something else enables is switched off again.
void DisableGraphicRaycaster::Update() {
    if (Component* r = graphicRaycaster.Get(); r && r->enabled()) r->SetEnabled(false);
}

SHAMBLE_COMPONENT(TargetFrameRate) {}
// Since apply is a scene field, a scene can ask for the change in the first update.
SHAMBLE_COMPONENT(CustomRenderQueue) {
    SHAMBLE_FIELD(comparison);
    SHAMBLE_FIELD(apply);
}
SHAMBLE_COMPONENT(DisableGraphicRaycaster) {}
SHAMBLE_COMPONENT(InitFFOV) {
    SHAMBLE_FIELD(shaders);
    SHAMBLE_METHOD(DisableCameras);
}
SHAMBLE_COMPONENT(InstallGazePointer) { SHAMBLE_FIELD(rayTransform); }
SHAMBLE_COMPONENT(OnlyOneGazePointer) { SHAMBLE_FIELD(gazePointer); }
SHAMBLE_COMPONENT(OnlyOneOptrelManager) { SHAMBLE_FIELD(optrelManager); }
SHAMBLE_COMPONENT(EnableForPlatform) {
    SHAMBLE_FIELD(editor);
    SHAMBLE_FIELD(windows);
    SHAMBLE_FIELD(android);
    SHAMBLE_FIELD(target);
}
SHAMBLE_COMPONENT(AnchorPlayer) {}
SHAMBLE_COMPONENT(EditorUsePerEyeCamera) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameHeadsetSetupTypes(engine::TypeRegistry& types) {
    types.Register<TargetFrameRate>();
    types.Register<CustomRenderQueue>();
    types.Register<DisableGraphicRaycaster>();
    types.Register<InitFFOV>();
    types.Register<InstallGazePointer>();
    types.Register<OnlyOneGazePointer>();
    types.Register<OnlyOneOptrelManager>();
    types.Register<EnableForPlatform>();
    types.Register<AnchorPlayer>();
    types.Register<EditorUsePerEyeCamera>();
}
// registered types (convert_registration.py): end
