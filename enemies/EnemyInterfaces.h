#pragma once
// What the enemy core, the spawner and the animation behaviours may ask of a
// zombie's kind controller. Each capability is looked up on the zombie's own
// object at every hand-out and may be absent: its calls are then skipped.
#include "engine/anim/ParameterHash.h"
#include "engine/core/Component.h"
#include "engine/core/Types.h"
#include "engine/data/TemplateRef.h"
#include "engine/physics/Rigidbody.h"
#include "framework/messages/SpawnMessages.h"
#include <cstdint>

enum class MoveStyle : std::uint32_t { WALK = 0, CRAWL = 1, RUN = 2 };

class IReloadModel {
public:
    virtual ~IReloadModel() = default;
    virtual void ReloadModel(const engine::TemplateRef& tmpl) = 0;
};

// Changes whenever the kind controller replaces or drops its model, so that
// what was found on a model can be kept while that model stays.
class IModelVersion {
public:
    virtual ~IModelVersion() = default;
    virtual std::uint32_t ModelVersion() const = 0;
};

class IAttacker {
public:
    virtual ~IAttacker() = default;
    virtual void SetAttackSpeed(float multiplier) = 0;
    virtual void Attack() = 0;
    virtual void StopAttacking() = 0;
    virtual bool IsAttacking() = 0;
};

class IMovable {
public:
    virtual ~IMovable() = default;
    virtual void Move() = 0;
    virtual void SetMoveStyle(MoveStyle value) = 0;
    virtual void SetMoveSpeedMultiplier(float multiplier) = 0;
};

class IInitBaseWalkSpeed {
public:
    virtual ~IInitBaseWalkSpeed() = default;
    virtual void InitBaseWalkSpeed(float value) = 0;
};

class IInitBaseRunSpeed {
public:
    virtual ~IInitBaseRunSpeed() = default;
    virtual void InitBaseRunSpeed(float value) = 0;
};

class IHurtable {
public:
    virtual ~IHurtable() = default;
    virtual void Hurt() = 0;
};

class IActivatable {
public:
    virtual ~IActivatable() = default;
    virtual void Activate() = 0;
    virtual void OnActivateAnimationExiting() = 0;
};

// Which of the four kinds a zombie is (its controller knows).
class IZombieKind {
public:
    virtual ~IZombieKind() = default;
    virtual SpawnNewEnemyCommandData::ZOMBIE_TYPE ZombieKind() const = 0;
};

class IDeath {
public:
    virtual ~IDeath() = default;
    virtual void Die() = 0;
};

class IIdleable {
public:
    virtual ~IIdleable() = default;
    virtual void Idle() = 0;
};

class IRigidbodyDeath {
public:
    virtual ~IRigidbodyDeath() = default;
    virtual void DieWithForce(engine::Rigidbody* targetRb, const engine::Vec3& force, engine::ForceMode forceMode) = 0;
};

class IExplosiveRigidbodyDeath {
public:
    virtual ~IExplosiveRigidbodyDeath() = default;
    virtual void DieWithExplosiveForce(engine::Rigidbody* targetRb, float forceAmt, const engine::Vec3& explosionPosition,
                                       float explosionRadius) = 0;
};

class ISetSpawnPoseType {
public:
    virtual ~ISetSpawnPoseType() = default;
    virtual void SetSpawnPoseBlendValue(float blendValue) = 0;
};

class ISetSpawnActivationAnimationType {
public:
    virtual ~ISetSpawnActivationAnimationType() = default;
    virtual void SetUseSpawnActivateAnimation(bool value) = 0;
    virtual void SetSpawnActivateTypeBlendValue(float blendValue) = 0;
};

class ITargetDestination {
public:
    virtual ~ITargetDestination() = default;
    virtual void SetDestination(const engine::Vec3& target) = 0;
    virtual bool IsReachedDestination() = 0;
};

class IBrain {
public:
    virtual ~IBrain() = default;
    virtual void InitComponents() = 0;
    virtual void DoUpdate() = 0;
};

class IHitSoundFx {
public:
    virtual ~IHitSoundFx() = default;
    virtual void PlaySound() = 0;
};

class IHitFx {
public:
    virtual ~IHitFx() = default;
    virtual void HitFx(const engine::Vec3& position, const engine::Quat& rotation) = 0;
};

class IAttackStateListener {
public:
    virtual ~IAttackStateListener() = default;
    virtual void RaiseOnAnimationHitEvent() = 0;
};

