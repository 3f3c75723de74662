#pragma once
// What all four kind controllers share: the model they load and skin, its
// reset for a new life, the root-motion step, destination handling, the
// wake-up wait and the death in a ragdoll with a dissolve. The walker
// (HumanoidController) derives from it directly; the runner, fatty and
// spitter through ZombieKindController. Each kind fills in its locomotion,
// its skin table and the few hooks below.
#include "enemies/EnemyInterfaces.h"
#include "enemies/ZombieModel.h"
#include "enemies/ZombieSkinSetting.h"
#include "engine/anim/Animator.h"
#include "engine/core/Object.h"
#include "engine/core/Types.h"
#include "engine/data/Reflectable.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/pool/Poolable.h"
#include "framework/GameObjectFactory.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/SpawnMessages.h"
#include <cstdint>
#include <limits>

class Enemy;

class ZombieController : public GenericController,
                         public IReloadModel,
                         public IModelVersion,
                         public IAttacker,
                         public IMovable,
                         public IInitBaseWalkSpeed,
                         public IInitBaseRunSpeed,
                         public IHurtable,
                         public IActivatable,
                         public IDeath,
                         public IZombieKind,
                         public IIdleable,
                         public IRigidbodyDeath,
                         public IExplosiveRigidbodyDeath,
                         public ISetSpawnPoseType,
                         public ISetSpawnActivationAnimationType,
                         public engine::IPoolable,
                         public Quorvel::IMessageSystemHandler<SetSkinTypeData> {
public:
    // The style values are the animation parameters' values ("WALK_TYPE" and
    // its siblings); the runner uses the first three hurt styles only.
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

    // Capabilities.
    void ReloadModel(const engine::TemplateRef& tmpl) override;
    void Reset() override;
    void SetAttackSpeed(float m) override { properties.attackSpeedMultiplier = m; }
    void StopAttacking() override;
    bool IsAttacking() override;
    void SetMoveStyle(MoveStyle v) override { moveStyle = v; }
    void SetMoveSpeedMultiplier(float m) override { moveSpeedMultiplier = m; }
    void InitBaseWalkSpeed(float v) override { properties.baseWalkSpeed = v; }
    void InitBaseRunSpeed(float v) override { properties.baseRunSpeed = v; }
    void Die() override;
    void DieWithForce(engine::Rigidbody* rb, const engine::Vec3& force, engine::ForceMode mode) override;
    void DieWithExplosiveForce(engine::Rigidbody* rb, float amount, const engine::Vec3& position, float radius) override;
    void SetSpawnPoseBlendValue(float v) override;
    void SetSpawnActivateTypeBlendValue(float v) override;
    void SetUseSpawnActivateAnimation(bool b) override;
    void Activate() override;
    void OnActivateAnimationExiting() override;
    void Handle(SetSkinTypeData data) override;
    void OnSpawned(engine::Pool& pool) override;
    // Models made from templates so far by this zombie (tools and tests).
    int modelBuilds() const { return modelBuilds_; }
    std::uint32_t ModelVersion() const override { return modelVersion_; }
    engine::GameObject* GetGameObject() override { return &gameObject(); }

    void AnimationVariation();
    engine::Animator* animator() const { return model.animator.Get(); }
    RagdollController* ragdoll() const { return model.ragdoll.Get(); }

    // The root-motion step. Called from outside the animation step, its turn
    // is written at once; relayed by the model's RootMotionProxy, the turn
    // goes to the agent, which writes it with its own move of this frame.
    void OnAnimatorMoving() { RootMotionStep(false); }
    const engine::Vec3& currentDestination() const { return currentDestination_; }

protected:
    // The kind's differences.
    virtual const ZombieSkinSetting* SkinTable() const = 0;
    virtual void LoadSkinTable() = 0;
    virtual bool LogsSkinOutOfRange() const { return true; }
    virtual bool RebindsOnReset() const { return true; }
    virtual bool FindsEnemyOnReload() const { return true; }
    virtual bool ForgetsDestinationOnActivate() const { return true; }
    // The walker turns only while its agent's own rotation update is on.
    virtual bool TurnsOnlyWithAgentRotation() const { return false; }
    // Right after a new model is made, before the reset.
    virtual void WarmUpModel() {}
    // After the reset of a newly loaded model.
    virtual void WarmUpAnimator() {}
    // The variants a life draws at its reset, after the spawn values.
    virtual void DrawStyles() {}
    // A new skin that is the model made at creation, still unused: the model
    // is kept and reset instead of made again.
    virtual void ModelKept() {}

    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;

    // By id (an AnimParam name converts to its id).
    void SetBool(int id, bool v);
    void SetFloat(int id, float v);
    bool GetBool(int id) const;
    // "WALK_SPEED_MULTIPLIER", "RUN_SPEED_MULTIPLIER", "ATTACK_SPEED_MULTIPLIER".
    void SetSpeedParameters();
    // The walker's and the runner's floor reset: "IsCrawling", "IsPlanking", "IsLyingDown".
    void ResetFloorBools();

    void SetDestinationImpl(const engine::Vec3& target);
    bool IsReachedDestinationImpl();

    // The style after `current` in declaration order, wrapping to the first.
    template <class E>
    static E NextStyle(E current, int count) {
        const int v = static_cast<int>(current);
        return static_cast<E>(v >= 0 && v < count - 1 ? v + 1 : 0);
    }

    static constexpr float kInf = std::numeric_limits<float>::infinity();
    engine::Vec3 currentDestination_{kInf, kInf, kInf};

private:
    void RagdollSwitch();
    void DeathEffects();
    void DetachRootMotion();
    void RootMotionStep(bool relayed);

    // A model that has not been in play since it was made: made in this
    // frame, or this is the frame of the first hand-out from the pool since.
    bool ModelUnused() const;

    int rootMotionId_ = 0;
    engine::Ref<RootMotionProxy> subscribedProxy_;
    bool subscribed_ = false;
    int modelBuilds_ = 0;
    // Moves at every reload, made or failed: a failed one may drop the model.
    std::uint32_t modelVersion_ = 0;
    engine::TemplateRef loadedPrefab_;
    std::uint64_t modelBuiltFrame_ = 0;
    std::uint64_t handOutFrame_ = 0;
    int handOutsSinceBuild_ = 0;
};
