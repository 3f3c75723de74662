#include "game/GamePauser.h"

#include "engine/data/Registration.h"
#include "game/TimeScaleManager.h"

void GamePauser::PauseGame() { TimeScaleManager::Instance()->SetTimeScale(0, "game", -1); }
void GamePauser::ResumeGame() { TimeScaleManager::Instance()->SetTimeScale(1, "game", -1); }

SHAMBLE_COMPONENT(GamePauser) {
    SHAMBLE_METHOD(PauseGame);
    SHAMBLE_METHOD(ResumeGame);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameGamePauserTypes(engine::TypeRegistry& types) {
    types.Register<GamePauser>();
}
// registered types (convert_registration.py): end
