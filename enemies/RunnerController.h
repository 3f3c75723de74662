#pragma once
// The runner's kind controller: paced by its agent's speed, with the
// walker's style values kept for the editor. Its reset keeps the animator's
// state (no rebind), and a skin index out of range quietly draws at random.
#include "enemies/ZombieKindController.h"
#include <cstdint>

class RunnerController : public ZombieKindController, public ITargetDestination {
    SHAMBLE_REFLECTABLE(RunnerController);

public:
    enum class ZOMBIE_STANCE : std::int32_t { STANDING = 0, FLOORING = 1 };
    enum class ATTACK_STYLE : std::int32_t { LEFT_HOOK = 0, RIGHT_SWING = 1, SLOW_CLAW = 2 };
    enum class HURT_STYLE : std::int32_t { STOMACH_FLINCH = 0, FACE_PUNCH = 1, FACE_PUNCH_TWO = 2 };
    enum class RUN_STYLE : std::int32_t { LUMBERING_RUN = 0, SCARY_JOY_RUN = 1 };
    enum class CRAWL_STYLE : std::int32_t { FLOOR_CREEP = 0, SLOW_CRAWL = 1, FAST_CRAWL = 2 };

    static const int USE_SPAWN_ACTIVATE_ANIMATION;
    static const int IS_SPAWN_ACTIVATE_ANIMATION_DONE;

    ATTACK_STYLE attackStyle = ATTACK_STYLE::LEFT_HOOK;
    HURT_STYLE hurtStyle = HURT_STYLE::STOMACH_FLINCH;
    RUN_STYLE runStyle = RUN_STYLE::LUMBERING_RUN;
    CRAWL_STYLE crawlStyle = CRAWL_STYLE::FLOOR_CREEP;

    static const ZombieSkinSetting* zombieSkinsRes();

    void SetDestination(const engine::Vec3& target) override { SetDestinationImpl(target); }
    bool IsReachedDestination() override { return IsReachedDestinationImpl(); }
    const engine::Vec3& currentDestination() const { return currentDestination_; }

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
