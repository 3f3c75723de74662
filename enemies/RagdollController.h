#pragma once
// Swaps a zombie model between its two skeletons: the simple one that the
// animator drives while the zombie lives, and the ragdoll (bodies linked by
// character joints) that takes over when it dies. A count over all zombies
// of the ragdolls switched on drives the manual physics stepper.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Types.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include <vector>

class RagdollController : public engine::Component {
public:
    // The local pose of one joint's collider object, taken when the model is
    // made, so that a pooled zombie comes back with its bones where they were.
    struct BoneTransformAndCollider {
        engine::Ref<engine::Collider> collider;
        engine::Vec3 position{0};
        engine::Quat rotation{1, 0, 0, 0};
        engine::Vec3 localScale{1};

        BoneTransformAndCollider() = default;
        explicit BoneTransformAndCollider(engine::Collider* c);
        void Restore() const;
    };

    // Ragdolls switched on, over all zombies.
    static int activeCounter;

    engine::Ref<engine::GameObject> ragdollRootBone;
    engine::Ref<engine::GameObject> simpleRootBone;
    std::vector<engine::Ref<engine::CharacterJoint>> joints;

    void EnableRagdoll(bool useGravity);
    void DisableRagdoll();
    // Collects the ragdoll's bodies again and switches it off.
    void Reload();

    bool ragdollStateActive() const { return ragdollStateActive_; }
    const std::vector<engine::Ref<engine::Rigidbody>>& ragdollRbs() const { return ragdollRbs_; }
    int ragdollRbsCount() const { return ragdollRbs_count_; }
    engine::Rigidbody* ragdollRootBoneRb() const { return ragdollRootBoneRb_.Get(); }
    const std::vector<BoneTransformAndCollider>& savedBoneTransforms() const { return savedBoneTransforms_; }

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;

private:
    void SavePoses();
    void RestorePoses();

    bool ragdollStateActive_ = false;
    std::vector<BoneTransformAndCollider> savedBoneTransforms_;
    std::vector<engine::Ref<engine::Rigidbody>> ragdollRbs_;
    engine::Ref<engine::Rigidbody> ragdollRootBoneRb_;
    int ragdollRbs_count_ = 0;
};
