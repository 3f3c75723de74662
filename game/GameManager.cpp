#include "game/GameManager.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/StartupHooks.h"
#include "engine/data/Registration.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/UIScreens.h"
#include "framework/MessageSystem.h"
#include "game/BareInstance.h"

using namespace engine;

Ref<GameManager> GameManager::_instance;

GameManager* GameManager::Instance() {
    if (GameManager* m = _instance.Get()) return m;
    // Nothing registered: either no manager yet, or the registered scene one
    // is gone. A bare one made earlier was superseded by that scene manager
    // and its counters were dropped, so a new bare one starts from 0.
    GameManager* bare = BareInstance<GameManager>::MakeNew();
    _instance = bare;
    return bare;
}

void GameManager::Preload() { (void)Instance(); }

engine::GameObject* GameManager::gameObject_ptr() { return BareInstance<GameManager>::Is(this) ? nullptr : &gameObject(); }

void GameManager::OnCreate() {
    GameManager* current = _instance.Get();
    if (current && current != this && !BareInstance<GameManager>::Is(current)) {
        SetEnabled(false);
        Engine::DestroyImmediate(this);
        return;
    }
    // A scene manager takes over from a bare one; the bare counters are dropped.
    _instance = this;
}

void GameManager::Start() {
    currentState = State::MainMenu;
    UIScreens::Show("Main Menu", "VRMenu");
}

void GameManager::OnActivate() { Quorvel::MessageSystem<GameLoseData>::AddListener(this); }
void GameManager::OnDeactivate() { Quorvel::MessageSystem<GameLoseData>::RemoveListener(this); }

void GameManager::OnDestroy() {
    Quorvel::MessageSystem<GameLoseData>::RemoveListener(this);
    if (_instance.Get() == this) _instance.Reset();
}

void GameManager::RestartGame() {
    if (Scene* s = SceneManager::GetActiveScene()) {
        std::string name = s->name();  // the scene goes away during the load
        SceneManager::LoadScene(name, LoadSceneMode::Single);
    }
}

void GameManager::Handle(GameLoseData) {
    gameLose = true;
    currentState = State::GameLose;
    Log::Info("show game lose panel");
    UIScreens::Show("Game Lose", "VRMenu");
    UIScreens::Hide("Game Playing", "VRMenu");
}

static StartupHook gameManagerPreload(StartupGroup::AfterSceneLoad, "GameManager.Preload", &GameManager::Preload);

SHAMBLE_ENUM(GameManager::State, {{"MainMenu", 0},
                                          {"GamePlaying", 1},
                                          {"GameWin", 2},
                                          {"GameLose", 3},
                                          {"GamePause", 4},
                                          {"GameSettings", 5}});

SHAMBLE_COMPONENT(GameManager) {
    SHAMBLE_FIELD(killed);
    SHAMBLE_FIELD(totalEnemiesCount);
    SHAMBLE_METHOD(GameStart);
    SHAMBLE_METHOD(RestartGame);
    SHAMBLE_METHOD(IncreaseKilled);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameGameManagerTypes(engine::TypeRegistry& types) {
    types.Register<GameManager::State>();
    types.Register<GameManager>();
}
// registered types (convert_registration.py): end
