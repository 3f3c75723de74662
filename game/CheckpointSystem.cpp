/*
 * Remembers how far the player got and answers a newly announced level with the waypoint to start
 * from. The message handlers and the CheckpointUtil functions share two saved settings, the last
 * level's name and that level's index, so they must build the keys the same way. The component
 * hears CurrentLevelData only while it is active.
 */
#include "game/CheckpointSystem.h"

#include "engine/core/Log.h"
#include "engine/data/Registration.h"
#include "engine/store/SavedSettings.h"
#include "framework/MessageSystem.h"
#include "game/LoadingManager.h"

using namespace engine;

engine::Ref<CheckpointSystem> CheckpointSystem::instance_;
bool CheckpointSystem::resumeFromCheckpoint = false;
int CheckpointSystem::checkpointIndexToResumeFrom = -1;

void CheckpointSystem::OnCreate() { instance_ = this; }

void CheckpointSystem::OnActivate() { Quorvel::MessageSystem<CurrentLevelData>::AddListener(this); }

void CheckpointSystem::OnDeactivate() { Quorvel::MessageSystem<CurrentLevelData>::RemoveListener(this); }

void CheckpointSystem::Handle(CurrentLevelData data) {
    Log::Info("Got current level data {}", data.levelName);
    // A level with nothing stored yields waypoint 0; "Level01" is looked up as
    // "Level01_checkpoint".
    int index = SavedSettings::GetInt(data.levelName + SUFFIX, 0);
    if (!resumeFromCheckpoint) return;
    StartFromCheckpointData start{};
    start.waypointIndex = index;
    Quorvel::MessageSystem<StartFromCheckpointData>::SendMessage(start);
}

void CheckpointSystem::Handle(const LevelWaypointReachedData& data) {
    // The level and its waypoint land together or not at all.
    SavedSettingsGroup together;
    SavedSettings::SetInt(data.levelName + SUFFIX, data.checkpointIndexInLevel);
    SavedSettings::SetString(LEVEL_KEY, data.levelName);
}

void CheckpointUtil::EraseAllProgress() {
    if (!SavedSettings::HasKey(CheckpointSystem::LEVEL_KEY)) return;
    SavedSettingsGroup together;
    // Read before the delete below, because the name is needed to build the second key. Indexes
    // stored for other levels stay.
    std::string level = SavedSettings::GetString(CheckpointSystem::LEVEL_KEY, "");
    SavedSettings::DeleteKey(CheckpointSystem::LEVEL_KEY);
    std::string key = level + CheckpointSystem::SUFFIX;
    if (SavedSettings::HasKey(key)) SavedSettings::DeleteKey(key);
}

// Stores 0 instead of deleting the keys, so GetLevelCheckpoint still finds the level afterwards.
void CheckpointUtil::EraseProgressAndSetToStartOfLevel() {
    const std::string& level = LoadingManager::LevelToLoad();
    SavedSettingsGroup together;
    SavedSettings::SetString(CheckpointSystem::LEVEL_KEY, level);
    SavedSettings::SetInt(level + CheckpointSystem::SUFFIX, 0);
}

// Returns false with both strings empty when no level is stored. True says only that a level name
// exists; the index key itself is not looked up.
bool CheckpointUtil::GetLevelCheckpoint(std::string& key, std::string& levelName) {
    key.clear();
    levelName = SavedSettings::GetString(CheckpointSystem::LEVEL_KEY, "");
    if (levelName.empty()) return false;
    key = levelName + CheckpointSystem::SUFFIX;
    return true;
}

SHAMBLE_COMPONENT(CheckpointSystem) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameCheckpointSystemTypes(engine::TypeRegistry& types) {
    types.Register<CheckpointSystem>();
}
// registered types (convert_registration.py): end
