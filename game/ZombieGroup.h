#pragma once
// A zombie group: an object whose children are its spawn points. This half
// keeps the count of zombies still to be killed before the group is cleared.
#include "engine/core/Component.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/SpawnMessages.h"

class ZombieGroup : public engine::Component, public Quorvel::IMessageSystemHandler<ZombieDeadData> {
public:
    // Still to be killed, spawns not yet made included; may go below 0.
    int counter = 0;

    engine::GameObject* GetGameObject() override { return &gameObject(); }
    // Called directly by a dying zombie on the group found above it.
    void Handle(ZombieDeadData data) override;

    static void Preload();
};
