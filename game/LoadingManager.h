#pragma once
// Loads a level beside the shared scene "engine" with a progress display,
// freezing game time while it loads; returns to the menu by loading
// "MainMenu" alone.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/data/EventList.h"
#include "engine/routines/Routine.h"
#include <string>
#include <vector>

namespace engine {
class Slider;
class Text;
class Button;
}  // namespace engine

class LoadingManager : public engine::Component {
public:
    static constexpr const char* CONTEXT = "LoadingManager";
    static constexpr const char* ENGINE_SCENE = "engine";
    static constexpr const char* MENU_SCENE = "MainMenu";

    static LoadingManager* Instance();
    static const std::string& LevelToLoad() { return levelToLoad; }
    static void SetLevelToLoad(const std::string& level) { levelToLoad = level; }

    void DoLoad(const std::string& level);
    void DoLoad();
    // For scene events, which pass one argument: an empty one is DoLoad().
    void DoLoadFromEvent(const std::string& level);
    void DoLoadLevel();
    void DoLoadMainMenu();
    void UpdateProgressBar(float displayProgress, float startPct, float endPct);
    void ReturnToMenu();
    void DoneLoad();
    void TapStart();

    std::vector<engine::Ref<engine::GameObject>> grp_controllers;
    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::GameObject> loadingAreaUI;
    engine::Ref<engine::Slider> loadingProgressBar;
    engine::Ref<engine::Text> processLabel;
    engine::Ref<engine::Text> txtDownload;
    engine::Ref<engine::Button> btnFailToDownloadReturnMainMenu;
    engine::Ref<engine::GameObject> tapToStartBtn;
    engine::Ref<engine::GameObject> root;
    bool alreadyLoading = false;

private:
    engine::Routine LoadLevelWithProgress();
    engine::Routine LoadMainMenuWithProgress();
    void DisableControllers();
    void AbandonLoad(const std::string& scene);

    static std::string levelToLoad;
    static engine::Ref<LoadingManager> instance_;
};

// In every level: keeps the level's content off until "engine" is there,
// then switches it on and announces the level one frame later.
class LoadEngine : public engine::Component {
public:
    std::string sceneName = "engine";
    engine::Ref<engine::GameObject> root;

protected:
    void OnCreate() override;

private:
    engine::Routine LoadYourAsyncScene();
    engine::Routine ActiveAndSendData();
};

class LoadSceneSingle : public engine::Component {
public:
    engine::EventList OnLoadDone;
    void Load(const std::string& sceneName);
};
