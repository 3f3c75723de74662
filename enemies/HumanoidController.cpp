#include "enemies/HumanoidController.h"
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

namespace {
template <class E>
E Next(E current, int count) {
    const int v = static_cast<int>(current);
    return static_cast<E>(v >= 0 && v < count - 1 ? v + 1 : 0);
}
}  // namespace

const ZombieSkinSetting* HumanoidController::zombieSkinsRes() {
    return engine::Engine::Get().Service<ZombieSkinsRes<HumanoidController>>().Get();
}

void HumanoidController::SetBool(const char* name, bool v) {
    if (engine::Animator* a = model.animator.Get()) a->SetBool(name, v);
}
void HumanoidController::SetFloat(const char* name, float v) {
    if (engine::Animator* a = model.animator.Get()) a->SetFloat(name, v);
}

// ---- creation, activation, model load ----

void HumanoidController::OnCreate() {
    engine::Engine::Get().Service<ZombieSkinsRes<HumanoidController>>().LoadIfEmpty();
    factoryRef = gameObject().GetComponent<FactoryReference>();
    agent = gameObject().GetComponent<engine::NavMeshAgent>();
    if (model.loadAutomatically) ReloadModel(model.modelPrefab);
}

void HumanoidController::OnActivate() {
    currentDestination_ = engine::Vec3(kInf, kInf, kInf);
    if (!subscribed_) MessageSystem<SetSkinTypeData>::AddListener(this);
    subscribed_ = true;
}

void HumanoidController::OnDeactivate() {
    if (subscribed_) MessageSystem<SetSkinTypeData>::RemoveListener(this);
    subscribed_ = false;
}

void HumanoidController::OnDestroy() {
    OnDeactivate();
    DetachRootMotion();
}

void HumanoidController::DetachRootMotion() {
    if (RootMotionProxy* p = subscribedProxy_.Get()) p->UnsubscribeOnAnimatorMoving(rootMotionId_);
    subscribedProxy_ = {};
    rootMotionId_ = 0;
}

void HumanoidController::Handle(SetSkinTypeData data) {
    const ZombieSkinSetting* table = zombieSkinsRes();
    if (!table) {
        engine::Log::Error("{}", ZombieSkins::kMissingError);
        return;
    }
    engine::TemplateRef chosen;
    switch (ZombieSkins::Choose(*table, data, true, chosen)) {
        case ZombieSkins::Choice::NoSkinData: return;
        case ZombieSkins::Choice::Chosen: model.modelPrefab = chosen; break;
        case ZombieSkins::Choice::NoRow: break;  // reload the template it had
    }
    ReloadModel(model.modelPrefab);
}

void HumanoidController::ReloadModel(const engine::TemplateRef& tmpl) {
    DetachRootMotion();
    model.modelPrefab = tmpl;
    GameObjectFactory* factory = factoryRef ? factoryRef->factory.Get() : nullptr;
    if (!model.Reload(factory, &transform())) return;
    // Warm-up: the ragdoll's switch and the first parameter read.
    if (RagdollController* r = model.ragdoll.Get()) {
        r->EnableRagdoll(true);
        r->DisableRagdoll();
    }
    if (engine::Animator* a = model.animator.Get()) (void)a->GetFloat(AnimParam::ATTACK_TYPE);

    if (RootMotionProxy* p = model.rootMotionProxy.Get()) {
        engine::Ref<HumanoidController> self(this);
        rootMotionId_ = p->SubscribeOnAnimatorMoving([self] {
            if (HumanoidController* c = self.Get()) c->OnAnimatorMoving();
        });
        subscribedProxy_ = p;
    }
    Reset();
    if (engine::Animator* a = model.animator.Get()) {
        (void)a->GetBool(AnimParam::IsPlayHurtAnimationWhenHurt);
        a->SetTrigger(AnimParam::Hurt);
        a->ResetTrigger(AnimParam::Hurt);
        a->SetBool(AnimParam::IsAttacking, true);
        a->SetBool(AnimParam::IsAttacking, false);
    }
    enemy = gameObject().GetComponent<Enemy>();
}

