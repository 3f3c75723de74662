#pragma once
// What the runner, fatty and spitter controllers share: they load and skin
// their model as the walker does, but pace themselves through the agent's
// speed (a fixed moveSpeed while moving, 0 while striking, hurt or waking up)
// with one "IsMoving" bool instead of move styles and stances. Each kind adds
// its bool reset, its skin table and its few differences.
#include "enemies/EnemyInterfaces.h"
#include "enemies/HumanoidController.h"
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
#include <limits>

class Enemy;

class ZombieKindController : public GenericController,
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
                             public Quorvel::IMessageSystemHandler<SetSkinTypeData> {
    SHAMBLE_REFLECTABLE(ZombieKindController);

public:
    using Properties = HumanoidController::Properties;
    using RootMotionSettings = HumanoidController::RootMotionSettings;
    using Model = ZombieModel;

    float spawnPoseTypeBlendValue = 0;
    float spawnActivateTypeBlendValue = 0;
    bool useSpawnActivateAnimation = false;
    MoveStyle moveStyle = MoveStyle::WALK;
    float moveSpeedMultiplier = 1;
    engine::Ref<FactoryReference> factoryRef;
    bool useRagdoll = true;
    RootMotionSettings rootMotion;
    Model model;
    Properties properties;
    engine::Ref<engine::NavMeshAgent> agent;
    float activateTimer = 0;
    float activateDuration = 0;
    bool endWaitWhenActivateAnimationDone = false;
    engine::Ref<Enemy> enemy;
    float hurtTimer = 0;
    float hurtDuration = 0;
    float moveSpeed = 1;

    // Capabilities.
    void ReloadModel(const engine::TemplateRef& tmpl) override;
    void Reset() override;
    void SetAttackSpeed(float m) override { properties.attackSpeedMultiplier = m; }
    void Attack() override {}  // the attack frame in Update starts the strike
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
    void SetSpawnPoseBlendValue(float v) override;
    void SetSpawnActivateTypeBlendValue(float v) override;
    void SetUseSpawnActivateAnimation(bool b) override;
    void Activate() override;
    void OnActivateAnimationExiting() override;
    void Handle(SetSkinTypeData data) override;
    engine::GameObject* GetGameObject() override { return &gameObject(); }

    bool IsMoving() const;
    bool IsHurting() const;
    void SetAgentMoveSpeed();
    void AnimationVariation();
    engine::Animator* animator() const { return model.animator.Get(); }
    RagdollController* ragdoll() const { return model.ragdoll.Get(); }

    // The root-motion step, relayed by the model's RootMotionProxy.
    void OnAnimatorMoving();

protected:
    // The kind's differences.
    virtual void ResetBools() = 0;
    virtual const ZombieSkinSetting* SkinTable() const = 0;
    virtual void LoadSkinTable() = 0;
    virtual bool LogsSkinOutOfRange() const { return true; }
    virtual bool RebindsOnReset() const { return true; }
    virtual bool FindsEnemyOnReload() const { return true; }
    virtual bool ForgetsDestinationOnActivate() const { return true; }
    // Kind-specific per-frame work after the hurt wait, skipped while waking up.
    virtual void UpdateAwake(float) {}

    void OnCreate() override;
    void OnActivate() override;
    void Update() override;
    void OnDeactivate() override;
    void OnDestroy() override;

    void SetBool(const char* name, bool v);
    void SetFloat(const char* name, float v);
    void SetAgentSpeed(float v);
    bool GetBool(const char* name) const;

    // The walker's destination handling, for the kinds that steer themselves.
    void SetDestinationImpl(const engine::Vec3& target);
    bool IsReachedDestinationImpl();

    static constexpr float kInf = std::numeric_limits<float>::infinity();
    engine::Vec3 currentDestination_{kInf, kInf, kInf};

private:
    void RagdollSwitch();
    void DeathEffects();
    void DetachRootMotion();

    int rootMotionId_ = 0;
    engine::Ref<RootMotionProxy> subscribedProxy_;
    bool subscribed_ = false;
};
