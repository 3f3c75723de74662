#pragma once
// Static holder of the requests to change the weapon in hand. A request
// stays set until the weapon switcher serves and clears it.
#include "framework/messages/WeaponMessages.h"

class WeaponSwitchSystem {
public:
    WeaponSwitchSystem() = delete;

    // The next weapon (touchpad, inventory rule set only).
    static bool switchNextWeaponTriggered;
    // The weapon of type switchToSpecificWeaponType (the drop to the pistol).
    static bool switchToSpecificWeaponTriggered;
    static WeaponPickupData::PICKUP_TYPE switchToSpecificWeaponType;
    static bool switching;
    static float sprintSwitchTime;
};
