#include "game/GamePauser.h"

#include "engine/data/Reflection.h"
#include "game/TimeScaleManager.h"

void GamePauser::PauseGame() { TimeScaleManager::Instance()->SetTimeScale(0, "game", -1); }
void GamePauser::ResumeGame() { TimeScaleManager::Instance()->SetTimeScale(1, "game", -1); }

SHAMBLE_REFLECT_COMPONENT(GamePauser) {
    t.Method("PauseGame", &GamePauser::PauseGame);
    t.Method("ResumeGame", &GamePauser::ResumeGame);
}
