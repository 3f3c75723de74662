/*
 * These tests pin the two rule settings the game is built with, and check that a scoped override
 * puts back whatever was in force before it. The settings are statics read directly, so an
 * override that failed to restore would leak into later tests of the process.
 */
#include "framework/GameplaySetting.h"
#include <gtest/gtest.h>

namespace {

TEST(GameplaySettingTest, TheGamePlaysByPickupReplacesAndNoReload) {
    EXPECT_EQ(GameplaySetting::weaponPickupMechanism, WEAPON_PICKUP_MECHANISM::PICKUP_REPLACES_CURRENT);
    EXPECT_EQ(GameplaySetting::reloadMechanism, RELOAD_MECHANISM::NO_RELOAD_DROP_TO_PISTOL);
    // Zero is the other choice in both enums, so a setting left zero-initialised would fail the
    // two checks above.
    EXPECT_EQ(static_cast<int>(WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY), 0);
    EXPECT_EQ(static_cast<int>(RELOAD_MECHANISM::RELOAD_USUAL), 0);
}

TEST(GameplaySettingTest, ScopedOverridesNestAndRestoreTheBuiltValues) {
    {
        GameplaySetting::ScopedOverride inventory(WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY,
                                                  RELOAD_MECHANISM::RELOAD_USUAL);
        EXPECT_EQ(GameplaySetting::weaponPickupMechanism, WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY);
        EXPECT_EQ(GameplaySetting::reloadMechanism, RELOAD_MECHANISM::RELOAD_USUAL);
        {
            GameplaySetting::ScopedOverride reserveShown(WEAPON_PICKUP_MECHANISM::PICKUP_REPLACES_CURRENT,
                                                         RELOAD_MECHANISM::RELOAD_USUAL);
            // Only the pickup rule differs between the scopes, so it alone shows which one is in
            // force.
            EXPECT_EQ(GameplaySetting::weaponPickupMechanism, WEAPON_PICKUP_MECHANISM::PICKUP_REPLACES_CURRENT);
        }
        EXPECT_EQ(GameplaySetting::weaponPickupMechanism, WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY);
    }
    EXPECT_EQ(GameplaySetting::weaponPickupMechanism, WEAPON_PICKUP_MECHANISM::PICKUP_REPLACES_CURRENT);
    EXPECT_EQ(GameplaySetting::reloadMechanism, RELOAD_MECHANISM::NO_RELOAD_DROP_TO_PISTOL);
}

}  // namespace
