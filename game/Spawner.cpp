/*
 * A spawn command is matched against the spawner's table, and each matching row yields one zombie
 * that is placed, counted, dressed, announced and handed to its group, in that order. Handlers
 * along the way may already give the zombie back, so a reference watches it before the last step.
 * SpawnerManager is separate from this flow and only keeps a single registered instance.
 */
#include "game/Spawner.h"

#include "enemies/EnemyInterfaces.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "framework/MessageSystem.h"
#include "game/BareInstance.h"
#include "game/GameManager.h"
#include "game/ZombieGroup.h"

using namespace engine;
using Quorvel::MessageSystem;

NewEnemySpawnData Spawner::newEnemySpawnData_;

void Spawner::OnActivate() { MessageSystem<SpawnNewEnemyCommandData>::AddListener(this); }
void Spawner::OnDeactivate() { MessageSystem<SpawnNewEnemyCommandData>::RemoveListener(this); }

// A kind without a row produces nothing and logs nothing. The factory is checked inside the loop,
// so its absence is reported only when a row matches.
void Spawner::Handle(SpawnNewEnemyCommandData data) {
    GameObjectFactory* f = factory.Get();
    for (const ZombieTypeToPrefab& row : zombieTypes) {
        if (row.type != data.type) continue;
        if (!f) {
            // Level data fault: say it once, make nothing.
            if (!noFactoryLogged_)
                Log::Error("Spawner on \"{}\" has no factory; no zombie is made", gameObject().name());
            noFactoryLogged_ = true;
            return;
        }
        Transform* placement = data.placement.Get();
        const Vec3 pos = placement ? placement->position() : Vec3(0);
        const Quat rot = placement ? placement->rotation() : Quat(0, 0, 0, 0);
        GameObject* go = f->Make(row.prefab, pos, rot);
        if (!go) continue;  // the factory said why
        // Becomes empty if the object goes away, which the raw pointer cannot show; it is tested
        // after the handlers have run.
        const Ref<GameObject> made(go);

        Transform& t = go->transform();
        t.SetParent(data.parent.Get(), true);
        // The pose is set again in world space once the parent is in place, so the zombie stands
        // on the placement whatever the parenting did.
        if (placement) t.SetPositionAndRotation(placement->position(), placement->rotation());
        // This scale is relative to the parent, so a scaled spawn point also scales its zombie.
        t.SetLocalScale(Vec3(1));

        // Counted before any message goes out, so a handler that removes the zombie at once finds
        // it already in the total.
        GameManager::Instance()->IncreaseEnemyCounter();

        SetSkinTypeData skin;
        skin.type = data.type;
        skin.skinTypeIndexValue = data.skinTypeIndexValue;
        // Sent with the zombie as the target, unlike the announcement below, which names no
        // receiver.
        MessageSystem<SetSkinTypeData>::SendMessage(go, skin);
        SetSpawnPoseTypeData pose;
        pose.blendValue = data.spawnPoseTypeBlendValue;
        MessageSystem<SetSpawnPoseTypeData>::SendMessage(go, pose);

        newEnemySpawnData_.instance = go;
        newEnemySpawnData_.groupTransform = data.groupTransform;
        MessageSystem<NewEnemySpawnData>::SendMessage(newEnemySpawnData_);

        // The group gets a direct call besides the general announcement; a parent without a
        // ZombieGroup is simply passed over.
        if (Transform* g = data.groupTransform.Get())
            if (ZombieGroup* group = g->gameObject().GetComponent<ZombieGroup>()) group->Handle(newEnemySpawnData_);

        // The handlers above may have sent the zombie back already.
        if (!made) continue;
        if (auto* a = go->GetComponent<ISetSpawnActivationAnimationType>()) {
            a->SetSpawnActivateTypeBlendValue(static_cast<float>(data.activateAnimationBlendValue));
            a->SetUseSpawnActivateAnimation(data.useActivateAnimation);
        }
    }
}

Ref<SpawnerManager> SpawnerManager::_instance;

SpawnerManager* SpawnerManager::Instance() {
    // A registered instance wins; otherwise a bare one is made and remembered, so later calls
    // return the same object while it lives.
    if (SpawnerManager* m = _instance.Get()) return m;
    SpawnerManager* bare = BareInstance<SpawnerManager>::Make();
    _instance = bare;
    return bare;
}

void SpawnerManager::OnCreate() {
    SpawnerManager* current = _instance.Get();
    // A bare instance does not count as a rival: a manager from the scene takes its place, whereas
    // a second scene manager is removed.
    if (current && current != this && !BareInstance<SpawnerManager>::Is(current)) {
        SetEnabled(false);
        Engine::DestroyImmediate(this);
        // The component has just been destroyed, so nothing may touch it after this point.
        return;
    }
    _instance = this;
}

void SpawnerManager::OnDestroy() {
    // A duplicate being removed is not the registered one and must leave the registration as it
    // is.
    if (_instance.Get() == this) _instance.Reset();
}

SHAMBLE_RECORD_AS(Spawner::ZombieTypeToPrefab, "ZombieTypeToPrefab") {
    SHAMBLE_FIELD(type);
    SHAMBLE_FIELD(prefab);
}

SHAMBLE_COMPONENT(Spawner) {
    SHAMBLE_FIELD(factory);
    SHAMBLE_FIELD(zombieTypes);
}

SHAMBLE_COMPONENT(SpawnerManager) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameSpawnerTypes(engine::TypeRegistry& types) {
    types.Register<Spawner::ZombieTypeToPrefab>();
    types.Register<Spawner>();
    types.Register<SpawnerManager>();
}
// registered types (convert_registration.py): end
