#include "game/PickupSpawner.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "framework/MessageSystem.h"

using namespace engine;
using Quorvel::MessageSystem;

void SpawnPickupOnEnable::Start() {
    if (autoSpawn) Spawn();
}

void SpawnPickupOnEnable::Spawn() {
    SpawnNewPickupCommandData data;
    data.type = type;
    data.placement = &transform();
    MessageSystem<SpawnNewPickupCommandData>::SendMessage(data);
}

void PickupSpawner::OnActivate() { MessageSystem<SpawnNewPickupCommandData>::AddListener(this); }
void PickupSpawner::OnDeactivate() { MessageSystem<SpawnNewPickupCommandData>::RemoveListener(this); }

void PickupSpawner::Handle(SpawnNewPickupCommandData data) {
    const PickupTypeToPrefab* row = nullptr;
    for (const PickupTypeToPrefab& r : pickupTypes)
        if (r.type == data.type) {
            row = &r;
            break;
        }
    if (!row) return;
    GameObjectFactory* f = factory.Get();
    if (!f) {
        if (!noFactoryLogged_) Log::Error("PickupSpawner on \"{}\" has no factory; no pickup is made", gameObject().name());
        noFactoryLogged_ = true;
        return;
    }
    Transform* placement = data.placement.Get();
    const Vec3 pos = placement ? placement->position() : Vec3(0);
    const Quat rot = placement ? placement->rotation() : Quat(0, 0, 0, 0);
    GameObject* go = f->Make(row->prefab, pos, rot);
    if (!go) return;  // the factory said why
    Transform& t = go->transform();
    t.SetParent(data.parent.Get(), true);
    // A new object goes to the active scene, which during a level load is
    // still the menu: a pickup at the top level belongs to the level that
    // asked for it, or it would go with the menu.
    if (!t.parent()) {
        Scene* own = placement ? placement->gameObject().scene() : gameObject().scene();
        if (own && own != go->scene()) go->MoveToScene(own);
    }
    // Scale stays the template's.
    if (placement) t.SetPositionAndRotation(placement->position(), placement->rotation());
}

SHAMBLE_COMPONENT(SpawnPickupOnEnable) {
    SHAMBLE_FIELD(type);
    SHAMBLE_FIELD(autoSpawn);
    SHAMBLE_METHOD(Spawn);
}

SHAMBLE_RECORD_AS(PickupSpawner::PickupTypeToPrefab, "PickupTypeToPrefab") {
    SHAMBLE_FIELD(type);
    SHAMBLE_FIELD(prefab);
}

SHAMBLE_COMPONENT(PickupSpawner) {
    SHAMBLE_FIELD(factory);
    SHAMBLE_FIELD(pickupTypes);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGamePickupSpawnerTypes(engine::TypeRegistry& types) {
    types.Register<SpawnPickupOnEnable>();
    types.Register<PickupSpawner::PickupTypeToPrefab>();
    types.Register<PickupSpawner>();
}
// registered types (convert_registration.py): end