// The body parts that a death push acts on live on the bone-following hit
// colliders. The core reads them through these two small views, so that it
// does not depend on how the followers are kept up to date.
//   IBoneRigidbodySource: a follower collider object, naming its bone's body.
//   IRootBodyArea: on the model, naming the follower whose body a blast pushes.
class IBoneRigidbodySource {
public:
    virtual ~IBoneRigidbodySource() = default;
    virtual engine::Rigidbody* BoneRigidbody() const = 0;
};

class IRootBodyArea {
public:
    virtual ~IRootBodyArea() = default;
    virtual IBoneRigidbodySource* BodyArea() const = 0;
};

// Base of the four kind controllers (walker, runner, fatty, spitter).
class GenericController : public engine::Component {
public:
    // Brings a loaded model back to a fresh, living state; nothing while no
    // model is loaded. Called by the enemy core at every hand-out.
    virtual void Reset() = 0;
};

// Identifiers of the animator parameters that the code sets by id.
struct AnimHash {
    static const int IS_ATTACKING;
    static const int IS_MOVING;
    static const int IS_WALKING;
    static const int IS_CRAWLING;
    static const int IS_RUNNING;
    static const int IS_DEAD;
    static const int HURT;
    static const int WALK_SPEED_MULTIPLIER;
    static const int RUN_SPEED_MULTIPLIER;
    static const int ATTACK_SPEED_MULTIPLIER;
    static const int IS_PLAY_HURT_ANIMATION_WHEN_HURT;
};

// A parameter name with its id, hashed when the code is compiled: the
// controllers set parameters at every spawn and state change, by id.
struct AnimParamName {
    const char* name;
    int id;
    consteval AnimParamName(const char* n) : name(n), id(engine::AnimatorHash(n)) {}
    constexpr operator int() const { return id; }
};

// Parameter names shared with the zombie animator controller assets.
namespace AnimParam {
inline constexpr AnimParamName IsAttacking{"IsAttacking"};
inline constexpr AnimParamName IsIdling{"IsIdling"};
inline constexpr AnimParamName IsMoving{"IsMoving"};
inline constexpr AnimParamName IsWalking{"IsWalking"};
inline constexpr AnimParamName IsRunning{"IsRunning"};
inline constexpr AnimParamName IsCrawling{"IsCrawling"};
inline constexpr AnimParamName IsWalkingSad{"IsWalkingSad"};
inline constexpr AnimParamName IsPlanking{"IsPlanking"};
inline constexpr AnimParamName IsLyingDown{"IsLyingDown"};
inline constexpr AnimParamName StanceStanding{"StanceStanding"};
inline constexpr AnimParamName StanceFlooring{"StanceFlooring"};
inline constexpr AnimParamName IsHurting{"IsHurting"};
inline constexpr AnimParamName IsPlayHurtAnimationWhenHurt{"IsPlayHurtAnimationWhenHurt"};
inline constexpr AnimParamName IsActivated{"IsActivated"};
inline constexpr AnimParamName UseSpawnActivateAnimation{"useSpawnActivateAnimation"};
inline constexpr AnimParamName IsSpawnActivateAnimationDone{"IsSpawnActivateAnimationDone"};
inline constexpr AnimParamName IsDead{"IsDead"};
inline constexpr AnimParamName Hurt{"Hurt"};
inline constexpr AnimParamName Attack{"Attack"};
inline constexpr AnimParamName SPAWN_POSE_TYPE{"SPAWN_POSE_TYPE"};
inline constexpr AnimParamName ACTIVATE_BLEND_VALUE{"ACTIVATE_BLEND_VALUE"};
inline constexpr AnimParamName WALK_TYPE{"WALK_TYPE"};
inline constexpr AnimParamName ATTACK_TYPE{"ATTACK_TYPE"};
inline constexpr AnimParamName HURT_TYPE{"HURT_TYPE"};
inline constexpr AnimParamName RUN_TYPE{"RUN_TYPE"};
inline constexpr AnimParamName CRAWL_TYPE{"CRAWL_TYPE"};
inline constexpr AnimParamName WALK_SPEED_MULTIPLIER{"WALK_SPEED_MULTIPLIER"};
inline constexpr AnimParamName RUN_SPEED_MULTIPLIER{"RUN_SPEED_MULTIPLIER"};
inline constexpr AnimParamName ATTACK_SPEED_MULTIPLIER{"ATTACK_SPEED_MULTIPLIER"};
}  // namespace AnimParam
