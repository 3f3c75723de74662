#pragma once
// Weapons and ammunition displays. Every field of a new record is zero,
// false or none.

struct AmmoLeftData {
    int value = 0;  // the weapon's reserve ammunition
};

struct BulletLeftData {
    int value = 0;  // the bullets left in the clip
};

struct StartReloadingData {};
struct EndReloadingData {};

struct ReloadingProgressData {
    float progress = 0;  // time since the reload began / its duration
};

struct ReloadWeaponCommandData {};

// An ammunition display became active. It carries nothing: every send is
// the default (empty) record, and its handler does not read it.
struct WeaponUiEnableData {};

struct WeaponPickupData {
    // The weapon kind throughout the weapons code.
    enum class PICKUP_TYPE : int { NOTHING = 0, RIFLE = 1, PISTOL = 2, HMG = 3, SHOTGUN = 4 };

    PICKUP_TYPE type = PICKUP_TYPE::NOTHING;
};

struct PlayerFireOneShotData {
    float bulletImpactForce = 0;
};

#include "framework/EnumUtil.h"
SHAMBLE_ENUM_VALUES(WeaponPickupData::PICKUP_TYPE, WeaponPickupData::PICKUP_TYPE::NOTHING,
                    WeaponPickupData::PICKUP_TYPE::RIFLE, WeaponPickupData::PICKUP_TYPE::PISTOL,
                    WeaponPickupData::PICKUP_TYPE::HMG, WeaponPickupData::PICKUP_TYPE::SHOTGUN);
