#pragma once
// The level's zombie spawner: answers every spawn request by making the
// zombies of the requested kind through its factory (one per matching row of
// its table), placing each under the spawn point, addressing its skin and
// spawn pose to it, announcing it and handing it to its group. A level holds
// one, since every active spawner answers every request.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/data/TemplateRef.h"
#include "framework/GameObjectFactory.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/SpawnMessages.h"
#include <vector>

class Spawner : public engine::Component, public Quorvel::IMessageSystemHandler<SpawnNewEnemyCommandData> {
public:
    struct ZombieTypeToPrefab {
        SpawnNewEnemyCommandData::ZOMBIE_TYPE type = SpawnNewEnemyCommandData::ZOMBIE_TYPE::WALKER;
        engine::TemplateRef prefab;
    };

    // In the game, a factory of the pool "Zombies".
    engine::Ref<GameObjectFactory> factory;
    // Several rows may name the same kind: each makes one zombie.
    std::vector<ZombieTypeToPrefab> zombieTypes;

    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(SpawnNewEnemyCommandData data) override;

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    // Filled in place before each announcement.
    static NewEnemySpawnData newEnemySpawnData_;
    bool noFactoryLogged_ = false;
};

// Kept for level data that places one; it has no behaviour and nothing uses it.
// Registered like the game manager: the first scene one wins, a later scene
// duplicate removes itself, and without one Instance() makes a bare one.
class SpawnerManager : public engine::Component {
public:
    static SpawnerManager* Instance();

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    static engine::Ref<SpawnerManager> _instance;
};
