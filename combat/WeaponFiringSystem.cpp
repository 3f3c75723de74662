/*
 * Gives the shared firing state its single definition: every flag starts false and both callback
 * lists are default-constructed.
 */
#include "combat/WeaponFiringSystem.h"

bool WeaponFiringSystem::firing = false;
bool WeaponFiringSystem::isReadyToFire = false;
bool WeaponFiringSystem::hideTargeting = false;
bool WeaponFiringSystem::useCameraShakeWhenReloading = false;
WeaponFiringSystem::OnCancelReloadHandler WeaponFiringSystem::OnCancelReload;
WeaponFiringSystem::OnReloadHandler WeaponFiringSystem::OnReload;
