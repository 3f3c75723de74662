#include "enemies/ZombieKindController.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/Enemy.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "framework/MessageSystem.h"
#include "engine/data/Registration.h"

using Quorvel::MessageSystem;

void ZombieKindController::SetBool(const char* name, bool v) {
    if (engine::Animator* a = model.animator.Get()) a->SetBool(name, v);
}
void ZombieKindController::SetFloat(const char* name, float v) {
    if (engine::Animator* a = model.animator.Get()) a->SetFloat(name, v);
}
bool ZombieKindController::GetBool(const char* name) const {
    engine::Animator* a = model.animator.Get();
    return a && a->GetBool(name);
}
void ZombieKindController::SetAgentSpeed(float v) {
    if (engine::NavMeshAgent* ag = agent.Get()) ag->speed = v;
}

// ---- creation, activation, model load ----

void ZombieKindController::OnCreate() {
    LoadSkinTable();
    factoryRef = gameObject().GetComponent<FactoryReference>();
    agent = gameObject().GetComponent<engine::NavMeshAgent>();
    if (model.loadAutomatically) ReloadModel(model.modelPrefab);
}

void ZombieKindController::OnActivate() {
    if (ForgetsDestinationOnActivate()) currentDestination_ = engine::Vec3(kInf, kInf, kInf);
    if (!subscribed_) MessageSystem<SetSkinTypeData>::AddListener(this);
    subscribed_ = true;
}

void ZombieKindController::OnDeactivate() {
    if (subscribed_) MessageSystem<SetSkinTypeData>::RemoveListener(this);
    subscribed_ = false;
}

void ZombieKindController::OnDestroy() {
    OnDeactivate();
    DetachRootMotion();
}

void ZombieKindController::DetachRootMotion() {
    if (RootMotionProxy* p = subscribedProxy_.Get()) p->UnsubscribeOnAnimatorMoving(rootMotionId_);
    subscribedProxy_ = {};
    rootMotionId_ = 0;
}

void ZombieKindController::Handle(SetSkinTypeData data) {
    const ZombieSkinSetting* table = SkinTable();
    if (!table) {
        engine::Log::Error("{}", ZombieSkins::kMissingError);
        return;
    }
    engine::TemplateRef chosen;
    switch (ZombieSkins::Choose(*table, data, LogsSkinOutOfRange(), chosen)) {
        case ZombieSkins::Choice::NoSkinData: return;
        case ZombieSkins::Choice::Chosen: model.modelPrefab = chosen; break;
        case ZombieSkins::Choice::NoRow: break;  // reload the template it had
    }
    ReloadModel(model.modelPrefab);
    if (!FindsEnemyOnReload()) enemy = gameObject().GetComponent<Enemy>();
}

void ZombieKindController::ReloadModel(const engine::TemplateRef& tmpl) {
    DetachRootMotion();
    model.modelPrefab = tmpl;
    GameObjectFactory* factory = factoryRef ? factoryRef->factory.Get() : nullptr;
    if (!model.Reload(factory, &transform())) return;
    if (RootMotionProxy* p = model.rootMotionProxy.Get()) {
        engine::Ref<ZombieKindController> self(this);
        rootMotionId_ = p->SubscribeOnAnimatorMoving([self] {
            if (ZombieKindController* c = self.Get()) c->OnAnimatorMoving();
        });
        subscribedProxy_ = p;
    }
    Reset();
    if (FindsEnemyOnReload()) enemy = gameObject().GetComponent<Enemy>();
}

void ZombieKindController::Reset() {
    if (!model.instance) return;
    if (engine::LODGroup* lod = model.lodGroup.Get()) lod->ForceLOD(-1);
    if (useRagdoll)
        if (RagdollController* r = model.ragdoll.Get()) r->DisableRagdoll();
    if (engine::Animator* a = model.animator.Get()) {
        a->SetEnabled(true);
        if (RebindsOnReset()) {
            const engine::AnimatorCullingMode culling = a->cullingMode;
            a->cullingMode = engine::AnimatorCullingMode::AlwaysAnimate;
            a->Rebind();
            a->cullingMode = culling;
        }
    }
    if (engine::NavMeshAgent* ag = agent.Get()) {
        if (ag->hasPath()) ag->ResetPath();
        ag->SetVelocity(engine::Vec3(0));
        ag->SetEnabled(true);
    }
    SetSpawnPoseBlendValue(spawnPoseTypeBlendValue);
    SetSpawnActivateTypeBlendValue(spawnActivateTypeBlendValue);
    SetUseSpawnActivateAnimation(useSpawnActivateAnimation);
    if (DissolveController* d = model.dissolvecontroller.Get()) d->Reset();
    model.SetCollidersLayer(model.defaultLayer);
}

