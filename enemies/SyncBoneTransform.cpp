#include "enemies/SyncBoneTransform.h"

#include "enemies/SyncBoneTransformSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/data/Registration.h"

using namespace engine;

void SyncBoneTransform::OnCreate() {
    trans_ = &transform();
    animator_ = gameObject().GetComponentInParent<Animator>();
    Animator* a = animator_.Get();
    if (!a) {
        Log::Error("SyncBoneTransform on \"{}\": no Animator on the object or above it; the collider will not follow bone {}",
                   name(), ToString(src));
        return;
    }
    Transform* bone = a->GetBoneTransform(src);
    if (!bone) {
        Log::Error("SyncBoneTransform on \"{}\": the Animator on \"{}\" declares no bone {}; the collider will not follow it",
                   name(), a->name(), ToString(src));
        return;
    }
    srcTrans_ = bone;
    srcRigidBody = bone->gameObject().GetComponent<Rigidbody>();
}

void SyncBoneTransform::OnActivate() {
    Transform* bone = srcTrans_.Get();
    // With no bone there is nothing to follow; stay unregistered.
    arr_index_in_system_ = bone ? SyncBoneTransformSystem::Add(this, bone, trans_.Get()) : -1;
}

void SyncBoneTransform::OnDeactivate() {
    // The index is kept: a later activation replaces it.
    if (arr_index_in_system_ != -1) SyncBoneTransformSystem::Remove(arr_index_in_system_, this);
}

SHAMBLE_COMPONENT(SyncBoneTransform) {
    SHAMBLE_FIELD(src);
    SHAMBLE_FIELD(fps);
}

SHAMBLE_COMPONENT(SimpleRootBoneTransform) { SHAMBLE_FIELD(bodyArea); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesSyncBoneTransformTypes(engine::TypeRegistry& types) {
    types.Register<SyncBoneTransform>();
    types.Register<SimpleRootBoneTransform>();
}
// registered types (convert_registration.py): end
