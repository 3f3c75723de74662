/*
 * Runs a zombie's model from loading to death, with hooks for what differs between kinds. Creation
 * or a skin message leads to ReloadModel, which replaces the model, subscribes to its root motion
 * and calls Reset; Reset also readies a model that is kept. While alive, RootMotionStep turns
 * animation movement into agent velocity, and SetDestinationImpl filters repeated targets. The
 * death methods share RagdollSwitch and DeathEffects, and Reset later restores the animator, agent
 * and collider layer that RagdollSwitch changed.
 */
#include "enemies/ZombieController.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/Enemy.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "framework/MessageSystem.h"

using Quorvel::MessageSystem;

void ZombieController::SetBool(int id, bool v) {
    // Without a model or animator the parameter calls do nothing, and GetBool answers false.
    if (engine::Animator* a = model.animator.Get()) a->SetBool(id, v);
}
void ZombieController::SetFloat(int id, float v) {
    if (engine::Animator* a = model.animator.Get()) a->SetFloat(id, v);
}
bool ZombieController::GetBool(int id) const {
    engine::Animator* a = model.animator.Get();
    return a && a->GetBool(id);
}

void ZombieController::SetSpeedParameters() {
    // Walk and run scale with the zombie's own multiplier: a base of 2 and a multiplier of 1.5
    // give 3. The attack speed is passed on unscaled.
    SetFloat(AnimParam::WALK_SPEED_MULTIPLIER, properties.baseWalkSpeed * moveSpeedMultiplier);
    SetFloat(AnimParam::RUN_SPEED_MULTIPLIER, properties.baseRunSpeed * moveSpeedMultiplier);
    SetFloat(AnimParam::ATTACK_SPEED_MULTIPLIER, properties.attackSpeedMultiplier);
}

void ZombieController::ResetFloorBools() {
    SetBool(AnimParam::IsCrawling, false);
    SetBool(AnimParam::IsPlanking, false);
    SetBool(AnimParam::IsLyingDown, false);
}

// ---- creation, activation, model load ----

void ZombieController::OnCreate() {
    LoadSkinTable();
    factoryRef = gameObject().GetComponent<FactoryReference>();
    agent = gameObject().GetComponent<engine::NavMeshAgent>();
    // Must come last: ReloadModel reads factoryRef, and the Reset inside it reads agent.
    if (model.loadAutomatically) ReloadModel(model.modelPrefab);
}

void ZombieController::OnActivate() {
    // No real target lies there, so the first destination after activation is not mistaken for the
    // one already set.
    if (ForgetsDestinationOnActivate()) currentDestination_ = engine::Vec3(kInf, kInf, kInf);
    // The flag keeps the listener single and lets OnDestroy call OnDeactivate again after a normal
    // deactivation.
    if (!subscribed_) MessageSystem<SetSkinTypeData>::AddListener(this);
    subscribed_ = true;
}

void ZombieController::OnDeactivate() {
    if (subscribed_) MessageSystem<SetSkinTypeData>::RemoveListener(this);
    subscribed_ = false;
}

void ZombieController::OnDestroy() {
    OnDeactivate();
    DetachRootMotion();
}

void ZombieController::DetachRootMotion() {
    // The old proxy may already be gone with its model; then only the handle and the id are
    // cleared.
    if (RootMotionProxy* p = subscribedProxy_.Get()) p->UnsubscribeOnAnimatorMoving(rootMotionId_);
    subscribedProxy_ = {};
    rootMotionId_ = 0;
}

void ZombieController::Handle(SetSkinTypeData data) {
    const ZombieSkinSetting* table = SkinTable();
    if (!table) {
        engine::Log::Error("{}", ZombieSkins::kMissingError);
        return;
    }
    const engine::TemplateRef* chosen = nullptr;
    switch (ZombieSkins::Choose(*table, data, LogsSkinOutOfRange(), chosen)) {
        // Leaves everything as it is, the enemy reference included.
        case ZombieSkins::Choice::NoSkinData: return;
        case ZombieSkins::Choice::Chosen: model.modelPrefab = *chosen; break;
        case ZombieSkins::Choice::NoRow: break;  // reload the template it had
    }
    // All three must hold: a model exists, the wanted template is the one it was built from, and
    // it has not been in play. Otherwise the model is built anew, even from the same template.
    if (model.instance && model.modelPrefab.path == loadedPrefab_.path && ModelUnused()) {
        // The model made at creation is still as new: keep it rather than make it twice.
        Reset();
        WarmUpAnimator();
        ModelKept();
    } else {
        ReloadModel(model.modelPrefab);
    }
    // Kinds that look up their Enemy inside ReloadModel skip this; the others do it here, whether
    // the model was kept or rebuilt.
    if (!FindsEnemyOnReload()) enemy = gameObject().GetComponent<Enemy>();
}

