#pragma once
// The walker's kind controller: walks, runs or crawls by an editor-chosen
// style, draws its animation variants anew for each life, moves by root
// motion through its navigation agent, plays a wake-up when asked, and dies
// in a ragdoll with a dissolve. Its body is the model child it loads.
#include "enemies/EnemyInterfaces.h"
#include "enemies/ZombieModel.h"
#include "enemies/ZombieSkinSetting.h"
#include "engine/anim/Animator.h"
#include "engine/core/Object.h"
#include "engine/core/Types.h"
#include "engine/data/Reflectable.h"
#include "engine/nav/NavMeshAgent.h"
#include "framework/GameObjectFactory.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/SpawnMessages.h"
#include <cstdint>
#include <limits>
#include <vector>

class Enemy;

class HumanoidController : public GenericController,
                           public IReloadModel,
                           public IAttacker,
                           public IMovable,
                           public IInitBaseWalkSpeed,
                           public IInitBaseRunSpeed,
                           public IHurtable,
                           public IActivatable,
                           public IDeath,
                           public IIdleable,
                           public IRigidbodyDeath,
                           public IExplosiveRigidbodyDeath,
                           public ISetSpawnPoseType,
                           public ISetSpawnActivationAnimationType,
                           public ITargetDestination,
                           public Quorvel::IMessageSystemHandler<SetSkinTypeData> {
    SHAMBLE_REFLECTABLE(HumanoidController);

public:
    enum class ZOMBIE_STANCE : std::int32_t { STANDING = 0, FLOORING = 1 };
    enum class WALK_STYLE : std::int32_t { SHAMBLE = 0, SHAMBLE_ZH1 = 1, SAD = 2, OLD_MAN = 3, SCARY_CLOWN = 4, BOLD = 5, walk_f = 6 };
    enum class ATTACK_STYLE : std::int32_t { LEFT_HOOK = 0, RIGHT_SWING = 1, SLOW_CLAW = 2 };
    enum class HURT_STYLE : std::int32_t { STOMACH_FLINCH = 0, FACE_PUNCH = 1, FACE_PUNCH_TWO = 2, HIT_HEAD = 3, specialidle_hithead2 = 4 };
    enum class RUN_STYLE : std::int32_t { LUMBERING_RUN = 0, SCARY_JOY_RUN = 1 };
    enum class CRAWL_STYLE : std::int32_t { FLOOR_CREEP = 0, SLOW_CRAWL = 1, FAST_CRAWL = 2 };

    struct Properties {
        float baseWalkSpeed = 1;
        float baseRunSpeed = 1;
        float attackSpeedMultiplier = 1;
    };
    struct RootMotionSettings {
        bool useRootMotion = true;
        bool useRotate = true;
    };
    using Model = ZombieModel;

    float spawnPoseTypeBlendValue = 0;
    float spawnActivateTypeBlendValue = 0;
    bool useSpawnActivateAnimation = false;
    MoveStyle moveStyle = MoveStyle::WALK;
    float moveSpeedMultiplier = 1;
    std::vector<HURT_STYLE> hurtList;
    engine::Ref<FactoryReference> factoryRef;
    bool useRagdoll = true;
    RootMotionSettings rootMotion;
    Model model;
    Properties properties;
    engine::Ref<engine::NavMeshAgent> agent;
    WALK_STYLE walkStyle = WALK_STYLE::SHAMBLE;
    ATTACK_STYLE attackStyle = ATTACK_STYLE::LEFT_HOOK;
    HURT_STYLE hurtStyle = HURT_STYLE::STOMACH_FLINCH;
    RUN_STYLE runStyle = RUN_STYLE::LUMBERING_RUN;
    CRAWL_STYLE crawlStyle = CRAWL_STYLE::FLOOR_CREEP;
    float activateTimer = 0;
    float activateDuration = 0;
    bool endWaitWhenActivateAnimationDone = false;
    engine::Ref<Enemy> enemy;

    // The class-wide skin table of walkers (null when the asset is missing).
    static const ZombieSkinSetting* zombieSkinsRes();

    // Capabilities.
    void ReloadModel(const engine::TemplateRef& tmpl) override;
    void Reset() override;
    void SetAttackSpeed(float m) override { properties.attackSpeedMultiplier = m; }
    void Attack() override;
    void StopAttacking() override;
    bool IsAttacking() override;
    void Move() override;
    void SetMoveStyle(MoveStyle v) override { moveStyle = v; }
    void SetMoveSpeedMultiplier(float m) override { moveSpeedMultiplier = m; }
    void InitBaseWalkSpeed(float v) override { properties.baseWalkSpeed = v; }
    void InitBaseRunSpeed(float v) override { properties.baseRunSpeed = v; }
    void Idle() override;
    void Hurt() override;
    void Die() override;
    void DieWithForce(engine::Rigidbody* rb, const engine::Vec3& force, engine::ForceMode mode) override;
    void DieWithExplosiveForce(engine::Rigidbody* rb, float amount, const engine::Vec3& position, float radius) override;
    void SetDestination(const engine::Vec3& target) override;
    bool IsReachedDestination() override;
    void SetSpawnPoseBlendValue(float v) override;
    void SetSpawnActivateTypeBlendValue(float v) override;
    void SetUseSpawnActivateAnimation(bool b) override;
    void Activate() override;
    void OnActivateAnimationExiting() override;
    void Handle(SetSkinTypeData data) override;
    engine::GameObject* GetGameObject() override { return &gameObject(); }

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
    void AnimationVariation();
    engine::Animator* animator() const { return model.animator.Get(); }
    RagdollController* ragdoll() const { return model.ragdoll.Get(); }

    // The root-motion step, relayed by the model's RootMotionProxy.
    void OnAnimatorMoving();
    const engine::Vec3& currentDestination() const { return currentDestination_; }

protected:
    void OnCreate() override;
    void OnActivate() override;
    void Update() override;
    void OnDeactivate() override;
    void OnDestroy() override;

private:
    void ChangeStance(ZOMBIE_STANCE stance);
    void ResetBools(ZOMBIE_STANCE stance);
    void RagdollSwitch();
    void DeathEffects();
    void DetachRootMotion();
    void SetBool(const char* name, bool v);
    void SetFloat(const char* name, float v);

    static constexpr float kInf = std::numeric_limits<float>::infinity();
    engine::Vec3 currentDestination_{kInf, kInf, kInf};
    int rootMotionId_ = 0;
    engine::Ref<RootMotionProxy> subscribedProxy_;
    bool subscribed_ = false;
};
