#pragma once
// Marks the player rig (the hive mind aims every zombie at it) and feeds the
// trigger into the weapon each frame.
#include "framework/IMessageSystemHandler.h"
#include "framework/PlayerRig.h"
#include "framework/messages/WeaponMessages.h"

class Player : public PlayerRig, public Quorvel::IMessageSystemHandler<PlayerFireOneShotData> {
public:
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(PlayerFireOneShotData) override {}

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;
};
