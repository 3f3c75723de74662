#pragma once
// A zombie spawn point: a direct child of its group (the group a spawn
// belongs to is the spawn point's parent). It says which kind comes here, in
// which pose and skin, and how it wakes up; the group asks it to spawn.
#include "engine/core/Component.h"
#include "framework/messages/SpawnMessages.h"
#include <string>
#include <vector>

class SpawnZombieOnEnable : public engine::Component {
public:
    SpawnNewEnemyCommandData::ZOMBIE_TYPE type = SpawnNewEnemyCommandData::ZOMBIE_TYPE::WALKER;
    // Its meaning depends on the kind (an idle pose for one, a lying pose for another).
    int spawnPoseTypeBlendValue = 0;
    bool useActivateAnimation = false;
    int activateAnimationBlendValue = 0;
    // Index into the kind's skin list; -1 picks one at random.
    int skinTypeIndexValue = -1;
    // Takes part in the group's automatic spawns (when the group wakes).
    bool autoSpawn = false;

    // Asks the scene's spawner for this point's zombie. Only the group calls it.
    void Spawn();
    // The level editor hides the wake-up animation choice while this holds.
    bool ShouldHideActivateAnimation() const { return !useActivateAnimation; }

    // One entry of the level editor's skin choice.
    struct SkinListItem {
        std::string text;
        int value = -1;
    };
    // The level editor's choices for `skinTypeIndexValue`: "Random" (-1), then
    // each skin template of this kind's row in "ZombieSkinSetting" by name and
    // index. Empty when the asset or the row is missing.
    std::vector<SkinListItem> GetSkinList() const;
};
