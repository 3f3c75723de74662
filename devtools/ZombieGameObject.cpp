#include "devtools/ZombieGameObject.h"
#include "enemies/SyncBoneTransform.h"
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/render/Renderer.h"

void ZombieGameObject::OnCreate() {
    colliders.clear();
    sbts.clear();
    if (engine::GameObject* root = collider_go.Get()) {
        for (auto* c : root->GetComponentsInChildren<engine::Collider>(true)) colliders.emplace_back(c);
        for (auto* s : root->GetComponentsInChildren<SyncBoneTransform>(true)) sbts.emplace_back(s);
    }
    colliders_len = static_cast<int>(colliders.size());
    sbts_len = static_cast<int>(sbts.size());
}

void ZombieGameObject::Start() { engine::StartRoutine(this, StartUp()); }

engine::Routine ZombieGameObject::StartUp() {
    SetActive();
    co_await engine::NextFrame();
    DeActive();
}

void ZombieGameObject::SetActive() { Switch(true); }
void ZombieGameObject::DeActive() { Switch(false); }

void ZombieGameObject::Switch(bool on) {
    isActive_ = on;
    if (auto* a = animator.Get()) a->SetEnabled(on);
    if (auto* m = skinnedMesh.Get()) m->SetEnabled(on);
    if (auto* s = shadow.Get()) s->SetEnabled(on);
    // Parts destroyed since creation are skipped.
    for (int i = 0; i < colliders_len; ++i)
        if (auto* c = colliders[static_cast<std::size_t>(i)].Get()) c->SetEnabled(on);
    for (int i = 0; i < sbts_len; ++i)
        if (auto* s = sbts[static_cast<std::size_t>(i)].Get()) s->SetEnabled(on);
}

SHAMBLE_REFLECT_COMPONENT(ZombieGameObject) {
    t.Field("animator", &ZombieGameObject::animator);
    t.Field("skinnedMesh", &ZombieGameObject::skinnedMesh);
    t.Field("shadow", &ZombieGameObject::shadow);
    t.Field("ragdoll_go", &ZombieGameObject::ragdoll_go);
    t.Field("collider_go", &ZombieGameObject::collider_go);
}
