#pragma once
// What the runner, fatty and spitter controllers share beyond the common
// zombie controller: they pace themselves through the agent's speed (a fixed
// moveSpeed while moving, 0 while striking, hurt or waking up) with one
// "IsMoving" bool instead of move styles and stances. Each kind adds its
// bool reset, its skin table and its few differences.
#include "enemies/ZombieController.h"

class ZombieKindController : public ZombieController {
    SHAMBLE_REFLECTABLE(ZombieKindController);

public:
    float hurtTimer = 0;
    float hurtDuration = 0;
    float moveSpeed = 1;

    // Capabilities.
    void Attack() override {}  // the attack frame in Update starts the strike
    void Move() override;
    void Idle() override;
    void Hurt() override;
    void SetUseSpawnActivateAnimation(bool b) override;

    bool IsMoving() const;
    bool IsHurting() const;
    void SetAgentMoveSpeed();

protected:
    // The kind's differences.
    virtual void ResetBools() = 0;
    // Kind-specific per-frame work after the hurt wait, skipped while waking up.
    virtual void UpdateAwake(float) {}

    void Update() override;
    void SetAgentSpeed(float v);
};
