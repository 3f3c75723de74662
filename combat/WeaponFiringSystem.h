#pragma once
// Static holder between the player's input and the weapons: the trigger, the
// fire-interval flag and the aim display switch. Plain fields; reading and
// writing them has no side effect. Never reset during a run.
#include "engine/core/CallbackList.h"

class WeaponFiringSystem {
public:
    WeaponFiringSystem() = delete;

    using OnCancelReloadHandler = engine::CallbackList<>;
    using OnReloadHandler = engine::CallbackList<>;

    // The trigger is held; written every frame by the player.
    static bool firing;
    // True while the fire-rate interval since the active weapon's last shot
    // still runs; kept as it is while the time scale is 0.
    static bool isReadyToFire;
    // Copied from each weapon when it becomes active.
    static bool hideTargeting;
    static bool useCameraShakeWhenReloading;

    // The active weapon subscribes its reload cancel here while it is active.
    static OnCancelReloadHandler OnCancelReload;
    static OnReloadHandler OnReload;
};
