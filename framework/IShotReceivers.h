#pragma once
// What a pellet reaches besides props and pickups: the zombie body and the
// spitter's toxic projectile. The weapon looks each up above the hit
// collider and hands it the shot; both kinds live in enemies/.
#include "framework/messages/CombatMessages.h"

class IEnemyShotReceiver {
public:
    virtual void Handle(ProjectileShotData data) = 0;

protected:
    ~IEnemyShotReceiver() = default;
};

class IToxicShotReceiver {
public:
    virtual void Handle(ProjectileShotData data) = 0;

protected:
    ~IToxicShotReceiver() = default;
};
