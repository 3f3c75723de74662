#pragma once
// The walker's kind controller: walks, runs or crawls by an editor-chosen
// style, draws its animation variants anew for each life, moves by root
// motion through its navigation agent, plays a wake-up when asked, and dies
// in a ragdoll with a dissolve. Its body is the model child it loads.
#include "enemies/ZombieController.h"
#include <vector>

class HumanoidController : public ZombieController, public ITargetDestination {
    SHAMBLE_REFLECTABLE(HumanoidController);

public:
    SpawnNewEnemyCommandData::ZOMBIE_TYPE ZombieKind() const override { return SpawnNewEnemyCommandData::ZOMBIE_TYPE::WALKER; }
    std::vector<HURT_STYLE> hurtList;
    WALK_STYLE walkStyle = WALK_STYLE::SHAMBLE;
    ATTACK_STYLE attackStyle = ATTACK_STYLE::LEFT_HOOK;
    HURT_STYLE hurtStyle = HURT_STYLE::STOMACH_FLINCH;
    RUN_STYLE runStyle = RUN_STYLE::LUMBERING_RUN;
    CRAWL_STYLE crawlStyle = CRAWL_STYLE::FLOOR_CREEP;

    // The class-wide skin table of walkers (null when the asset is missing).
    static const ZombieSkinSetting* zombieSkinsRes();

    // Capabilities.
    void Attack() override;
    void Move() override;
    void Idle() override;
    void Hurt() override;
    void SetDestination(const engine::Vec3& target) override { SetDestinationImpl(target); }
    bool IsReachedDestination() override { return IsReachedDestinationImpl(); }

    // Styles.
    ATTACK_STYLE RandomAttackStyle();
    WALK_STYLE RandomWalkStyle();
    HURT_STYLE RandomHurtStyle();
    RUN_STYLE RandomRunStyle();
    CRAWL_STYLE RandomCrawlStyle();
    void SetAttackStyle(ATTACK_STYLE s);
    void SetWalkStyle(WALK_STYLE s);
    void SetHurtStyle(HURT_STYLE s);
    void SetRunStyle(RUN_STYLE s);
    void SetCrawlStyle(CRAWL_STYLE s);
    ATTACK_STYLE GetNextAttackStyle() const;
    WALK_STYLE GetNextWalkStyle() const;
    HURT_STYLE GetNextHurtStyle() const;
    RUN_STYLE GetNextRunStyle() const;
    CRAWL_STYLE GetNextCrawlStyle() const;
    void NextAttackStyle() { SetAttackStyle(GetNextAttackStyle()); }
    void NextWalkStyle() { SetWalkStyle(GetNextWalkStyle()); }
    void NextHurtStyle() { SetHurtStyle(GetNextHurtStyle()); }
    void NextRunStyle() { SetRunStyle(GetNextRunStyle()); }
    void NextCrawlStyle() { SetCrawlStyle(GetNextCrawlStyle()); }
    static int AttackStylesCount() { return 3; }
    static int WalkStylesCount() { return 7; }

    void Plank();
    void Run(RUN_STYLE style);
    void Attack(ATTACK_STYLE style);
    void Hurt(HURT_STYLE style);

protected:
    const ZombieSkinSetting* SkinTable() const override { return zombieSkinsRes(); }
    void LoadSkinTable() override;
    // The walker's agent keeps its own rotation off during the wake-up wait;
    // the root-motion step does not turn it then either.
    bool TurnsOnlyWithAgentRotation() const override { return true; }
    void WarmUpModel() override;
    void WarmUpAnimator() override;
    void DrawStyles() override;
    void Update() override;

private:
    void ChangeStance(engine::Animator& a, ZOMBIE_STANCE stance);
    void ResetBools(engine::Animator& a, ZOMBIE_STANCE stance);
    // The stance, its other bools off, then `on`.
    void EnterStance(ZOMBIE_STANCE stance, int on);
};