// ---- locomotion, attack, hurt ----

void ZombieKindController::StopAttacking() { SetBool(AnimParam::IsAttacking, false); }
bool ZombieKindController::IsAttacking() { return GetBool(AnimParam::IsAttacking); }
bool ZombieKindController::IsMoving() const { return GetBool(AnimParam::IsMoving); }
bool ZombieKindController::IsHurting() const { return GetBool(AnimParam::IsHurting); }
void ZombieKindController::SetAgentMoveSpeed() { SetAgentSpeed(moveSpeed); }

void ZombieKindController::Move() {
    SetAgentSpeed(moveSpeed);
    ResetBools();
    SetBool(AnimParam::IsMoving, true);
}

void ZombieKindController::Idle() {
    ResetBools();
    SetBool(AnimParam::IsIdling, true);
}

void ZombieKindController::Hurt() {
    engine::Animator* a = model.animator.Get();
    if (!a || !a->GetBool(AnimParam::IsPlayHurtAnimationWhenHurt)) return;
    hurtTimer = hurtDuration;
    a->SetBool(AnimParam::IsHurting, true);
    a->SetTrigger(AnimParam::Hurt);
}

void ZombieKindController::AnimationVariation() {
    engine::Animator* a = model.animator.Get();
    if (!a || a->layerCount() == 0) return;
    a->CrossFade(a->GetCurrentAnimatorStateInfo(0).fullPathHash, 0, 0, engine::Random::Range(0.0f, 1.0f));
}

// ---- spawn values and wake-up ----

void ZombieKindController::SetSpawnPoseBlendValue(float v) {
    spawnPoseTypeBlendValue = v;
    SetFloat(AnimParam::SPAWN_POSE_TYPE, v);
}
void ZombieKindController::SetSpawnActivateTypeBlendValue(float v) {
    spawnActivateTypeBlendValue = v;
    SetFloat(AnimParam::ACTIVATE_BLEND_VALUE, v);
}
void ZombieKindController::SetUseSpawnActivateAnimation(bool b) {
    useSpawnActivateAnimation = b;
    SetBool(AnimParam::UseSpawnActivateAnimation, b);
    SetBool(AnimParam::IsSpawnActivateAnimationDone, !b);
}

void ZombieKindController::Activate() {
    if (!useSpawnActivateAnimation) return;
    activateTimer = activateDuration;
    SetBool(AnimParam::IsActivated, true);
}

void ZombieKindController::OnActivateAnimationExiting() {
    if (endWaitWhenActivateAnimationDone) activateTimer = 0.01f;
}

void ZombieKindController::Update() {
    if (!enemy) enemy = gameObject().GetComponent<Enemy>();
    Enemy* e = enemy.Get();
    const float dt = engine::Time::deltaTime();
    engine::NavMeshAgent* ag = agent.Get();
    // The zombie stands while it strikes; the attack states land the hits.
    if (e && e->attackCallFlag() == Enemy::FUNCTION_CALL_FLAG::INVOKE) {
        ResetBools();
        SetAgentSpeed(0);
        SetBool(AnimParam::IsAttacking, true);
    }
    if (activateTimer > 0) {
        SetAgentSpeed(0);
        if (ag) ag->updateRotation = false;
        activateTimer -= dt;
        if (e) e->faceTargetOn = false;
        if (activateTimer <= 0) {
            if (IsMoving()) SetAgentSpeed(moveSpeed);
            if (ag) ag->updateRotation = true;
            if (e) e->faceTargetOn = true;
        }
        return;
    }
    if (hurtTimer > 0) {
        SetAgentSpeed(0);
        hurtTimer -= dt;
        if (hurtTimer <= 0) {
            SetBool(AnimParam::IsHurting, false);
            if (IsMoving()) SetAgentSpeed(moveSpeed);
        }
    }
    UpdateAwake(dt);
}

// ---- root motion and destination ----

