#pragma once
// The game-wide weapon rule set. The game plays by PICKUP_REPLACES_CURRENT
// and NO_RELOAD_DROP_TO_PISTOL; the inventory-and-reload set stays
// selectable by changing the two values below.

enum class WEAPON_PICKUP_MECHANISM : int {
    WEAPON_INVENTORY = 0,         // several weapons, touchpad cycles, timed reloads
    PICKUP_REPLACES_CURRENT = 1,  // a shot pickup hands over its weapon; empty weapons drop to the pistol
};

enum class RELOAD_MECHANISM : int {
    RELOAD_USUAL = 0,              // the reserve display shows the reserve count
    NO_RELOAD_DROP_TO_PISTOL = 1,  // the reserve display stays blank
};

class GameplaySetting {
public:
    GameplaySetting() = delete;

    // Read-only for the game.
    static const WEAPON_PICKUP_MECHANISM& weaponPickupMechanism;
    static const RELOAD_MECHANISM& reloadMechanism;

    // Lets a test play by the other rule set; the values as built come back
    // when it goes out of scope. Game code never uses it.
    class ScopedOverride {
    public:
        ScopedOverride(WEAPON_PICKUP_MECHANISM pickup, RELOAD_MECHANISM reload);
        ~ScopedOverride();
        ScopedOverride(const ScopedOverride&) = delete;
        ScopedOverride& operator=(const ScopedOverride&) = delete;

    private:
        WEAPON_PICKUP_MECHANISM savedPickup_;
        RELOAD_MECHANISM savedReload_;
    };

private:
    static WEAPON_PICKUP_MECHANISM weaponPickupMechanism_;
    static RELOAD_MECHANISM reloadMechanism_;
};
