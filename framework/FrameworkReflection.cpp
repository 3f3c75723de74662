// Scene-file names of the framework's components, records and enumerations.
#include "engine/data/Registration.h"
#include "framework/DestroyOnWake.h"
#include "framework/DontDestroy.h"
#include "framework/EndMarker.h"
#include "framework/FastTag.h"
#include "framework/SingleVantryLayer.h"
#include "framework/TransformExtensionPreload.h"
#include "framework/messages/SpawnMessages.h"
#include "framework/messages/WeaponMessages.h"
#include "framework/messages/ZombieOrderMessages.h"
#include "engine/core/StartupHooks.h"

// Flags: level data may also give the number of a combination (65 = ZOMBIE | ZOMBIE_HEAD).
// Here rather than beside their code: this file is always linked (it holds the
// module's registrations), and the two run in this order.
namespace {
const engine::StartupHook kFastTagPreload(engine::StartupGroup::AfterSceneLoad, "FastTag.Preload", &FastTag::Preload);
const engine::StartupHook kTransformExtensionPreload(engine::StartupGroup::AfterSceneLoad,
                                                     "TransformExtensionPreload.Preload",
                                                     &TransformExtensionPreload::Preload);
}  // namespace

SHAMBLE_ENUM(FastTag::TAGS, {{"NONE", 0},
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
                                     {"BRICK", 2048}},
             engine::EnumKind::Flags);
SHAMBLE_ENUM(SpawnNewEnemyCommandData::ZOMBIE_TYPE, {{"WALKER", 0}, {"RUNNER", 1}, {"FATTY", 2}, {"SPITTER", 3}});
SHAMBLE_ENUM(SpawnNewPickupCommandData::PICKUP_TYPE, {{"RIFLE", 0}, {"PISTOL", 1}, {"HMG", 2}, {"SHOTGUN", 3}});
SHAMBLE_ENUM(WeaponPickupData::PICKUP_TYPE,
                     {{"NOTHING", 0}, {"RIFLE", 1}, {"PISTOL", 2}, {"HMG", 3}, {"SHOTGUN", 4}});
SHAMBLE_ENUM(AttackCommandData::Type, {{"NON_TARGETTED", 1}, {"ATTACK_TARGET", 2}});
SHAMBLE_ENUM(TargetCommandData::Type, {{"NO_TARGET", 0}, {"POSITIONAL", 1}, {"TRANSFORM", 2}});

SHAMBLE_COMPONENT(FastTag) { SHAMBLE_FIELD(tag); }
SHAMBLE_COMPONENT(DontDestroy) {}
SHAMBLE_COMPONENT(DestroyOnWake) {}
SHAMBLE_COMPONENT(EndMarker) {}
SHAMBLE_COMPONENT(TransformExtensionPreload) {}
SHAMBLE_RECORD(SingleVantryLayer) { SHAMBLE_FIELD(m_LayerIndex); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterFrameworkFrameworkReflectionTypes(engine::TypeRegistry& types) {
    types.Register<FastTag::TAGS>();
    types.Register<SpawnNewEnemyCommandData::ZOMBIE_TYPE>();
    types.Register<SpawnNewPickupCommandData::PICKUP_TYPE>();
    types.Register<WeaponPickupData::PICKUP_TYPE>();
    types.Register<AttackCommandData::Type>();
    types.Register<TargetCommandData::Type>();
    types.Register<FastTag>();
    types.Register<DontDestroy>();
    types.Register<DestroyOnWake>();
    types.Register<EndMarker>();
    types.Register<TransformExtensionPreload>();
    types.Register<SingleVantryLayer>();
}
// registered types (convert_registration.py): end
