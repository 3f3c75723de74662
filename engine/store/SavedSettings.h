#pragma once
// The game's saved settings: one store per process, opened on first use.
//
// The file is settings.db in the first of these folders that is given:
//   1. the folder passed to UseDirectory (a command-line option);
//   2. the environment variable SHAMBLE_SETTINGS_DIR (tests set it);
//   3. $XDG_DATA_HOME/shamble (when XDG_DATA_HOME is an absolute path);
//   4. ~/.local/share/shamble.
#include "engine/store/SettingsStore.h"
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class SavedSettings {
public:
    static int GetInt(std::string_view key, int fallback = 0);
    static float GetFloat(std::string_view key, float fallback = 0.0f);
    static std::string GetString(std::string_view key, std::string_view fallback = {});
    static std::optional<float> FindFloat(std::string_view key);
    static bool HasKey(std::string_view key);
    static bool SetInt(std::string_view key, int value);
    static bool SetFloat(std::string_view key, float value);
    static bool SetString(std::string_view key, std::string_view value);
    static bool DeleteKey(std::string_view key);
    static bool DeleteAll();
    static bool Save();
    // Waits at most `bound` for the queued changes to reach the disk (scene
    // changes and the exit call it); true when nothing is left to commit.
    // Does nothing when no store is open.
    static bool Flush(std::chrono::milliseconds bound = SettingsStore::kSceneChangeFlush);

    // Re-points the store at a folder (closing the open one); an empty path
    // goes back to the environment and the default.
    static void UseDirectory(std::filesystem::path dir);
    // Flushes (SettingsStore::kExitFlush at most) and closes the file; the
    // next call opens it again.
    static void Close();
    // The folder the next open would use.
    static std::filesystem::path Directory();
    static SettingsStore& Store();
};

// The changes made through SavedSettings while one lives are committed
// together (SettingsStore::BeginGroup).
class SavedSettingsGroup {
public:
    SavedSettingsGroup() : store_(&SavedSettings::Store()) { store_->BeginGroup(); }
    ~SavedSettingsGroup();
    SavedSettingsGroup(const SavedSettingsGroup&) = delete;
    SavedSettingsGroup& operator=(const SavedSettingsGroup&) = delete;

private:
    SettingsStore* store_;
};

}  // namespace engine
