#pragma once
// The kind-independent core of every zombie: hit points, the four AI states,
// bullet, blast and direct damage, death with its push, the report to the
// zombie's group and the score, and the return to the pool "Zombies".
// The kind controller is reached only through the capability interfaces.
#include "enemies/EnemyInterfaces.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"
#include "engine/data/Reflectable.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Rigidbody.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/IShotReceivers.h"
#include "framework/messages/CombatMessages.h"
#include "framework/messages/SpawnMessages.h"
#include "framework/messages/ZombieOrderMessages.h"
#include <string>

class Tracker;
class ActivateSignal;
class BasicHiveMindAi;

// Design values edited per zombie template.
struct EnemyDesignData {
    float damage = 0;
    float hp = 0;
    float difficultyMultiplier = 0;
    float walkSpeedMultiplier = 0;
    float runSpeedMultiplier = 0;
};

class Enemy : public engine::Component,
              public IEnemyShotReceiver,
              public Quorvel::IMessageSystemHandler<ExplosionData>,
              public Quorvel::IMessageSystemHandler<BulletTimeChangedData>,
              public Quorvel::IMessageSystemHandler<IdleCommandData>,
              public Quorvel::IMessageSystemHandler<DirectDamageData>,
              public Quorvel::IMessageSystemHandler<MoveCommandData>,
              public Quorvel::IMessageSystemHandler<NewEnemySpawnData>,
              public Quorvel::IMessageSystemHandler<SetSpawnPoseTypeData> {
    SHAMBLE_REFLECTABLE(Enemy);

public:
    enum class AiState : std::int32_t { Idle = 0, Moving = 1, Attacking = 2, Dead = 3 };
    enum class FUNCTION_CALL_FLAG : std::int32_t { INVOKE = 0, REST = 1 };

    static constexpr const char* HEAD_SHOT = "Headshot";
    static constexpr const char* BLOOD = "blood";
    static constexpr const char* POOL_NAME = "Zombies";

    EnemyDesignData ddat;
    engine::Ref<engine::Transform> groupTransform;
    std::string dieSound = "die_zombie";
    engine::Ref<engine::Component> useExternalBrain;
    engine::Ref<engine::Component> useExternalHurt;
    bool disableAi = false;

    // Bus handlers and direct entries.
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(ProjectileShotData data) override;
    void Handle(ExplosionData data) override;
    void Handle(BulletTimeChangedData data) override;
    void Handle(IdleCommandData data) override;
    void Handle(DirectDamageData data) override;
    void Handle(MoveCommandData data) override;
    void Handle(AttackCommandData data);
    void Handle(NewEnemySpawnData data) override;
    void Handle(SetSpawnPoseTypeData data) override;

    // Called by the attack animations at their time mark: one hit on the target.
    void RaiseOnAnimationHitEvent();
    void ChangeState(AiState newState);
    AiState GetCurrentState() const { return currState; }
    void InitStatByDifficulty();

    engine::Transform* Head();
    engine::Transform* Body();
    engine::Transform* ValidBodyTransform();

    float Hp() const { return hp; }
    float MaxHp() const { return maxhp; }
    float DeadTimer() const { return deadTimer; }
    static constexpr float deadTime = 3.0f;
    FUNCTION_CALL_FLAG attackCallFlag() const { return ATTACK_call_flag; }
    int randomIdleFramesLeft() const { return randomIdleFrames; }
    bool faceTargetOn = true;

    // The last hit, for the death push.
    engine::Rigidbody* lastHitRigidbody() const { return lastHitRb.Get(); }
    const engine::Vec3& lastHitDirection() const { return lastHitDir; }
    const engine::Vec3& lastExplosionPos() const { return lastExplosionPosition; }
    float hitForce() const { return hitForceMultiplier; }
    bool hitForceExplosive() const { return hitForceIsExplosive; }

    // Start-up warm-up: one dummy zombie through the pool "Zombies".
    static void Preload();

protected:
    void OnAttach() override;
    void OnCreate() override;
    void OnActivate() override;
    void Start() override;
    void Update() override;
    void OnDeactivate() override;

private:
    void SetUp();
    // The head and body markers found with the model the zombie will wear at
    // its next hand-out, and whether that find still holds.
    void PrepareMarkers();
    bool PreparedMarkersHold() const;
    void Subscribe();
    void Unsubscribe();
    void Damage(float amount);
    void DeathTest();
    void ReportToGroup();
    void DeathPush();
    bool TargetPoint(engine::Vec3& out) const;
    void SetDestinationToTarget();
    void RetargetWhenLost();
    void ArrivalTest();
    void MoveAwayTest();
    void FaceTarget();
    void Despawn();
    bool AddressedToMe(const engine::Ref<engine::Transform>& group) const;

    engine::Ref<engine::Transform> head_, body_;
    bool headLooked_ = false, bodyLooked_ = false;
    // What a look-up of the markers found, and on what: the markers sit on
    // the model, which only the kind controller makes and replaces, so the
    // find holds for the next hand-out while its model version, the own
    // object's components and the found objects' components stay, and the
    // found objects are still below the zombie. Looked for again at the
    // set-up and at the take-back only when it no longer holds, so that a
    // pooled zombie's hand-out finds them ready.
    struct PreparedMarkers {
        engine::Ref<engine::Transform> head, body;
        bool hadHead = false, hadBody = false;
        std::uint32_t modelVersion = 0, ownComponents = 0, headComponents = 0, bodyComponents = 0;
        bool valid = false;
    };
    PreparedMarkers prepared_;
    engine::Ref<IModelVersion> modelVersion_;
    engine::Ref<engine::NavMeshAgent> agent;
    float hp = 0, maxhp = 0;
    engine::Ref<GenericController> controller;
    float deadTimer = 0;
    engine::Ref<engine::Rigidbody> lastHitRb;
    engine::Vec3 lastHitDir{0};
    engine::Vec3 lastExplosionPosition{0};
    float hitForceMultiplier = 0;
    bool hitForceIsExplosive = false;
    AiState currState = AiState::Idle;

    engine::Ref<IBrain> brain;
    engine::Ref<IHurtable> hurtable;
    engine::Ref<IAttacker> attacker;
    engine::Ref<IMovable> movable;
    engine::Ref<IDeath> killable;
    engine::Ref<IIdleable> idleable;
    engine::Ref<ITargetDestination> targetDestination;
    engine::Ref<IRigidbodyDeath> rigidbodyDeath;
    engine::Ref<IExplosiveRigidbodyDeath> explosiveRigidbodyDeath;
    engine::Ref<IHitFx> hitFx;
    engine::Ref<IHitSoundFx> hitSoundFx;
    engine::Ref<IReloadModel> reloadModel;
    engine::Ref<ISetSpawnPoseType> setSpawnPoseType;
    engine::Ref<IActivatable> activatable;
    // Looked up with the capabilities above; kept while the own object's
    // components stay as they were (componentsVersion).
    engine::Ref<IHurtable> ownHurtable_;
    engine::Ref<IInitBaseWalkSpeed> initBaseWalkSpeed_;
    engine::Ref<IInitBaseRunSpeed> initBaseRunSpeed_;
    std::uint32_t capsVersion_ = 0;
    bool capsLooked_ = false;

    engine::Ref<engine::Transform> trans_;
    engine::Ref<Tracker> tracker;
    engine::Ref<ActivateSignal> activateSignal;
    FUNCTION_CALL_FLAG ATTACK_call_flag = FUNCTION_CALL_FLAG::REST;
    std::int64_t ATTACK_call_frame = -1;
    float move_away_check_timer = 0;
    int randomIdleFrames = 0;
    bool subscribed_ = false;
    bool despawnFailedLogged_ = false;

    static DirectDamageData directDamageData_;
    static ZombieDeadData zdd;
    static engine::Ref<BasicHiveMindAi> hiveMind_;
};
