/*
 * Decides when the spitter has arrived: SetDestination feeds the agent, and IsReachedDestination
 * combines path state, remaining distance and a sight check. The check casts a thin sphere at
 * intervals and keeps its answer in hasLineOfSightToTarget between casts. InitComponents must have
 * found the agent first; without one no destination is taken and arrival is always false.
 * OnActivate clears the cached state and restores the stopping distance that blind checks shrink.
 */
#include "enemies/SpitterBrain.h"

#include "enemies/Enemy.h"
#include "engine/anim/HumanBodyBones.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/data/Registration.h"
#include "engine/physics/Physics.h"
#include <cmath>
#include <limits>

using namespace engine;

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kSightInterval = 0.1f;
constexpr float kSightRadius = 0.1f;
constexpr float kBlindCloseIn = 0.75f;
}  // namespace

void SpitterBrain::OnActivate() {
    // Infinity stands for no destination: it makes the sight distance infinite, which the check
    // reports as not seen.
    currentDestination_ = Vec3(kInf);
    // At zero, the first sight check casts at once.
    lineOfSightCheckTimer = 0;
    hasLineOfSightToTarget = false;
    headTransform_ = nullptr;
    headLooked_ = false;
    // The agent may not be found yet on a first activation, so InitComponents sets the same
    // distance.
    if (NavMeshAgent* a = agent.Get()) a->stoppingDistance = defaultStoppingDistance;
}

void SpitterBrain::InitComponents() {
    if (isInited) return;
    isInited = true;
    enemy = GetComponent<Enemy>();
    agent = GetComponent<NavMeshAgent>();
    // An animator assigned beforehand is kept.
    if (!modelAnimator) modelAnimator = gameObject().GetComponentInChildren<Animator>(true);
    if (NavMeshAgent* a = agent.Get()) a->stoppingDistance = defaultStoppingDistance;
}

void SpitterBrain::SetDestination(const Vec3& target) {
    NavMeshAgent* a = agent.Get();
    if (!a || !a->enabled()) return;
    const bool same = math::Approximately(target.x, currentDestination_.x) &&
                      math::Approximately(target.y, currentDestination_.y) &&
                      math::Approximately(target.z, currentDestination_.z);
    // An unchanged target is sent again only if the agent has no path, which avoids needless path
    // searches.
    if (same && a->hasPath()) return;
    a->SetDestination(target);
    currentDestination_ = target;
}

void SpitterBrain::UpdateCheckLineOfSightToTarget() {
    // Counts down only when IsReachedDestination calls in. With frames of 0.03 seconds, 0.1 falls
    // to -0.02 over four calls and the fifth casts; until then the previous answer stands.
    if (lineOfSightCheckTimer > 0) {
        lineOfSightCheckTimer -= Time::deltaTime();
        lineOfSightCheckReadyForThisFrame = false;
        return;
    }
    if (!headLooked_) {
        // Set even if no head turns up, so the bone is searched for once per activation.
        headLooked_ = true;
        Animator* anim = modelAnimator.Get();
        headTransform_ = anim ? anim->GetBoneTransform(HumanBodyBones::Head) : nullptr;
    }
    // A model without a humanoid head looks from the spitter's root.
    Transform* head = headTransform_ ? headTransform_.Get() : &transform();
    const Vec3 from = head->position();
    // Aims one unit above the destination, not at the point itself.
    const Vec3 dir = (currentDestination_ + Vec3(0, 1, 0)) - from;
    const float len = glm::length(dir);
    ray.origin = from;
    ray.direction = len > 0 ? dir / len : Vec3(0, 0, 1);
    RaycastHit hit;
    // No destination yet (infinite) or none to look across: nothing to see.
    if (!std::isfinite(len)) {
        hasLineOfSightToTarget = false;
    } else {
        // Sight means that nothing on the sceneStaticLayerMask layers is hit before the aim point;
        // other layers do not block it. At zero length the cast is skipped and the target counts
        // as seen.
        hasLineOfSightToTarget = len <= 0 || !Physics::SphereCast(from, kSightRadius, ray.direction, hit, len,
                                                                   sceneStaticLayerMask, QueryTriggerInteraction::Ignore);
    }
    lineOfSightCheckTimer = kSightInterval;
    lineOfSightCheckReadyForThisFrame = true;
}

bool SpitterBrain::IsReachedDestination() {
    NavMeshAgent* a = agent.Get();
    // A partial path ends short of the target, so sight alone decides here, whatever the remaining
    // distance.
    if (a && a->pathStatus() == NavMeshPathStatus::PathPartial) {
        UpdateCheckLineOfSightToTarget();
        return hasLineOfSightToTarget;
    }
    if (!a || !a->hasPath() || a->pathPending() || a->pathStatus() != NavMeshPathStatus::PathComplete) return false;
    if (a->remainingDistance() > a->stoppingDistance) return false;
    UpdateCheckLineOfSightToTarget();
    if (hasLineOfSightToTarget) return true;
    // Shrinks only in a call that really cast; otherwise the distance would collapse within a few
    // frames. From 8 it goes to 6, then 4.5, so the agent walks on until it sees the target.
    if (lineOfSightCheckReadyForThisFrame) a->stoppingDistance *= kBlindCloseIn;
    return false;
}

SHAMBLE_COMPONENT(SpitterBrain) {
    SHAMBLE_FIELD(modelAnimator);
    SHAMBLE_FIELD(sceneStaticLayerMask);
    SHAMBLE_FIELD(defaultStoppingDistance);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesSpitterBrainTypes(engine::TypeRegistry& types) {
    types.Register<SpitterBrain>();
}
// registered types (convert_registration.py): end
