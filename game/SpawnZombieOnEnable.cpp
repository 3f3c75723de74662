#include "game/SpawnZombieOnEnable.h"

#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"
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

SHAMBLE_REFLECT_COMPONENT(SpawnZombieOnEnable) {
    t.Field("type", &SpawnZombieOnEnable::type);
    t.Field("spawnPoseTypeBlendValue", &SpawnZombieOnEnable::spawnPoseTypeBlendValue);
    t.Field("useActivateAnimation", &SpawnZombieOnEnable::useActivateAnimation);
    t.Field("activateAnimationBlendValue", &SpawnZombieOnEnable::activateAnimationBlendValue);
    t.Field("skinTypeIndexValue", &SpawnZombieOnEnable::skinTypeIndexValue);
    t.Field("autoSpawn", &SpawnZombieOnEnable::autoSpawn);
}
