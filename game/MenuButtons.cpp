#include "game/MenuButtons.h"

#include "engine/core/Engine.h"
#include "engine/data/Invoke.h"
#include "engine/data/Reflection.h"
#include "engine/store/SavedSettings.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIScreens.h"
#include "framework/MessageSystem.h"
#include "game/CheckpointSystem.h"
#include "game/LoadingManager.h"
#include "game/ScreenFade.h"

using namespace engine;

void LoseGameManager::OnActivate() { Quorvel::MessageSystem<GameLoseData>::AddListener(this); }
void LoseGameManager::OnDeactivate() { Quorvel::MessageSystem<GameLoseData>::RemoveListener(this); }
void LoseGameManager::OnDestroy() { Quorvel::MessageSystem<GameLoseData>::RemoveListener(this); }

void LoseGameManager::Handle(GameLoseData) {
    // One loss per activation.
    Quorvel::MessageSystem<GameLoseData>::RemoveListener(this);
    DoLoseGame();
}

void LoseGameManager::DoLoseGame() {
    if (ScreenFade* f = screenFade.Get()) f->FadeToAlpha(0, 1);
    engine::Invoke(this, "RestartLevel", DELAY);
}

void LoseGameManager::RestartLevel() { onLose.Invoke(); }

void NewGameButton::PushButton() {
    CheckpointSystem::resumeFromCheckpoint = false;
    std::string key, level;
    if (CheckpointUtil::GetLevelCheckpoint(key, level)) {
        UIScreens::Show("confirm start new game", "MainMenu");
        UIScreens::Hide("index", "MainMenu");
        hasContinueGame.Invoke();
    } else {
        UIScreens::Show("Loading", "PopupOverlay");
        noContinueGame.Invoke();
    }
}

void NewGameButton::EraseProgress() { CheckpointUtil::EraseProgressAndSetToStartOfLevel(); }

void ContinueGameButton::OnCreate() {
    std::string key, level;
    if (CheckpointUtil::GetLevelCheckpoint(key, level)) {
        playerPrefStringToCheck = key;
        levelName = level;
        if (SavedSettings::HasKey(key)) return;
    }
    gameObject().SetActive(false);
}

void ContinueGameButton::PushButton() {
    LoadingManager::SetLevelToLoad(levelName);
    CheckpointSystem::resumeFromCheckpoint = true;
    CheckpointSystem::checkpointIndexToResumeFrom = SavedSettings::GetInt(playerPrefStringToCheck, -1);
}

void OnButtonClickDo::OnCreate() { button = gameObject().GetComponent<Button>(); }

void OnButtonClickDo::OnActivate() {
    if (Button* b = button.Get()) listener_ = b->AddListener([this] { OnClick(); });
}

void OnButtonClickDo::OnDeactivate() {
    if (Button* b = button.Get()) b->RemoveListener(listener_);
    listener_ = 0;
}

void OnButtonClickDo::OnClick() { onClicked.Invoke(); }

void QuitGameFunction::QuitGame() { Engine::Get().Quit(); }

SHAMBLE_REFLECT_COMPONENT(LoseGameManager) {
    t.Field("screenFade", &LoseGameManager::screenFade);
    t.Field("onLose", &LoseGameManager::onLose);
    t.Method("RestartLevel", &LoseGameManager::RestartLevel);
    t.Method("DoLoseGame", &LoseGameManager::DoLoseGame);
}
SHAMBLE_REFLECT_COMPONENT(NewGameButton) {
    t.Field("hasContinueGame", &NewGameButton::hasContinueGame);
    t.Field("noContinueGame", &NewGameButton::noContinueGame);
    t.Method("PushButton", &NewGameButton::PushButton);
    t.Method("EraseProgress", &NewGameButton::EraseProgress);
}
SHAMBLE_REFLECT_COMPONENT(ContinueGameButton) {
    t.Field("playerPrefStringToCheck", &ContinueGameButton::playerPrefStringToCheck);
    t.Field("levelName", &ContinueGameButton::levelName);
    t.Method("PushButton", &ContinueGameButton::PushButton);
}
SHAMBLE_REFLECT_COMPONENT(OnButtonClickDo) {
    t.Field("onClicked", &OnButtonClickDo::onClicked);
    t.Method("OnClick", &OnButtonClickDo::OnClick);
}
SHAMBLE_REFLECT_COMPONENT(QuitGameFunction) { t.Method("QuitGame", &QuitGameFunction::QuitGame); }
