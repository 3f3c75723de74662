/*
 * Pins the values that the static trigger and switch holders start with, and shows that a
 * reload-cancel handler runs only between its Add and its Remove.
 */
#include "combat/WeaponFiringSystem.h"
#include "combat/WeaponSwitchSystem.h"
#include <gtest/gtest.h>

namespace {

// Reads the statics without resetting them first, so it holds only while nothing run earlier in
// the same process has left one changed.
TEST(WeaponHoldersTest, StartWithNoRequestAndNoTrigger) {
    EXPECT_FALSE(WeaponFiringSystem::firing);
    EXPECT_FALSE(WeaponFiringSystem::isReadyToFire);
    EXPECT_FALSE(WeaponFiringSystem::hideTargeting);
    EXPECT_FALSE(WeaponFiringSystem::useCameraShakeWhenReloading);
    EXPECT_TRUE(WeaponFiringSystem::OnCancelReload.empty());
    EXPECT_FALSE(WeaponSwitchSystem::switchNextWeaponTriggered);
    EXPECT_FALSE(WeaponSwitchSystem::switchToSpecificWeaponTriggered);
    EXPECT_EQ(WeaponSwitchSystem::switchToSpecificWeaponType, WeaponPickupData::PICKUP_TYPE::NOTHING);
    EXPECT_FALSE(WeaponSwitchSystem::switching);
    EXPECT_EQ(WeaponSwitchSystem::sprintSwitchTime, 0);
}

TEST(WeaponHoldersTest, AWeaponsReloadCancelIsHeardOnlyWhileSubscribed) {
    // Two weapons in turn: each subscribes when it becomes active and
    // unsubscribes when it becomes inactive.
    int pistolCancels = 0, rifleCancels = 0;
    // Add returns the id that Remove needs. The handler captures a local counter by reference, so
    // it has to be removed before the test returns.
    const int pistol = WeaponFiringSystem::OnCancelReload.Add([&] { ++pistolCancels; });
    WeaponFiringSystem::OnCancelReload.Invoke();
    WeaponFiringSystem::OnCancelReload.Remove(pistol);
    const int rifle = WeaponFiringSystem::OnCancelReload.Add([&] { ++rifleCancels; });
    WeaponFiringSystem::OnCancelReload.Invoke();
    WeaponFiringSystem::OnCancelReload.Remove(rifle);
    // Both handlers are gone by now, so this call must leave both counts at 1.
    WeaponFiringSystem::OnCancelReload.Invoke();
    EXPECT_EQ(pistolCancels, 1);
    EXPECT_EQ(rifleCancels, 1);
    EXPECT_TRUE(WeaponFiringSystem::OnCancelReload.empty());
}

}  // namespace