void ZombieController::ReloadModel(const engine::TemplateRef& tmpl) {
    // Done before the model is replaced, while the old proxy can still be reached to drop the
    // callback.
    DetachRootMotion();
    model.modelPrefab = tmpl;
    GameObjectFactory* factory = factoryRef ? factoryRef->factory.Get() : nullptr;
    // Counts attempts, while modelBuilds_ counts successes, so the version also moves on when the
    // reload fails.
    ++modelVersion_;
    if (!model.Reload(factory, &transform())) return;
    ++modelBuilds_;
    loadedPrefab_ = tmpl;
    // Frame and hand-out count start afresh with each model; ModelUnused judges by them.
    modelBuiltFrame_ = engine::Time::frameCount();
    handOutsSinceBuild_ = 0;
    WarmUpModel();
    if (RootMotionProxy* p = model.rootMotionProxy.Get()) {
        // The callback holds a handle rather than a bare pointer, so a call after the controller's
        // destruction does nothing.
        engine::Ref<ZombieController> self(this);
        rootMotionId_ = p->SubscribeOnAnimatorMoving([self] {
            if (ZombieController* c = self.Get()) c->RootMotionStep(true);
        });
        subscribedProxy_ = p;
    }
    Reset();
    WarmUpAnimator();
    if (FindsEnemyOnReload()) enemy = gameObject().GetComponent<Enemy>();
}

void ZombieController::OnSpawned(engine::Pool&) {
    ++handOutsSinceBuild_;
    handOutFrame_ = engine::Time::frameCount();
}

bool ZombieController::ModelUnused() const {
    const std::uint64_t now = engine::Time::frameCount();
    // Built in frame 100 and first handed out in frame 250, a model still counts as unused during
    // frame 250. From frame 251 on, or after a second hand-out, it does not.
    return now == modelBuiltFrame_ || (handOutsSinceBuild_ == 1 && handOutFrame_ == now);
}

