#pragma once
// Weapon pickups in a level: a spawn point asks over the bus for a pickup of
// one weapon type at its own place, and the level's PickupSpawner makes it
// from its template table through its factory. Only the first row of the
// requested type is used, one pickup per request; the pickup stands where it
// was made, at the top level of the scene unless the request names a parent.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/data/TemplateRef.h"
#include "framework/GameObjectFactory.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/SpawnMessages.h"
#include <vector>

class SpawnPickupOnEnable : public engine::Component {
public:
    SpawnNewPickupCommandData::PICKUP_TYPE type = SpawnNewPickupCommandData::PICKUP_TYPE::RIFLE;
    // Asks for its pickup by itself before its first frame; otherwise a
    // scene event calls Spawn().
    bool autoSpawn = true;

    void Spawn();

protected:
    void Start() override;
};

class PickupSpawner : public engine::Component, public Quorvel::IMessageSystemHandler<SpawnNewPickupCommandData> {
public:
    struct PickupTypeToPrefab {
        SpawnNewPickupCommandData::PICKUP_TYPE type = SpawnNewPickupCommandData::PICKUP_TYPE::RIFLE;
        // The pickup template; it carries its own weapon type.
        engine::TemplateRef prefab;
    };

    engine::Ref<GameObjectFactory> factory;
    std::vector<PickupTypeToPrefab> pickupTypes;

    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(SpawnNewPickupCommandData data) override;

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    bool noFactoryLogged_ = false;
};