void HumanoidController::Reset() {
    if (!model.instance) return;
    if (engine::LODGroup* lod = model.lodGroup.Get()) lod->ForceLOD(-1);
    if (useRagdoll)
        if (RagdollController* r = model.ragdoll.Get()) r->DisableRagdoll();
    if (engine::Animator* a = model.animator.Get()) {
        const engine::AnimatorCullingMode culling = a->cullingMode;
        a->cullingMode = engine::AnimatorCullingMode::AlwaysAnimate;
        a->SetEnabled(true);
        a->Rebind();
        a->cullingMode = culling;
    }
    if (engine::NavMeshAgent* ag = agent.Get()) {
        if (ag->hasPath()) ag->ResetPath();
        ag->SetVelocity(engine::Vec3(0));
        ag->SetEnabled(true);
    }
    SetSpawnPoseBlendValue(spawnPoseTypeBlendValue);
    SetSpawnActivateTypeBlendValue(spawnActivateTypeBlendValue);
    SetUseSpawnActivateAnimation(useSpawnActivateAnimation);
    SetAttackStyle(RandomAttackStyle());
    SetWalkStyle(RandomWalkStyle());
    SetHurtStyle(RandomHurtStyle());
    SetRunStyle(RandomRunStyle());
    if (DissolveController* d = model.dissolvecontroller.Get()) d->Reset();
    model.SetCollidersLayer(model.defaultLayer);
}

// ---- attack, locomotion, stances ----

void HumanoidController::Attack() { SetBool(AnimParam::IsAttacking, true); }
void HumanoidController::StopAttacking() { SetBool(AnimParam::IsAttacking, false); }
bool HumanoidController::IsAttacking() {
    engine::Animator* a = model.animator.Get();
    return a && a->GetBool(AnimParam::IsAttacking);
}
void HumanoidController::Attack(ATTACK_STYLE style) {
    SetAttackStyle(style);
    Attack();
}

void HumanoidController::ChangeStance(ZOMBIE_STANCE stance) {
    SetBool(AnimParam::StanceStanding, false);
    SetBool(AnimParam::StanceFlooring, false);
    SetBool(stance == ZOMBIE_STANCE::STANDING ? AnimParam::StanceStanding : AnimParam::StanceFlooring, true);
}

void HumanoidController::ResetBools(ZOMBIE_STANCE stance) {
    if (stance == ZOMBIE_STANCE::STANDING) {
        SetBool(AnimParam::IsIdling, false);
        SetBool(AnimParam::IsWalking, false);
        SetBool(AnimParam::IsRunning, false);
        SetBool(AnimParam::IsWalkingSad, false);
    } else {
        SetBool(AnimParam::IsCrawling, false);
        SetBool(AnimParam::IsPlanking, false);
        SetBool(AnimParam::IsLyingDown, false);
    }
}

void HumanoidController::Move() {
    switch (moveStyle) {
        case MoveStyle::WALK:
            ChangeStance(ZOMBIE_STANCE::STANDING);
            ResetBools(ZOMBIE_STANCE::STANDING);
            SetBool(AnimParam::IsWalking, true);
            break;
        case MoveStyle::RUN:
            ChangeStance(ZOMBIE_STANCE::STANDING);
            ResetBools(ZOMBIE_STANCE::STANDING);
            SetBool(AnimParam::IsRunning, true);
            break;
        case MoveStyle::CRAWL:
            ChangeStance(ZOMBIE_STANCE::FLOORING);
            ResetBools(ZOMBIE_STANCE::FLOORING);
            SetBool(AnimParam::IsCrawling, true);
            break;
        default: break;  // an unknown style leaves the bools as they were
    }
}

void HumanoidController::Idle() {
    ChangeStance(ZOMBIE_STANCE::STANDING);
    ResetBools(ZOMBIE_STANCE::STANDING);
    SetBool(AnimParam::IsIdling, true);
}

