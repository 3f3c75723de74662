/*
 * Two private statics hold the weapon rules, public const references expose them, and a scoped
 * object swaps both and later restores them.
 */
#include "framework/GameplaySetting.h"

WEAPON_PICKUP_MECHANISM GameplaySetting::weaponPickupMechanism_ = WEAPON_PICKUP_MECHANISM::PICKUP_REPLACES_CURRENT;
RELOAD_MECHANISM GameplaySetting::reloadMechanism_ = RELOAD_MECHANISM::NO_RELOAD_DROP_TO_PISTOL;

// Bound to the private value itself, so an override shows through at once.
const WEAPON_PICKUP_MECHANISM& GameplaySetting::weaponPickupMechanism = GameplaySetting::weaponPickupMechanism_;
const RELOAD_MECHANISM& GameplaySetting::reloadMechanism = GameplaySetting::reloadMechanism_;

GameplaySetting::ScopedOverride::ScopedOverride(WEAPON_PICKUP_MECHANISM pickup, RELOAD_MECHANISM reload)
    : savedPickup_(weaponPickupMechanism_), savedReload_(reloadMechanism_) {
    weaponPickupMechanism_ = pickup;
    reloadMechanism_ = reload;
}

GameplaySetting::ScopedOverride::~ScopedOverride() {
    // Nested overrides must end in reverse order, since each restores what it found.
    weaponPickupMechanism_ = savedPickup_;
    reloadMechanism_ = savedReload_;
}
