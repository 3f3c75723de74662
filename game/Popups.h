#pragma once
// The quit confirmation (back button) and the win popup, placed in front of
// the player's view with the screen faded behind them.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/data/EventList.h"
#include "engine/routines/Routine.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/LevelFlowMessages.h"
#include <string>

class ScreenFade;

// Puts `self` at `zOffset` in front of the pivot along its level view,
// standing upright.
void PlaceInFrontOf(engine::Transform& self, const engine::Transform* pivot, float zOffset);

class PopupOverlayController : public engine::Component {
public:
    engine::Ref<engine::Transform> pivot;
    float zOffset = 2.0f;
    engine::Ref<ScreenFade> screenFade;
    engine::EventList OnPopupShow;
    engine::EventList OnPopupHide;

    void TogglePopupOverlayMenu();
    void Hide();
    void HideQuitGameImmediatelyNoInvoke();
    void PlaceInFrontOfPivot() { PlaceInFrontOf(transform(), pivot.Get(), zOffset); }

protected:
    void Update() override;
};

class PopupOverlayWinGame : public engine::Component, public Quorvel::IMessageSystemHandler<GameWinData> {
public:
    std::string gameWinMusicString;
    engine::Ref<engine::Transform> pivot;
    float zOffset = 2.0f;
    engine::Ref<ScreenFade> screenFade;
    engine::EventList OnPopupShow;
    engine::EventList OnPopupHide;

    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(GameWinData data) override;
    void ChangeMusic();
    void ShowGameWinOverlayMenu();
    void Hide();
    void EraseProgress();
    void PlaceInFrontOfPivot() { PlaceInFrontOf(transform(), pivot.Get(), zOffset); }

protected:
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;

private:
    engine::Routine ShowUI();
};
