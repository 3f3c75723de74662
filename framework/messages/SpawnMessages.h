#pragma once
// Spawning, zombie group and pickup records. Every field of a new record is
// zero, false or none.
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "framework/MessageSubject.h"

struct SpawnNewEnemyCommandData {
    // The zombie kinds; also the key of the skin table.
    enum class ZOMBIE_TYPE : int { WALKER = 0, RUNNER = 1, FATTY = 2, SPITTER = 3 };

    ZOMBIE_TYPE type = ZOMBIE_TYPE::WALKER;
    engine::Ref<engine::Transform> placement;
    engine::Ref<engine::Transform> parent;
    engine::Ref<engine::Transform> groupTransform;
    int spawnPoseTypeBlendValue = 0;
    bool useActivateAnimation = false;
    int activateAnimationBlendValue = 0;
    int skinTypeIndexValue = 0;  // -1 picks a skin at random
};

struct SetSkinTypeData {
    SpawnNewEnemyCommandData::ZOMBIE_TYPE type = SpawnNewEnemyCommandData::ZOMBIE_TYPE::WALKER;
    int skinTypeIndexValue = 0;  // -1 picks a skin at random
};

struct SetSpawnPoseTypeData {
    int blendValue = 0;
};

struct NewEnemySpawnData {
    engine::Ref<engine::GameObject> instance;
    engine::Ref<engine::Transform> groupTransform;
};

// The announcement is about the new zombie.
template <>
struct Quorvel::MessageSubject<NewEnemySpawnData> {
    static engine::GameObject* Of(const NewEnemySpawnData& d) { return d.instance.Get(); }
};

struct ActivateZombieGroupData {
    engine::Ref<engine::Transform> groupTransform;
};

struct ZombieDeadData {
    engine::Ref<engine::GameObject> source;
    engine::Ref<engine::Transform> groupTransform;
};

// A zombie died (sent once per zombie, when it first dies), for whoever
// keeps the tally of a run.
struct ZombieKilledData {
    SpawnNewEnemyCommandData::ZOMBIE_TYPE type = SpawnNewEnemyCommandData::ZOMBIE_TYPE::WALKER;
    bool kindKnown = false;  // false for a zombie without a kind controller
};

// A group's last zombie to kill has died.
struct ZombieGroupClearedData {
    engine::Ref<engine::Transform> groupTransform;
};

struct SpawnNewPickupCommandData {
    // Chooses a pickup spawner's template; numbered differently from
    // WeaponPickupData::PICKUP_TYPE, which the chosen template carries.
    enum class PICKUP_TYPE : int { RIFLE = 0, PISTOL = 1, HMG = 2, SHOTGUN = 3 };

    PICKUP_TYPE type = PICKUP_TYPE::RIFLE;
    engine::Ref<engine::Transform> placement;
    engine::Ref<engine::Transform> parent;  // none: the scene's top level
};

#include "framework/EnumUtil.h"
SHAMBLE_ENUM_VALUES(SpawnNewEnemyCommandData::ZOMBIE_TYPE, SpawnNewEnemyCommandData::ZOMBIE_TYPE::WALKER,
                    SpawnNewEnemyCommandData::ZOMBIE_TYPE::RUNNER, SpawnNewEnemyCommandData::ZOMBIE_TYPE::FATTY,
                    SpawnNewEnemyCommandData::ZOMBIE_TYPE::SPITTER);
SHAMBLE_ENUM_VALUES(SpawnNewPickupCommandData::PICKUP_TYPE, SpawnNewPickupCommandData::PICKUP_TYPE::RIFLE,
                    SpawnNewPickupCommandData::PICKUP_TYPE::PISTOL, SpawnNewPickupCommandData::PICKUP_TYPE::HMG,
                    SpawnNewPickupCommandData::PICKUP_TYPE::SHOTGUN);
