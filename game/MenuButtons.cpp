/*
 * Menu and loss actions mostly prepare shared state and then fire event lists, leaving the
 * follow-up to whatever is connected to them. The new game and continue buttons both ask
 * CheckpointUtil for a stored checkpoint and set the static resume flag that a later level load
 * relies on. A loss arrives over the message bus, starts a fade and fires its event after a delay.
 */
#include "game/MenuButtons.h"

#include "engine/core/Engine.h"
#include "engine/data/Invoke.h"
#include "engine/data/Registration.h"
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
// Removal may run more than once, after a handled loss or a deactivation, so it has to tolerate a
// listener that is already gone.
void LoseGameManager::OnDestroy() { Quorvel::MessageSystem<GameLoseData>::RemoveListener(this); }

void LoseGameManager::Handle(GameLoseData) {
    // One loss per activation.
    Quorvel::MessageSystem<GameLoseData>::RemoveListener(this);
    DoLoseGame();
}

void LoseGameManager::DoLoseGame() {
    // A missing fade skips only the visual part; the restart is scheduled either way.
    if (ScreenFade* f = screenFade.Get()) f->FadeToAlpha(0, 1);
    // The method is named by a string, so RestartLevel must keep this spelling and stay registered
    // below.
    engine::Invoke(this, "RestartLevel", DELAY);
}

void LoseGameManager::RestartLevel() { onLose.Invoke(); }

void NewGameButton::PushButton() {
    // Cleared even if the player still has to confirm; pressing continue sets it again.
    CheckpointSystem::resumeFromCheckpoint = false;
    std::string key, level;
    // Only the result matters here; key and level are filled but not used. A stored checkpoint
    // leads to the confirmation screen, otherwise loading is shown at once.
    if (CheckpointUtil::GetLevelCheckpoint(key, level)) {
        UIScreens::Show("confirm start new game", "MainMenu");
        UIScreens::Hide("index", "MainMenu");
        hasContinueGame.Invoke();
    } else {
        UIScreens::Show("Loading", "PopupOverlay");
        noContinueGame.Invoke();
    }
}

// Kept apart from PushButton(), which erases nothing, so stored progress survives until this is
// called.
void NewGameButton::EraseProgress() { CheckpointUtil::EraseProgressAndSetToStartOfLevel(); }

void ContinueGameButton::OnCreate() {
    std::string key, level;
    if (CheckpointUtil::GetLevelCheckpoint(key, level)) {
        playerPrefStringToCheck = key;
        levelName = level;
        // The early return is the only way the button stays visible: a checkpoint must be found
        // and its key must exist in the settings.
        if (SavedSettings::HasKey(key)) return;
    }
    gameObject().SetActive(false);
}

void ContinueGameButton::PushButton() {
    // Starts no load itself; DoLoad() without a level name has to follow. The index falls back to
    // -1 if the key is missing.
    LoadingManager::SetLevelToLoad(levelName);
    CheckpointSystem::resumeFromCheckpoint = true;
    CheckpointSystem::checkpointIndexToResumeFrom = SavedSettings::GetInt(playerPrefStringToCheck, -1);
}

void OnButtonClickDo::OnCreate() { button = gameObject().GetComponent<Button>(); }

void OnButtonClickDo::OnActivate() {
    // The callback captures this, so it must be removed on deactivation; the returned id is what
    // makes that possible.
    if (Button* b = button.Get()) listener_ = b->AddListener([this] { OnClick(); });
}

void OnButtonClickDo::OnDeactivate() {
    if (Button* b = button.Get()) b->RemoveListener(listener_);
    listener_ = 0;
}

void OnButtonClickDo::OnClick() { onClicked.Invoke(); }

void QuitGameFunction::QuitGame() { Engine::Get().Quit(); }

SHAMBLE_COMPONENT(LoseGameManager) {
    SHAMBLE_FIELD(screenFade);
    SHAMBLE_FIELD(onLose);
    SHAMBLE_METHOD(RestartLevel);
    SHAMBLE_METHOD(DoLoseGame);
}
SHAMBLE_COMPONENT(NewGameButton) {
    SHAMBLE_FIELD(hasContinueGame);
    SHAMBLE_FIELD(noContinueGame);
    SHAMBLE_METHOD(PushButton);
    SHAMBLE_METHOD(EraseProgress);
}
SHAMBLE_COMPONENT(ContinueGameButton) {
    SHAMBLE_FIELD(playerPrefStringToCheck);
    SHAMBLE_FIELD(levelName);
    SHAMBLE_METHOD(PushButton);
}
SHAMBLE_COMPONENT(OnButtonClickDo) {
    SHAMBLE_FIELD(onClicked);
    SHAMBLE_METHOD(OnClick);
}
SHAMBLE_COMPONENT(QuitGameFunction) { SHAMBLE_METHOD(QuitGame); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameMenuButtonsTypes(engine::TypeRegistry& types) {
    types.Register<LoseGameManager>();
    types.Register<NewGameButton>();
    types.Register<ContinueGameButton>();
    types.Register<OnButtonClickDo>();
    types.Register<QuitGameFunction>();
}
// registered types (convert_registration.py): end
