#pragma once
// Turns each change of the player's health into the hurt feedback and, at
// zero, the loss of the level (announced once per death).
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "framework/messages/CombatMessages.h"

class Health;

class PlayerHurtHandler : public engine::Component {
protected:
    void OnAttach() override;
    void OnCreate() override;
    void Update() override;
    void OnDeactivate() override { isDeadHandled = false; }

private:
    engine::Ref<Health> health_;
    bool isDeadHandled = false;
    static inline PlayerIsHurtData playerIsHurtData_{};
};
