/*
 * Sets up a camera rig's anchors and moves them with the tracked poses. OnCreate fills the unset
 * anchors and claims the shared instance if it is free; OnDestroy passes the instance on to
 * another rig. ApplyPoses writes local transforms, so moving the rig carries the head and hands
 * along.
 */
#include "engine/xr/XRCameraRig.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"

namespace engine {

namespace {
Ref<XRCameraRig> gInstance;

// Reuses a child of that name, so a rig that already has its anchors gets no duplicates; a new one
// is made in the parent's scene.
Transform* FindOrMake(Transform& parent, const char* name) {
    if (Transform* t = parent.Find(name)) return t;
    GameObject* g = GameObject::Create(name, parent.gameObject().scene());
    g->transform().SetParent(&parent, false);
    return &g->transform();
}
}  // namespace

XRCameraRig* XRCameraRig::instance() { return gInstance.Get(); }

void XRCameraRig::OnCreate() {
    if (!gInstance) gInstance = this;
    // The tracking space comes first, since the other anchors are looked up beneath it.
    if (!trackingSpace) trackingSpace = FindOrMake(transform(), "TrackingSpace");
    Transform& space = *trackingSpace;
    if (!centerEyeAnchor) centerEyeAnchor = FindOrMake(space, "CenterEyeAnchor");
    if (!leftHandAnchor) leftHandAnchor = FindOrMake(space, "LeftHandAnchor");
    if (!rightHandAnchor) rightHandAnchor = FindOrMake(space, "RightHandAnchor");
    GameObject& eye = centerEyeAnchor->gameObject();
    eye.SetTag("MainCamera");
    // A camera already on the eye is kept with its settings.
    if (!eye.GetComponent<Camera>()) eye.AddComponent<Camera>();
}

void XRCameraRig::OnDestroy() {
    if (gInstance.Get() != this) return;
    // Emptied before the engine check, so the instance does not keep naming this rig when the
    // engine is gone.
    gInstance.Reset();
    // A rig made while this one stood (the level's, loaded before the menu
    // that held this one unloads) takes over the tracking.
    if (!Engine::Exists()) return;
    // Takes the first other rig found, inactive ones included. This rig is skipped, because
    // handing the instance back to it would undo the reset; with no other rig the instance stays
    // empty.
    for (XRCameraRig* other : Engine::Get().FindAll<XRCameraRig>(true))
        if (other != this) {
            gInstance = other;
            return;
        }
}

// A switched-off rig keeps its last pose. Each anchor is tested separately, so a missing one does
// not stop the others. Hands take rotation only and keep their local positions, and both are
// updated whichever controller is active.
void XRCameraRig::ApplyPoses(const InputState& state) {
    if (!isActiveAndEnabled()) return;
    if (Transform* eye = centerEyeAnchor.Get()) eye->SetLocalPositionAndRotation(state.headPosition, state.headRotation);
    if (Transform* l = leftHandAnchor.Get())
        l->SetLocalRotation(state.controllerRotation[static_cast<int>(XRController::LTrackedRemote)]);
    if (Transform* r = rightHandAnchor.Get())
        r->SetLocalRotation(state.controllerRotation[static_cast<int>(XRController::RTrackedRemote)]);
}

}  // namespace engine

#include "engine/data/Registration.h"

SHAMBLE_COMPONENT_AS(engine::XRCameraRig, "XRCameraRig") {
    SHAMBLE_FIELD(trackingSpace);
    SHAMBLE_FIELD(centerEyeAnchor);
    SHAMBLE_FIELD(leftHandAnchor);
    SHAMBLE_FIELD(rightHandAnchor);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineXrXRCameraRigTypes(engine::TypeRegistry& types) {
    types.Register<engine::XRCameraRig>();
}
// registered types (convert_registration.py): end
