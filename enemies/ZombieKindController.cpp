/*
 * Paces a zombie by setting its agent's speed beside the animator's bools. Move, Idle and Hurt
 * switch the state at once; Update then plays out the strike, the wake-up wait and the hurt wait
 * frame by frame. Both waits hold the speed at 0, and IsMoving decides whether moveSpeed returns
 * when they end.
 */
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

void ZombieKindController::SetAgentSpeed(float v) {
    if (engine::NavMeshAgent* ag = agent.Get()) ag->speed = v;
}

// ---- locomotion, attack, hurt ----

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
    // The animator's own bool gates the flinch: while it is off, or without an animator, no timer
    // starts and the zombie keeps its pace.
    if (!a || !a->GetBool(AnimParam::IsPlayHurtAnimationWhenHurt)) return;
    hurtTimer = hurtDuration;
    a->SetBool(AnimParam::IsHurting, true);
    a->SetTrigger(AnimParam::Hurt);
}

// ---- spawn values and wake-up ----

void ZombieKindController::SetUseSpawnActivateAnimation(bool b) {
    ZombieController::SetUseSpawnActivateAnimation(b);
    SetBool(AnimParam::IsSpawnActivateAnimationDone, !b);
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
    // Waking up outranks the rest: the return freezes hurtTimer and skips UpdateAwake, even in the
    // frame that ends the wait. With activateTimer 0.03 and frames of 0.02 it goes to 0.01, then
    // -0.01, and UpdateAwake first runs in the third frame.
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
    // No return here, unlike the wake-up: UpdateAwake still runs after the speed is set to 0, so a
    // speed set there wins for the frame.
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

// ---- scene files ----

SHAMBLE_COMPONENT(ZombieKindController) {
    // hurtTimer is running state, so only hurtDuration is registered.
    t.Base<ZombieController>();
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