void HumanoidController::Plank() {
    ChangeStance(ZOMBIE_STANCE::FLOORING);
    ResetBools(ZOMBIE_STANCE::FLOORING);
    SetBool(AnimParam::IsPlanking, true);
}

void HumanoidController::Run(RUN_STYLE style) {
    SetRunStyle(style);
    moveStyle = MoveStyle::RUN;
    Move();
}

void HumanoidController::Hurt() {
    engine::Animator* a = model.animator.Get();
    if (!a || !a->GetBool(AnimParam::IsPlayHurtAnimationWhenHurt)) return;
    SetHurtStyle(RandomHurtStyle());
    a->SetTrigger(AnimParam::Hurt);
}

void HumanoidController::Hurt(HURT_STYLE style) {
    SetHurtStyle(style);
    if (engine::Animator* a = model.animator.Get()) a->SetTrigger(AnimParam::Hurt);
}

void HumanoidController::AnimationVariation() {
    engine::Animator* a = model.animator.Get();
    if (!a || a->layerCount() == 0) return;
    a->CrossFade(a->GetCurrentAnimatorStateInfo(0).fullPathHash, 0, 0, engine::Random::Range(0.0f, 1.0f));
}

// ---- styles ----

HumanoidController::ATTACK_STYLE HumanoidController::RandomAttackStyle() {
    return static_cast<ATTACK_STYLE>(engine::Random::Range(0, AttackStylesCount()));
}
HumanoidController::WALK_STYLE HumanoidController::RandomWalkStyle() {
    return static_cast<WALK_STYLE>(engine::Random::Range(0, WalkStylesCount()));
}
HumanoidController::HURT_STYLE HumanoidController::RandomHurtStyle() {
    if (hurtList.empty())
        for (int i = 0; i < 5; ++i) hurtList.push_back(static_cast<HURT_STYLE>(i));
    return hurtList[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(hurtList.size())))];
}
HumanoidController::RUN_STYLE HumanoidController::RandomRunStyle() { return static_cast<RUN_STYLE>(engine::Random::Range(0, 2)); }
HumanoidController::CRAWL_STYLE HumanoidController::RandomCrawlStyle() {
    return static_cast<CRAWL_STYLE>(engine::Random::Range(0, 3));
}

void HumanoidController::SetAttackStyle(ATTACK_STYLE s) {
    attackStyle = s;
    SetFloat(AnimParam::ATTACK_TYPE, static_cast<float>(s));
}
void HumanoidController::SetWalkStyle(WALK_STYLE s) {
    walkStyle = s;
    SetFloat(AnimParam::WALK_TYPE, static_cast<float>(s));
}
void HumanoidController::SetHurtStyle(HURT_STYLE s) {
    hurtStyle = s;
    SetFloat(AnimParam::HURT_TYPE, static_cast<float>(s));
}
void HumanoidController::SetRunStyle(RUN_STYLE s) {
    runStyle = s;
    SetFloat(AnimParam::RUN_TYPE, static_cast<float>(s));
}
void HumanoidController::SetCrawlStyle(CRAWL_STYLE s) {
    crawlStyle = s;
    SetFloat(AnimParam::CRAWL_TYPE, static_cast<float>(s));
}

HumanoidController::ATTACK_STYLE HumanoidController::GetNextAttackStyle() const { return Next(attackStyle, 3); }
HumanoidController::WALK_STYLE HumanoidController::GetNextWalkStyle() const { return Next(walkStyle, 7); }
HumanoidController::HURT_STYLE HumanoidController::GetNextHurtStyle() const { return Next(hurtStyle, 5); }
HumanoidController::RUN_STYLE HumanoidController::GetNextRunStyle() const { return Next(runStyle, 2); }
HumanoidController::CRAWL_STYLE HumanoidController::GetNextCrawlStyle() const { return Next(crawlStyle, 3); }

// ---- spawn values and wake-up ----

