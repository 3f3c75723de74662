#pragma once
// The game's state, the counters of zombies made and killed (the live-zombie
// cap), and the main screens at the start and on a loss.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/LevelFlowMessages.h"

class GameManager : public engine::Component, public Quorvel::IMessageSystemHandler<GameLoseData> {
public:
    enum class State : int { MainMenu = 0, GamePlaying = 1, GameWin = 2, GameLose = 3, GamePause = 4, GameSettings = 5 };

    // The registered manager; without a scene one, a bare manager that no
    // scene object carries (its counters work; it shows no screen).
    static GameManager* Instance();
    static void Preload();

    int killed = 0;
    bool gameLose = false;
    int totalEnemiesCount = 0;
    State currentState = State::MainMenu;

    bool IsGamePlaying() const { return currentState == State::GamePlaying; }
    int GetZombieActiveCount() const { return totalEnemiesCount - killed; }
    void IncreaseEnemyCounter() { ++totalEnemiesCount; }
    void IncreaseKilled() { ++killed; }
    void GameStart() { currentState = State::GamePlaying; }
    void RestartGame();

    engine::GameObject* GetGameObject() override { return gameObject_ptr(); }
    void Handle(GameLoseData data) override;

protected:
    void OnCreate() override;
    void Start() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;

private:
    engine::GameObject* gameObject_ptr();
    static engine::Ref<GameManager> _instance;
};
