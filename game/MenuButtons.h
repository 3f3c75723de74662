/*
 * Small components to attach to scene objects: one listens for a loss on the message bus, the
 * others offer methods that button events can call. They hold little state, and their results go
 * out through event lists.
 */
#pragma once
// The loss sequence and the main menu's buttons.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/data/EventList.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/LevelFlowMessages.h"
#include <string>

class ScreenFade;
namespace engine {
class Button;
}

class LoseGameManager : public engine::Component, public Quorvel::IMessageSystemHandler<GameLoseData> {
public:
    // Time between DoLoseGame() and the onLose event.
    static constexpr float DELAY = 3.0f;
    engine::Ref<ScreenFade> screenFade;
    engine::EventList onLose;

    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(GameLoseData data) override;
    void DoLoseGame();
    void RestartLevel();

protected:
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;
};

class NewGameButton : public engine::Component {
public:
    engine::EventList hasContinueGame;
    engine::EventList noContinueGame;
    void PushButton();
    void EraseProgress();
};

class ContinueGameButton : public engine::Component {
public:
    // Overwritten in OnCreate() when a checkpoint is found, and read again by PushButton().
    std::string playerPrefStringToCheck;
    std::string levelName;
    void PushButton();

protected:
    void OnCreate() override;
};

class OnButtonClickDo : public engine::Component {
public:
    engine::EventList onClicked;
    void OnClick();

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;

private:
    engine::Ref<engine::Button> button;
    // Id of the click listener, 0 while none is registered.
    int listener_ = 0;
};

class QuitGameFunction : public engine::Component {
public:
    void QuitGame();
};
