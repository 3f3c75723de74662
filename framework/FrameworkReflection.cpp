// Scene-file names of the framework's components, records and enumerations.
#include "engine/data/Reflection.h"
#include "framework/DestroyOnWake.h"
#include "framework/DontDestroy.h"
#include "framework/EndMarker.h"
#include "framework/FastTag.h"
#include "framework/SingleVantryLayer.h"
#include "framework/TransformExtensionPreload.h"
#include "framework/messages/SpawnMessages.h"
#include "framework/messages/WeaponMessages.h"
#include "framework/messages/ZombieOrderMessages.h"

// Flags: level data may also give the number of a combination (65 = ZOMBIE | ZOMBIE_HEAD).
SHAMBLE_REFLECT_ENUM(FastTag::TAGS, {{"NONE", 0},
                                     {"ZOMBIE", 1},
                                     {"GUN", 2},
                                     {"DIRT", 4},
                                     {"METAL", 8},
                                     {"WOOD", 16},
                                     {"CONCRETE", 32},
                                     {"ZOMBIE_HEAD", 64},
                                     {"PICKUP", 128},
                                     {"TOXIC", 256},
                                     {"WOOD_NO_BULLET_HOLE", 512},
                                     {"METAL_NO_BULLET_HOLE", 1024},
                                     {"BRICK", 2048}});
SHAMBLE_REFLECT_ENUM(SpawnNewEnemyCommandData::ZOMBIE_TYPE, {{"WALKER", 0}, {"RUNNER", 1}, {"FATTY", 2}, {"SPITTER", 3}});
SHAMBLE_REFLECT_ENUM(SpawnNewPickupCommandData::PICKUP_TYPE, {{"RIFLE", 0}, {"PISTOL", 1}, {"HMG", 2}, {"SHOTGUN", 3}});
SHAMBLE_REFLECT_ENUM(WeaponPickupData::PICKUP_TYPE,
                     {{"NOTHING", 0}, {"RIFLE", 1}, {"PISTOL", 2}, {"HMG", 3}, {"SHOTGUN", 4}});
SHAMBLE_REFLECT_ENUM(AttackCommandData::Type, {{"NON_TARGETTED", 1}, {"ATTACK_TARGET", 2}});
SHAMBLE_REFLECT_ENUM(TargetCommandData::Type, {{"NO_TARGET", 0}, {"POSITIONAL", 1}, {"TRANSFORM", 2}});

SHAMBLE_REFLECT_COMPONENT(FastTag) { t.Field("tag", &FastTag::tag); }
SHAMBLE_REFLECT_COMPONENT(DontDestroy) {}
SHAMBLE_REFLECT_COMPONENT(DestroyOnWake) {}
SHAMBLE_REFLECT_COMPONENT(EndMarker) {}
SHAMBLE_REFLECT_COMPONENT(TransformExtensionPreload) {}
SHAMBLE_REFLECT_RECORD(SingleVantryLayer) { t.Field("m_LayerIndex", &SingleVantryLayer::m_LayerIndex); }
