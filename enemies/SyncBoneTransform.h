#pragma once
// A hit-collider object that follows one humanoid bone of the zombie's
// animated model. The copying is done in turns by SyncBoneTransformSystem;
// the follower only registers while it is active. It also names its bone's
// rigid body, which a bullet death pushes.
#include "enemies/EnemyInterfaces.h"
#include "engine/anim/Animator.h"
#include "engine/anim/HumanBodyBones.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"

class SyncBoneTransform : public engine::Component, public IBoneRigidbodySource {
public:
    engine::HumanBodyBones src = engine::HumanBodyBones::Hips;
    int fps = 30;  // kept for the templates; the system's budget sets the rate
    // The body on the bone's object (none when the bone has none).
    engine::Ref<engine::Rigidbody> srcRigidBody;

    engine::Rigidbody* BoneRigidbody() const override { return srcRigidBody.Get(); }

    engine::Transform* srcTrans() const { return srcTrans_.Get(); }
    engine::Animator* animator() const { return animator_.Get(); }
    // The follower's entry in the system, -1 when it never registered.
    int arr_index_in_system() const { return arr_index_in_system_; }

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class SyncBoneTransformSystem;  // moves the index at compaction

    engine::Ref<engine::Transform> srcTrans_;
    engine::Ref<engine::Animator> animator_;
    engine::Ref<engine::Transform> trans_;
    int arr_index_in_system_ = -1;
};

// On the model: the follower whose body an explosion death pushes.
class SimpleRootBoneTransform : public engine::Component, public IRootBodyArea {
public:
    engine::Ref<SyncBoneTransform> bodyArea;

    IBoneRigidbodySource* BodyArea() const override { return bodyArea.Get(); }
};
