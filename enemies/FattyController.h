#pragma once
// The fatty's kind controller: paced by its agent's speed, and the only one
// of the three that feeds the animator its speed multipliers each frame.
#include "enemies/ZombieKindController.h"

class FattyController : public ZombieKindController, public ITargetDestination {
    SHAMBLE_REFLECTABLE(FattyController);

public:
    SpawnNewEnemyCommandData::ZOMBIE_TYPE ZombieKind() const override { return SpawnNewEnemyCommandData::ZOMBIE_TYPE::FATTY; }
    static const ZombieSkinSetting* zombieSkinsRes();

    void SetDestination(const engine::Vec3& target) override { SetDestinationImpl(target); }
    bool IsReachedDestination() override { return IsReachedDestinationImpl(); }

protected:
    void ResetBools() override;
    const ZombieSkinSetting* SkinTable() const override { return zombieSkinsRes(); }
    void LoadSkinTable() override;
    void UpdateAwake(float dt) override;
};
