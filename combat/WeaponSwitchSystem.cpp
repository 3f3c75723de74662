/*
 * Gives the shared switch requests their idle start values, so no switch is pending until some
 * code sets a flag.
 */
#include "combat/WeaponSwitchSystem.h"

bool WeaponSwitchSystem::switchNextWeaponTriggered = false;
bool WeaponSwitchSystem::switchToSpecificWeaponTriggered = false;
WeaponPickupData::PICKUP_TYPE WeaponSwitchSystem::switchToSpecificWeaponType = WeaponPickupData::PICKUP_TYPE::NOTHING;
bool WeaponSwitchSystem::switching = false;
float WeaponSwitchSystem::sprintSwitchTime = 0;
