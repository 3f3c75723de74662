#pragma once
// The spitter's kind controller: paced by its agent's speed like the fatty,
// but it leaves destinations to the SpitterBrain on its root (named by its
// Enemy's useExternalBrain), and its throws come from its attack state.
#include "enemies/ZombieKindController.h"

class SpitterController : public ZombieKindController {
    SHAMBLE_REFLECTABLE(SpitterController);

public:
    SpawnNewEnemyCommandData::ZOMBIE_TYPE ZombieKind() const override { return SpawnNewEnemyCommandData::ZOMBIE_TYPE::SPITTER; }
    float attackTimer = 0;
    float attackInterval = 0;

    static const ZombieSkinSetting* zombieSkinsRes();
    void ReloadModel(const engine::TemplateRef& tmpl) override;

protected:
    void ResetBools() override;
    const ZombieSkinSetting* SkinTable() const override { return zombieSkinsRes(); }
    void LoadSkinTable() override;
    bool ForgetsDestinationOnActivate() const override { return false; }
    void UpdateAwake(float dt) override;
    // The brain looks through the model it has.
    void ModelKept() override;
};