void HumanoidController::SetSpawnPoseBlendValue(float v) {
    spawnPoseTypeBlendValue = v;
    SetFloat(AnimParam::SPAWN_POSE_TYPE, v);
}
void HumanoidController::SetSpawnActivateTypeBlendValue(float v) {
    spawnActivateTypeBlendValue = v;
    SetFloat(AnimParam::ACTIVATE_BLEND_VALUE, v);
}
void HumanoidController::SetUseSpawnActivateAnimation(bool b) {
    useSpawnActivateAnimation = b;
    SetBool(AnimParam::UseSpawnActivateAnimation, b);
}

void HumanoidController::Activate() {
    if (!useSpawnActivateAnimation) return;
    activateTimer = activateDuration;
    SetBool(AnimParam::IsActivated, true);
}

void HumanoidController::OnActivateAnimationExiting() {
    if (endWaitWhenActivateAnimationDone) activateTimer = 0.01f;
}

void HumanoidController::Update() {
    if (!enemy) enemy = gameObject().GetComponent<Enemy>();
    Enemy* e = enemy.Get();
    if (e && e->attackCallFlag() == Enemy::FUNCTION_CALL_FLAG::INVOKE) SetBool(AnimParam::IsAttacking, true);
    SetFloat(AnimParam::WALK_SPEED_MULTIPLIER, properties.baseWalkSpeed * moveSpeedMultiplier);
    SetFloat(AnimParam::RUN_SPEED_MULTIPLIER, properties.baseRunSpeed * moveSpeedMultiplier);
    SetFloat(AnimParam::ATTACK_SPEED_MULTIPLIER, properties.attackSpeedMultiplier);
    if (activateTimer > 0) {
        engine::NavMeshAgent* ag = agent.Get();
        if (ag) ag->updateRotation = false;
        activateTimer -= engine::Time::deltaTime();
        if (e) e->faceTargetOn = false;
        if (activateTimer <= 0) {
            if (ag) ag->updateRotation = true;
            if (e) e->faceTargetOn = true;
        }
    }
}

// ---- root motion and destination ----

void HumanoidController::OnAnimatorMoving() {
    engine::NavMeshAgent* ag = agent.Get();
    engine::Animator* a = model.animator.Get();
    if (!rootMotion.useRootMotion || !ag || !a || !ag->isActiveAndEnabled() || !ag->isOnNavMesh()) return;
    if (ag->remainingDistance() <= ag->stoppingDistance) return;
    const float dt = engine::Time::deltaTime();
    if (dt > 0.0002f) ag->SetVelocity(a->deltaPosition() / dt);
    const engine::Vec3 desired = ag->desiredVelocity();
    if (rootMotion.useRotate && ag->updateRotation && desired != engine::Vec3(0)) {
        const engine::Quat to = engine::math::LookRotation(desired, engine::Vec3(0, 1, 0));
        transform().SetRotation(engine::math::RotateTowards(transform().rotation(), to, ag->angularSpeed * dt));
    }
}

void HumanoidController::SetDestination(const engine::Vec3& target) {
    engine::NavMeshAgent* ag = agent.Get();
    if (!ag || !ag->isActiveAndEnabled()) return;
    if (engine::math::Approximately(target.x, currentDestination_.x) &&
        engine::math::Approximately(target.y, currentDestination_.y) &&
        engine::math::Approximately(target.z, currentDestination_.z) && ag->hasPath())
        return;
    ag->SetDestination(target);
    currentDestination_ = target;
}

bool HumanoidController::IsReachedDestination() {
    engine::NavMeshAgent* ag = agent.Get();
    if (!ag || !ag->hasPath() || ag->pathPending() || ag->pathStatus() != engine::NavMeshPathStatus::PathComplete) return false;
    return ag->remainingDistance() <= ag->stoppingDistance;
}

// ---- death ----

void HumanoidController::RagdollSwitch() {
    if (engine::Animator* a = model.animator.Get()) a->SetEnabled(false);
    if (engine::NavMeshAgent* ag = agent.Get()) ag->SetEnabled(false);
    if (RagdollController* r = model.ragdoll.Get()) r->EnableRagdoll(true);
    model.SetCollidersLayer(model.ignoreRaycastLayer);
}

