/*
 * Update moves the gun rig only when the active controller changes, but copies rotation and
 * trigger every frame. Input leaves through shared state, InputManager's fire and
 * WeaponSwitchSystem's switch flag, rather than through calls to the weapon.
 */
#include "game/VRController.h"

#include "combat/WeaponSwitchSystem.h"
#include "engine/data/Registration.h"
#include "engine/xr/XRInput.h"
#include "framework/GameplaySetting.h"
#include "game/InputManager.h"

using namespace engine;

void VRController::Start() { myTrans = &transform(); }

void VRController::Update() {
    XRController a = XRInput::GetActiveController();
    // isAcquired forces the first pass through even if the active controller equals the initial
    // None.
    if (a != controller_ || !isAcquired) {
        isAcquired = true;
        controller_ = a;
        if (Transform* r = root.Get()) {
            if (a == XRController::LTrackedRemote && leftHandAnchor)
                r->SetParent(leftHandAnchor.Get());
            else if (a == XRController::RTrackedRemote && rightHandAnchor)
                r->SetParent(rightHandAnchor.Get());
            // Reached without a matching anchor too: the rig then keeps its parent and is centred
            // on it.
            r->SetLocalPositionAndRotation(Vec3(0), kIdentity);
        }
    }
    transform().SetRotation(XRInput::GetLocalControllerRotation(controller_));
    // True for as long as the trigger is held, while the touchpad below counts only on the frame
    // it goes down.
    InputManager::Instance()->fire = XRInput::Get(XRButton::IndexTrigger);
    if (GameplaySetting::weaponPickupMechanism == WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY &&
        XRInput::GetDown(XRButton::Touchpad))
        WeaponSwitchSystem::switchNextWeaponTriggered = true;
}

SHAMBLE_COMPONENT(VRController) {
    SHAMBLE_FIELD(root);
    SHAMBLE_FIELD(rightHandAnchor);
    SHAMBLE_FIELD(leftHandAnchor);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameVRControllerTypes(engine::TypeRegistry& types) {
    types.Register<VRController>();
}
// registered types (convert_registration.py): end
