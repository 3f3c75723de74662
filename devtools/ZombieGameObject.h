#pragma once
// Switches the parts of one test zombie (animation, body, shadow, hit
// colliders, bone syncs) on and off together, without touching its object's
// active flag.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/data/Reflectable.h"
#include "engine/routines/Routine.h"
#include <vector>

namespace engine {
class Animator;
class SkinnedMeshRenderer;
class MeshRenderer;
class Collider;
class GameObject;
}  // namespace engine
class SyncBoneTransform;

class ZombieGameObject : public engine::Component {
    SHAMBLE_REFLECTABLE(ZombieGameObject);

public:
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::SkinnedMeshRenderer> skinnedMesh;
    engine::Ref<engine::MeshRenderer> shadow;
    engine::Ref<engine::GameObject> ragdoll_go;  // editor only
    engine::Ref<engine::GameObject> collider_go;
    std::vector<engine::Ref<engine::Collider>> colliders;
    std::vector<engine::Ref<SyncBoneTransform>> sbts;

    void SetActive();
    void DeActive();
    bool IsActive() const { return isActive_; }

protected:
    void OnCreate() override;
    void Start() override;

private:
    void Switch(bool on);
    engine::Routine StartUp();

    bool isActive_ = false;
    int colliders_len = 0;
    int sbts_len = 0;
};
