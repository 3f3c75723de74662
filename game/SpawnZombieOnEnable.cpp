#include "game/SpawnZombieOnEnable.h"

#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "framework/MessageSystem.h"

void SpawnZombieOnEnable::Spawn() {
    SpawnNewEnemyCommandData data;
    data.type = type;
    data.placement = &transform();
    data.parent = &transform();
    data.groupTransform = transform().parent();
    data.spawnPoseTypeBlendValue = spawnPoseTypeBlendValue;
    data.useActivateAnimation = useActivateAnimation;
    data.activateAnimationBlendValue = activateAnimationBlendValue;
    data.skinTypeIndexValue = skinTypeIndexValue;
    Quorvel::MessageSystem<SpawnNewEnemyCommandData>::SendMessage(data);
}

SHAMBLE_COMPONENT(SpawnZombieOnEnable) {
    SHAMBLE_FIELD(type);
    SHAMBLE_FIELD(spawnPoseTypeBlendValue);
    SHAMBLE_FIELD(useActivateAnimation);
    SHAMBLE_FIELD(activateAnimationBlendValue);
    SHAMBLE_FIELD(skinTypeIndexValue);
    SHAMBLE_FIELD(autoSpawn);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameSpawnZombieOnEnableTypes(engine::TypeRegistry& types) {
    types.Register<SpawnZombieOnEnable>();
}
// registered types (convert_registration.py): end
