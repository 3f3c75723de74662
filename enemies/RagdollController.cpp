/*
 * Switches between two skeletons by activating one root object and deactivating the other, while
 * the ragdoll's bodies turn dynamic or kinematic. OnCreate collects the bodies and records the
 * joint poses; activation and deactivation both force the simple skeleton, and deactivation also
 * puts the poses back. ragdollStateActive_ records whether this instance is included in the shared
 * activeCounter, so repeated calls in the same direction count once.
 */
#include "enemies/RagdollController.h"

#include "engine/core/Transform.h"
#include "engine/data/Registration.h"

using namespace engine;

// RagdollSimulation steps physics while this is above zero, so each increment needs exactly one
// matching decrement; a leaked one would keep the world stepping.
int RagdollController::activeCounter = 0;

// Needs a non-null collider, which SavePoses ensures. The pose is local, so it stays valid
// wherever the model moves.
RagdollController::BoneTransformAndCollider::BoneTransformAndCollider(Collider* c) : collider(c) {
    Transform& t = c->transform();
    position = t.localPosition();
    rotation = t.localRotation();
    localScale = t.localScale();
}

void RagdollController::BoneTransformAndCollider::Restore() const {
    Collider* c = collider.Get();
    if (!c) return;
    Transform& t = c->transform();
    t.SetLocalPositionAndRotation(position, rotation);
    t.SetLocalScale(localScale);
}

void RagdollController::OnCreate() {
    GameObject* root = ragdollRootBone.Get();
    ragdollRootBoneRb_ = root ? root->GetComponent<Rigidbody>() : nullptr;
    // Reload ends in DisableRagdoll, so the poses are recorded with the ragdoll already off.
    Reload();
    SavePoses();
    ragdollStateActive_ = false;
}

void RagdollController::OnActivate() { DisableRagdoll(); }

void RagdollController::OnDeactivate() {
    // The bodies turn kinematic before the poses go back, so that physics does not move the
    // restored bones.
    DisableRagdoll();
    RestorePoses();
}

void RagdollController::OnDestroy() {
    // A ragdoll switched on while its component was already inactive never
    // sees a deactivation; it must not stay counted after it is gone.
    if (ragdollStateActive_) {
        --activeCounter;
        ragdollStateActive_ = false;
    }
}

void RagdollController::Reload() {
    // Cleared before the root is checked: without a root the list is empty, the count is 0 and the
    // body loops do nothing.
    ragdollRbs_.clear();
    if (GameObject* root = ragdollRootBone.Get()) {
        std::vector<Rigidbody*> found;
        root->GetComponentsInChildren(found, true);
        ragdollRbs_.reserve(found.size());
        for (Rigidbody* rb : found) ragdollRbs_.emplace_back(rb);
    }
    ragdollRbs_count_ = static_cast<int>(ragdollRbs_.size());
    DisableRagdoll();
}

// Safe to repeat as far as the count goes, but each call stops the bodies again and puts them to
// sleep, so any push must come after it.
void RagdollController::EnableRagdoll(bool useGravity) {
    GameObject* simple = simpleRootBone.Get();
    if (simple && simple->activeSelf()) simple->SetActive(false);

    // The bodies are still out of the world here; they join it asleep when
    // the ragdoll skeleton wakes, and the death push wakes the one it hits.
    for (int i = 0; i < ragdollRbs_count_ && i < static_cast<int>(ragdollRbs_.size()); ++i) {
        Rigidbody* rb = ragdollRbs_[static_cast<std::size_t>(i)].Get();
        if (!rb) continue;
        // Made dynamic first, so that the velocity and sleep calls act on a dynamic body.
        rb->SetKinematic(false);
        rb->SetAngularVelocity(Vec3(0));
        rb->SetVelocity(Vec3(0));
        rb->SetUseGravity(useGravity);
        rb->Sleep();
    }

    GameObject* ragdoll = ragdollRootBone.Get();
    if (ragdoll && !ragdoll->activeSelf()) ragdoll->SetActive(true);

    if (!ragdollStateActive_) {
        ++activeCounter;
        ragdollStateActive_ = true;
    }
}

void RagdollController::DisableRagdoll() {
    GameObject* ragdoll = ragdollRootBone.Get();
    // The ragdoll goes off before the simple skeleton comes on, so the two are not active
    // together; EnableRagdoll keeps the same rule the other way round.
    if (ragdoll && ragdoll->activeSelf()) ragdoll->SetActive(false);

    for (int i = 0; i < ragdollRbs_count_ && i < static_cast<int>(ragdollRbs_.size()); ++i) {
        Rigidbody* rb = ragdollRbs_[static_cast<std::size_t>(i)].Get();
        if (!rb) continue;
        // Velocities are cleared before the switch to kinematic, the reverse of EnableRagdoll, so
        // a running ragdoll is stopped while still dynamic and carries no motion into its next
        // use.
        rb->SetAngularVelocity(Vec3(0));
        rb->SetVelocity(Vec3(0));
        rb->SetKinematic(true);
    }

    GameObject* simple = simpleRootBone.Get();
    if (simple && !simple->activeSelf()) simple->SetActive(true);

    // OnActivate, OnDeactivate and Reload call this even when the ragdoll never ran; the flag
    // keeps the counter from dropping below zero.
    if (ragdollStateActive_) {
        --activeCounter;
        ragdollStateActive_ = false;
    }
}

void RagdollController::SavePoses() {
    savedBoneTransforms_.clear();
    savedBoneTransforms_.reserve(joints.size());
    for (const Ref<CharacterJoint>& j : joints) {
        CharacterJoint* joint = j.Get();
        if (!joint) continue;
        // A joint without a collider on its object is left out, so RestorePoses does not reset
        // that bone.
        if (Collider* c = joint->gameObject().GetComponent<Collider>()) savedBoneTransforms_.emplace_back(c);
    }
}

void RagdollController::RestorePoses() {
    // Each pose is relative to its parent, so the order of restoring does not matter.
    for (const BoneTransformAndCollider& b : savedBoneTransforms_) b.Restore();
}

SHAMBLE_COMPONENT(RagdollController) {
    SHAMBLE_FIELD(ragdollRootBone);
    SHAMBLE_FIELD(simpleRootBone);
    SHAMBLE_FIELD(joints);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesRagdollControllerTypes(engine::TypeRegistry& types) {
    types.Register<RagdollController>();
}
// registered types (convert_registration.py): end