void ZombieKindController::OnAnimatorMoving() {
    engine::NavMeshAgent* ag = agent.Get();
    engine::Animator* a = model.animator.Get();
    if (!rootMotion.useRootMotion || !ag || !a || !ag->isActiveAndEnabled() || !ag->isOnNavMesh()) return;
    if (ag->remainingDistance() <= ag->stoppingDistance) return;
    const float dt = engine::Time::deltaTime();
    if (dt > 0.0002f) ag->SetVelocity(a->deltaPosition() / dt);
    const engine::Vec3 desired = ag->desiredVelocity();
    // Unlike the walker, these kinds turn even while the agent's own rotation is off.
    if (rootMotion.useRotate && desired != engine::Vec3(0)) {
        const engine::Quat to = engine::math::LookRotation(desired, engine::Vec3(0, 1, 0));
        transform().SetRotation(engine::math::RotateTowards(transform().rotation(), to, ag->angularSpeed * dt));
    }
}

void ZombieKindController::SetDestinationImpl(const engine::Vec3& target) {
    engine::NavMeshAgent* ag = agent.Get();
    if (!ag || !ag->isActiveAndEnabled()) return;
    if (engine::math::Approximately(target.x, currentDestination_.x) &&
        engine::math::Approximately(target.y, currentDestination_.y) &&
        engine::math::Approximately(target.z, currentDestination_.z) && ag->hasPath())
        return;
    ag->SetDestination(target);
    currentDestination_ = target;
}

bool ZombieKindController::IsReachedDestinationImpl() {
    engine::NavMeshAgent* ag = agent.Get();
    if (!ag || !ag->hasPath() || ag->pathPending() || ag->pathStatus() != engine::NavMeshPathStatus::PathComplete) return false;
    return ag->remainingDistance() <= ag->stoppingDistance;
}

// ---- death ----

void ZombieKindController::RagdollSwitch() {
    if (engine::Animator* a = model.animator.Get()) a->SetEnabled(false);
    if (engine::NavMeshAgent* ag = agent.Get()) ag->SetEnabled(false);
    if (RagdollController* r = model.ragdoll.Get()) r->EnableRagdoll(true);
    model.SetCollidersLayer(model.ignoreRaycastLayer);
}

void ZombieKindController::DeathEffects() {
    if (DissolveController* d = model.dissolvecontroller.Get()) d->StartDissolve();
    if (DissolveSmokeEffect* s = model.dissolveSmokeEffect.Get()) s->StartSmoking();
    if (ShadowPositionToGround* s = model.shadow.Get()) s->StartHideShadow();
}

void ZombieKindController::Die() {
    if (useRagdoll) RagdollSwitch();
    DeathEffects();
}

void ZombieKindController::DieWithForce(engine::Rigidbody* rb, const engine::Vec3& force, engine::ForceMode mode) {
    if (useRagdoll) {
        RagdollSwitch();
        if (rb) rb->AddForce(force, mode);
    }
    DeathEffects();
}

void ZombieKindController::DieWithExplosiveForce(engine::Rigidbody* rb, float amount, const engine::Vec3& position, float radius) {
    if (useRagdoll) {
        RagdollSwitch();
        if (rb) rb->AddExplosionForce(amount, position, radius, 0, engine::ForceMode::Impulse);
    }
    DeathEffects();
}

// ---- scene files ----

SHAMBLE_COMPONENT(ZombieKindController) {
    t.Base<GenericController>();
    SHAMBLE_FIELD(spawnPoseTypeBlendValue);
    SHAMBLE_FIELD(spawnActivateTypeBlendValue);
    SHAMBLE_FIELD(useSpawnActivateAnimation);
    SHAMBLE_FIELD(moveStyle);
    SHAMBLE_FIELD(moveSpeedMultiplier);
    SHAMBLE_FIELD(useRagdoll);
    SHAMBLE_FIELD(rootMotion);
    SHAMBLE_FIELD(model);
    SHAMBLE_FIELD(properties);
    SHAMBLE_FIELD(activateDuration);
    SHAMBLE_FIELD(endWaitWhenActivateAnimationDone);
    SHAMBLE_FIELD(hurtDuration);
    SHAMBLE_FIELD(moveSpeed);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesZombieKindControllerTypes(engine::TypeRegistry& types) {
    types.Register<ZombieKindController>();
}
// registered types (convert_registration.py): end
