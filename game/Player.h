#pragma once
// Marks the player rig (the hive mind aims every zombie at it) and feeds the
// trigger into the weapon each frame.
#include "engine/core/Component.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/WeaponMessages.h"

class Player : public engine::Component, public Quorvel::IMessageSystemHandler<PlayerFireOneShotData> {
public:
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(PlayerFireOneShotData) override {}

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;
};
