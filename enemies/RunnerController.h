#pragma once
// The runner's kind controller: paced by its agent's speed, with the
// walker's style values kept for the editor (only the first three hurt
// styles count). Its reset keeps the animator's state (no rebind), and a
// skin index out of range quietly draws at random.
#include "enemies/ZombieKindController.h"

class RunnerController : public ZombieKindController, public ITargetDestination {
    SHAMBLE_REFLECTABLE(RunnerController);

public:
    SpawnNewEnemyCommandData::ZOMBIE_TYPE ZombieKind() const override { return SpawnNewEnemyCommandData::ZOMBIE_TYPE::RUNNER; }
    static const int USE_SPAWN_ACTIVATE_ANIMATION;
    static const int IS_SPAWN_ACTIVATE_ANIMATION_DONE;

    ATTACK_STYLE attackStyle = ATTACK_STYLE::LEFT_HOOK;
    HURT_STYLE hurtStyle = HURT_STYLE::STOMACH_FLINCH;
    RUN_STYLE runStyle = RUN_STYLE::LUMBERING_RUN;
    CRAWL_STYLE crawlStyle = CRAWL_STYLE::FLOOR_CREEP;

    static const ZombieSkinSetting* zombieSkinsRes();

    void SetDestination(const engine::Vec3& target) override { SetDestinationImpl(target); }
    bool IsReachedDestination() override { return IsReachedDestinationImpl(); }

    using ZombieKindController::Attack;
    using ZombieKindController::Hurt;
    CRAWL_STYLE RandomCrawlStyle();
    CRAWL_STYLE GetNextCrawlStyle() const;
    void NextCrawlStyle() { SetCrawlStyle(GetNextCrawlStyle()); }
    void SetCrawlStyle(CRAWL_STYLE s);
    RUN_STYLE GetNextRunStyle() const;
    HURT_STYLE GetNextHurtStyle() const;
    ATTACK_STYLE GetNextAttackStyle() const;
    static int AttackStylesCount() { return 3; }
    void Plank();
    void Run(RUN_STYLE style);
    void Hurt(HURT_STYLE style);
    void Attack(ATTACK_STYLE) {}
    void ChangeStance(ZOMBIE_STANCE) {}

protected:
    void ResetBools() override { ResetBools(ZOMBIE_STANCE::STANDING); }
    const ZombieSkinSetting* SkinTable() const override { return zombieSkinsRes(); }
    void LoadSkinTable() override;
    bool LogsSkinOutOfRange() const override { return false; }
    bool RebindsOnReset() const override { return false; }
    bool FindsEnemyOnReload() const override { return false; }

private:
    void ResetBools(ZOMBIE_STANCE stance);
};
