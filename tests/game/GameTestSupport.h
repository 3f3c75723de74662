#pragma once
// Shared set-up of the game-flow tests: an empty saved-settings store of this
// test process, and the game's statics back at their start values.
#include "EngineFixture.h"
#include "engine/store/SavedSettings.h"
#include "framework/MessageSystem.h"
#include "game/CheckpointSystem.h"
#include "game/LoadingManager.h"
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace game_test {

// ctest runs test cases of one program side by side in the same settings
// folder, so each process takes a folder of its own below it.
class SettingsScope {
public:
    SettingsScope() {
        namespace fs = std::filesystem;
        engine::SavedSettings::UseDirectory({});
        fs::path base = std::getenv("SHAMBLE_SETTINGS_DIR") ? engine::SavedSettings::Directory()
                                                            : fs::temp_directory_path() / "shamble-game-tests";
        dir_ = base / ("p" + std::to_string(::getpid()));
        engine::SavedSettings::UseDirectory(dir_);
        engine::SavedSettings::DeleteAll();
    }
    ~SettingsScope() {
        engine::SavedSettings::Close();
        engine::SavedSettings::UseDirectory({});
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

inline void ResetGameStatics() {
    LoadingManager::SetLevelToLoad("");
    CheckpointSystem::resumeFromCheckpoint = false;
    CheckpointSystem::checkpointIndexToResumeFrom = -1;
}

// Keeps every record of type T sent on the bus while it lives.
template <class T>
class BusListener : public Quorvel::IMessageSystemHandler<T> {
public:
    BusListener() { Quorvel::MessageSystem<T>::AddListener(this); }
    ~BusListener() override { Quorvel::MessageSystem<T>::RemoveListener(this); }
    engine::GameObject* GetGameObject() override { return nullptr; }
    void Handle(T data) override { got.push_back(std::move(data)); }
    std::vector<T> got;
};

class GameTest : public shamble_test::EngineTest {
protected:
    GameTest() { ResetGameStatics(); }
    ~GameTest() override { ResetGameStatics(); }
    SettingsScope settings;
};

}  // namespace game_test