void ZombieController::Reset() {
    if (!model.instance) return;
    if (engine::LODGroup* lod = model.lodGroup.Get()) lod->ForceLOD(-1);
    if (useRagdoll)
        if (RagdollController* r = model.ragdoll.Get()) r->DisableRagdoll();
    if (engine::Animator* a = model.animator.Get()) {
        // A ragdoll death switched the animator off, so it is switched on before the rebind.
        a->SetEnabled(true);
        if (RebindsOnReset()) {
            const engine::AnimatorCullingMode culling = a->cullingMode;
            // Culling is lifted only for the rebind, so that it does not depend on the model being
            // visible; the model's own mode is then put back.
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
    // The setters are called with their own fields to write the remembered values into the
    // animator, which may be new or freshly rebound.
    SetSpawnPoseBlendValue(spawnPoseTypeBlendValue);
    SetSpawnActivateTypeBlendValue(spawnActivateTypeBlendValue);
    SetUseSpawnActivateAnimation(useSpawnActivateAnimation);
    DrawStyles();
    if (DissolveController* d = model.dissolvecontroller.Get()) d->Reset();
    model.SetCollidersLayer(model.defaultLayer);
}

// ---- attack, variation ----

void ZombieController::StopAttacking() { SetBool(AnimParam::IsAttacking, false); }
bool ZombieController::IsAttacking() { return GetBool(AnimParam::IsAttacking); }

void ZombieController::AnimationVariation() {
    engine::Animator* a = model.animator.Get();
    if (!a || a->layerCount() == 0) return;
    // Re-enters the current state at a random point without blending, so zombies sharing a clip
    // fall out of step: 0.4 starts 40 percent into it.
    a->CrossFade(a->GetCurrentAnimatorStateInfo(0).fullPathHash, 0, 0, engine::Random::Range(0.0f, 1.0f));
}

// ---- spawn values and wake-up ----

void ZombieController::SetSpawnPoseBlendValue(float v) {
    spawnPoseTypeBlendValue = v;
    SetFloat(AnimParam::SPAWN_POSE_TYPE, v);
}
void ZombieController::SetSpawnActivateTypeBlendValue(float v) {
    spawnActivateTypeBlendValue = v;
    SetFloat(AnimParam::ACTIVATE_BLEND_VALUE, v);
}
void ZombieController::SetUseSpawnActivateAnimation(bool b) {
    useSpawnActivateAnimation = b;
    SetBool(AnimParam::UseSpawnActivateAnimation, b);
}

void ZombieController::Activate() {
    if (!useSpawnActivateAnimation) return;
    activateTimer = activateDuration;
    SetBool(AnimParam::IsActivated, true);
}

void ZombieController::OnActivateAnimationExiting() {
    // Cuts the remaining wait short, however much of activateDuration was left.
    if (endWaitWhenActivateAnimationDone) activateTimer = 0.01f;
}

// ---- root motion and destination ----

void ZombieController::RootMotionStep(bool relayed) {
    engine::NavMeshAgent* ag = agent.Get();
    engine::Animator* a = model.animator.Get();
    if (!rootMotion.useRootMotion || !ag || !a || !ag->isActiveAndEnabled() || !ag->isOnNavMesh()) return;
    // Within stopping distance neither velocity nor rotation is written any more.
    if (ag->RemainingDistanceAtMost(ag->stoppingDistance)) return;
    const float dt = engine::Time::deltaTime();
    // Turns the animators' step into a speed: 0.05 units in 0.02 seconds give 2.5 per second. For
    // a tiny or zero dt the division would blow up, so the agent keeps its velocity.
    if (dt > 0.0002f) ag->SetVelocity(a->deltaPosition() / dt);
    const engine::Vec3 desired = ag->desiredVelocity();
    const bool mayTurn = ag->updateRotation || !TurnsOnlyWithAgentRotation();
    if (rootMotion.useRotate && mayTurn && desired != engine::Vec3(0)) {
        const engine::Quat to = engine::math::LookRotation(desired, engine::Vec3(0, 1, 0));
        // The agent moves this object in the same animation phase, right
        // after the animators: the turn is written with that move, once.
        const bool queue = relayed && &ag->gameObject() == &gameObject();
        // A queued turn reaches the transform only with the agent's move, so the start angle comes
        // from the agent as well.
        const engine::Quat now = queue ? ag->bodyRotation() : transform().rotation();
        // Limits the turn per step: an angularSpeed of 120 over 0.02 seconds allows 2.4.
        const engine::Quat next = engine::math::RotateTowards(now, to, ag->angularSpeed * dt);
        if (queue)
            ag->QueueRotation(next);
        else
            transform().SetRotation(next);
    }
}

void ZombieController::SetDestinationImpl(const engine::Vec3& target) {
    engine::NavMeshAgent* ag = agent.Get();
    if (!ag || !ag->isActiveAndEnabled()) return;
    // An unchanged target is skipped only while a path exists; if the path was lost, the same
    // target is requested again.
    if (engine::math::Approximately(target.x, currentDestination_.x) &&
        engine::math::Approximately(target.y, currentDestination_.y) &&
        engine::math::Approximately(target.z, currentDestination_.z) && ag->hasPath())
        return;
    ag->SetDestination(target);
    // Stored only after the request, so a target refused because the agent was inactive is not
    // remembered as set.
    currentDestination_ = target;
}

bool ZombieController::IsReachedDestinationImpl() {
    engine::NavMeshAgent* ag = agent.Get();
    // Having no path, a pending one or a partial one is not arrival, so a zombie that was never
    // sent anywhere answers false.
    if (!ag || !ag->hasPath() || ag->pathPending() || ag->pathStatus() != engine::NavMeshPathStatus::PathComplete) return false;
    return ag->RemainingDistanceAtMost(ag->stoppingDistance);
}

// ---- death ----

void ZombieController::RagdollSwitch() {
    // Animator and agent stop before the ragdoll starts, since both would otherwise go on moving
    // what physics now drives.
    if (engine::Animator* a = model.animator.Get()) a->SetEnabled(false);
    if (engine::NavMeshAgent* ag = agent.Get()) ag->SetEnabled(false);
    if (RagdollController* r = model.ragdoll.Get()) r->EnableRagdoll(true);
    model.SetCollidersLayer(model.ignoreRaycastLayer);
}

void ZombieController::DeathEffects() {
    // Each effect is optional; a model lacking one still plays the others.
    if (DissolveController* d = model.dissolvecontroller.Get()) d->StartDissolve();
    if (DissolveSmokeEffect* s = model.dissolveSmokeEffect.Get()) s->StartSmoking();
    if (ShadowPositionToGround* s = model.shadow.Get()) s->StartHideShadow();
}

void ZombieController::Die() {
    if (useRagdoll) RagdollSwitch();
    DeathEffects();
}

void ZombieController::DieWithForce(engine::Rigidbody* rb, const engine::Vec3& force, engine::ForceMode mode) {
    if (useRagdoll) {
        RagdollSwitch();
        // The push follows RagdollSwitch, so it acts on a body the ragdoll already drives. Without
        // useRagdoll there is no push and only the effects play.
        if (rb) rb->AddForce(force, mode);
    }
    DeathEffects();
}

void ZombieController::DieWithExplosiveForce(engine::Rigidbody* rb, float amount, const engine::Vec3& position, float radius) {
    if (useRagdoll) {
        RagdollSwitch();
        // The 0 adds no upward lift, so the push points straight away from the blast position.
        if (rb) rb->AddExplosionForce(amount, position, radius, 0, engine::ForceMode::Impulse);
    }
    DeathEffects();
}

// The fields every zombie controller reads from its scene or template.
SHAMBLE_COMPONENT(ZombieController) {
    // The base fields are declared first; agent, factoryRef and enemy are absent here because they
    // are looked up at run time.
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
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesZombieControllerTypes(engine::TypeRegistry& types) {
    types.Register<ZombieController>();
}
// registered types (convert_registration.py): end
