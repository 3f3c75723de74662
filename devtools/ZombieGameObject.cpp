/*
 * Gathers the colliders and bone syncs under one root when created, then enables or disables them
 * together with the animator, body and shadow. SetActive and DeActive both go through Switch,
 * which also records the state that IsActive reports. At start the parts are on for one frame and
 * then go off, so the zombie waits switched off until someone calls SetActive.
 */
#include "devtools/ZombieGameObject.h"
#include "enemies/SyncBoneTransform.h"
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/render/Renderer.h"
#include "engine/data/Registration.h"

// Clearing first drops entries already in the lists, so parts are not listed twice. Without a
// collider_go both lists stay empty.
void ZombieGameObject::OnCreate() {
    colliders.clear();
    sbts.clear();
    if (engine::GameObject* root = collider_go.Get()) {
        for (auto* c : root->GetComponentsInChildren<engine::Collider>(true)) colliders.emplace_back(c);
        for (auto* s : root->GetComponentsInChildren<SyncBoneTransform>(true)) sbts.emplace_back(s);
    }
    // Switch loops up to these counts, not the vector sizes, so they must be taken again whenever
    // the lists change.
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
    // Records the request itself, so IsActive reports it even when some references are empty.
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

SHAMBLE_COMPONENT(ZombieGameObject) {
    SHAMBLE_FIELD(animator);
    SHAMBLE_FIELD(skinnedMesh);
    SHAMBLE_FIELD(shadow);
    SHAMBLE_FIELD(ragdoll_go);
    SHAMBLE_FIELD(collider_go);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterDevtoolsZombieGameObjectTypes(engine::TypeRegistry& types) {
    types.Register<ZombieGameObject>();
}
// registered types (convert_registration.py): end
