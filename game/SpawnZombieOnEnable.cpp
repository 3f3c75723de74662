/*
 * Spawn packs the point's settings into a command and sends it to whoever listens for spawn
 * requests, so the point holds no link to a spawner. GetSkinList reads the skin setting to list
 * the values that skinTypeIndexValue can take.
 */
#include "game/SpawnZombieOnEnable.h"

#include "enemies/ZombieSkinSetting.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "framework/MessageSystem.h"
#include <filesystem>

void SpawnZombieOnEnable::Spawn() {
    SpawnNewEnemyCommandData data;
    data.type = type;
    data.placement = &transform();
    // The point serves as both pose and parent, so the zombie starts exactly on it and hangs below
    // it, while the group is passed separately.
    data.parent = &transform();
    data.groupTransform = transform().parent();
    data.spawnPoseTypeBlendValue = spawnPoseTypeBlendValue;
    data.useActivateAnimation = useActivateAnimation;
    data.activateAnimationBlendValue = activateAnimationBlendValue;
    data.skinTypeIndexValue = skinTypeIndexValue;
    Quorvel::MessageSystem<SpawnNewEnemyCommandData>::SendMessage(data);
}

std::vector<SpawnZombieOnEnable::SkinListItem> SpawnZombieOnEnable::GetSkinList() const {
    std::vector<SkinListItem> list;
    const ZombieSkinSetting* setting = LoadZombieSkinSetting();
    if (!setting) return list;
    for (const ZombieTypeToIntIndexPrefab& row : setting->zombieTypeSkinList) {
        if (row.type != type) continue;
        list.push_back({"Random", -1});
        for (std::size_t i = 0; i < row.prefabList.size(); ++i) {
            // A template is named by its file, as the editor shows it.
            const std::string name = std::filesystem::path(row.prefabList[i].path).stem().string();
            // For a first template stored as "a/walker.prefab" the entry reads "walker 0" with
            // value 0. The number also tells apart templates that share a file name.
            list.push_back({name + " " + std::to_string(i), static_cast<int>(i)});
        }
        // Only the first row of this kind counts; a second one would add another "Random" and
        // repeat the indices.
        break;
    }
    return list;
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