void HumanoidController::DeathEffects() {
    if (DissolveController* d = model.dissolvecontroller.Get()) d->StartDissolve();
    if (DissolveSmokeEffect* s = model.dissolveSmokeEffect.Get()) s->StartSmoking();
    if (ShadowPositionToGround* s = model.shadow.Get()) s->StartHideShadow();
}

void HumanoidController::Die() {
    if (useRagdoll) RagdollSwitch();
    DeathEffects();
}

void HumanoidController::DieWithForce(engine::Rigidbody* rb, const engine::Vec3& force, engine::ForceMode mode) {
    if (useRagdoll) {
        RagdollSwitch();
        if (rb) rb->AddForce(force, mode);
    }
    DeathEffects();
}

void HumanoidController::DieWithExplosiveForce(engine::Rigidbody* rb, float amount, const engine::Vec3& position, float radius) {
    if (useRagdoll) {
        RagdollSwitch();
        if (rb) rb->AddExplosionForce(amount, position, radius, 0, engine::ForceMode::Impulse);
    }
    DeathEffects();
}

// ---- scene files ----

SHAMBLE_ENUM(HumanoidController::ZOMBIE_STANCE, {{"STANDING", 0}, {"FLOORING", 1}});
SHAMBLE_ENUM(HumanoidController::WALK_STYLE, {{"SHAMBLE", 0}, {"SHAMBLE_ZH1", 1}, {"SAD", 2}, {"OLD_MAN", 3},
                                                      {"SCARY_CLOWN", 4}, {"BOLD", 5}, {"walk_f", 6}});
SHAMBLE_ENUM(HumanoidController::ATTACK_STYLE, {{"LEFT_HOOK", 0}, {"RIGHT_SWING", 1}, {"SLOW_CLAW", 2}});
SHAMBLE_ENUM(HumanoidController::HURT_STYLE, {{"STOMACH_FLINCH", 0}, {"FACE_PUNCH", 1}, {"FACE_PUNCH_TWO", 2},
                                                      {"HIT_HEAD", 3}, {"specialidle_hithead2", 4}});
SHAMBLE_ENUM(HumanoidController::RUN_STYLE, {{"LUMBERING_RUN", 0}, {"SCARY_JOY_RUN", 1}});
SHAMBLE_ENUM(HumanoidController::CRAWL_STYLE, {{"FLOOR_CREEP", 0}, {"SLOW_CRAWL", 1}, {"FAST_CRAWL", 2}});

SHAMBLE_RECORD_AS(HumanoidController::Properties, "HumanoidController.Properties") {
    SHAMBLE_FIELD(baseWalkSpeed);
    SHAMBLE_FIELD(baseRunSpeed);
    SHAMBLE_FIELD(attackSpeedMultiplier);
}
SHAMBLE_RECORD_AS(HumanoidController::RootMotionSettings, "HumanoidController.RootMotionSettings") {
    SHAMBLE_FIELD(useRootMotion);
    SHAMBLE_FIELD(useRotate);
}

SHAMBLE_COMPONENT(HumanoidController) {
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
    SHAMBLE_FIELD(walkStyle);
    SHAMBLE_FIELD(attackStyle);
    SHAMBLE_FIELD(hurtStyle);
    SHAMBLE_FIELD(runStyle);
    SHAMBLE_FIELD(crawlStyle);
    SHAMBLE_FIELD(activateDuration);
    SHAMBLE_FIELD(endWaitWhenActivateAnimationDone);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesHumanoidControllerTypes(engine::TypeRegistry& types) {
    types.Register<HumanoidController::ZOMBIE_STANCE>();
    types.Register<HumanoidController::WALK_STYLE>();
    types.Register<HumanoidController::ATTACK_STYLE>();
    types.Register<HumanoidController::HURT_STYLE>();
    types.Register<HumanoidController::RUN_STYLE>();
    types.Register<HumanoidController::CRAWL_STYLE>();
    types.Register<HumanoidController::Properties>();
    types.Register<HumanoidController::RootMotionSettings>();
    types.Register<HumanoidController>();
}
// registered types (convert_registration.py): end
