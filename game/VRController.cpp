#include "game/VRController.h"

#include "combat/WeaponSwitchSystem.h"
#include "engine/data/Reflection.h"
#include "engine/xr/XRInput.h"
#include "framework/GameplaySetting.h"
#include "game/InputManager.h"

using namespace engine;

void VRController::Start() { myTrans = &transform(); }

void VRController::Update() {
    XRController a = XRInput::GetActiveController();
    if (a != controller_ || !isAcquired) {
        isAcquired = true;
        controller_ = a;
        if (Transform* r = root.Get()) {
            if (a == XRController::LTrackedRemote && leftHandAnchor)
                r->SetParent(leftHandAnchor.Get());
            else if (a == XRController::RTrackedRemote && rightHandAnchor)
                r->SetParent(rightHandAnchor.Get());
            r->SetLocalPositionAndRotation(Vec3(0), kIdentity);
        }
    }
    transform().SetRotation(XRInput::GetLocalControllerRotation(controller_));
    InputManager::Instance()->fire = XRInput::Get(XRButton::IndexTrigger);
    if (GameplaySetting::weaponPickupMechanism == WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY &&
        XRInput::GetDown(XRButton::Touchpad))
        WeaponSwitchSystem::switchNextWeaponTriggered = true;
}

SHAMBLE_REFLECT_COMPONENT(VRController) {
    t.Field("root", &VRController::root);
    t.Field("rightHandAnchor", &VRController::rightHandAnchor);
    t.Field("leftHandAnchor", &VRController::leftHandAnchor);
}
