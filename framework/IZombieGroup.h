#pragma once
// The group a zombie belongs to, as the zombie sees it: the first one above
// it hears of its death. The groups themselves are the game's (ZombieGroup).
#include "framework/messages/SpawnMessages.h"

class IZombieGroup {
public:
    virtual void Handle(ZombieDeadData data) = 0;

protected:
    ~IZombieGroup() = default;
};
