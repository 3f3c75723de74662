/*
 * Keeps one settings store for the process behind static functions. The first call that needs it
 * picks the folder and opens settings.db there; later calls are passed on to the same store.
 * Closing it or choosing another folder drops the store, and the next use opens one again.
 */
#include "engine/store/SavedSettings.h"

#include <cstdlib>
#include <memory>

namespace engine {
namespace fs = std::filesystem;

namespace {
std::unique_ptr<SettingsStore>& Current() {
    static std::unique_ptr<SettingsStore> store;
    return store;
}
fs::path& ChosenDir() {
    static fs::path dir;
    return dir;
}
}  // namespace

// A variable that is set but empty counts as not given. Without a usable HOME either, the folder
// is shamble under the working directory.
fs::path SavedSettings::Directory() {
    if (!ChosenDir().empty()) return ChosenDir();
    if (const char* d = std::getenv("SHAMBLE_SETTINGS_DIR"); d && *d) return fs::path(d);
    // The base-directory rules ignore a relative XDG_DATA_HOME.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x && fs::path(x).is_absolute()) return fs::path(x) / "shamble";
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".local" / "share" / "shamble";
    return fs::path(".") / "shamble";
}

// The folder is worked out only when a store is opened, so a later change of the environment has
// no effect until Close or UseDirectory.
SettingsStore& SavedSettings::Store() {
    auto& s = Current();
    if (!s) s = std::make_unique<SettingsStore>(Directory() / "settings.db");
    return *s;
}

// The old store goes first and saves to its own file. References from Store() are dangling after
// this.
void SavedSettings::UseDirectory(fs::path dir) {
    Current().reset();
    ChosenDir() = std::move(dir);
}

void SavedSettings::Close() { Current().reset(); }

int SavedSettings::GetInt(std::string_view key, int fallback) { return Store().GetInt(key, fallback); }
float SavedSettings::GetFloat(std::string_view key, float fallback) { return Store().GetFloat(key, fallback); }
std::string SavedSettings::GetString(std::string_view key, std::string_view fallback) { return Store().GetString(key, fallback); }
std::optional<float> SavedSettings::FindFloat(std::string_view key) { return Store().FindFloat(key); }
bool SavedSettings::HasKey(std::string_view key) { return Store().HasKey(key); }
bool SavedSettings::SetInt(std::string_view key, int value) { return Store().SetInt(key, value); }
bool SavedSettings::SetFloat(std::string_view key, float value) { return Store().SetFloat(key, value); }
bool SavedSettings::SetString(std::string_view key, std::string_view value) { return Store().SetString(key, value); }
bool SavedSettings::DeleteKey(std::string_view key) { return Store().DeleteKey(key); }
bool SavedSettings::DeleteAll() { return Store().DeleteAll(); }
bool SavedSettings::Save() { return Store().Save(); }
SavedSettingsGroup::~SavedSettingsGroup() {
    // A store closed meanwhile handed the group over when it closed.
    if (Current().get() == store_) store_->EndGroup();
}

// Asks Current(), because Store() would open a file just to flush nothing.
bool SavedSettings::Flush(std::chrono::milliseconds bound) { return Current() ? Current()->Flush(bound) : true; }

}  // namespace engine
