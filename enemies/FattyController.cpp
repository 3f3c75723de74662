/*
 * Keeps the fatty's skin table in an engine service that all its controllers share, clears the
 * locomotion bools as one group, and hands the speed parameters to the animator whenever
 * UpdateAwake runs.
 */
#include "enemies/FattyController.h"
#include "engine/core/Engine.h"
#include "engine/data/Registration.h"

const ZombieSkinSetting* FattyController::zombieSkinsRes() {
    return engine::Engine::Get().Service<ZombieSkinsRes<FattyController>>().Get();
}
void FattyController::LoadSkinTable() { engine::Engine::Get().Service<ZombieSkinsRes<FattyController>>().LoadIfEmpty(); }

// IsAttacking is not in this group, so clearing the movement leaves an attack's bool as it was.
void FattyController::ResetBools() {
    SetBool(AnimParam::IsIdling, false);
    SetBool(AnimParam::IsWalking, false);
    SetBool(AnimParam::IsRunning, false);
    SetBool(AnimParam::IsWalkingSad, false);
    SetBool(AnimParam::IsMoving, false);
}

void FattyController::UpdateAwake(float) { SetSpeedParameters(); }

SHAMBLE_COMPONENT(FattyController) { t.Base<ZombieKindController>(); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesFattyControllerTypes(engine::TypeRegistry& types) {
    types.Register<FattyController>();
}
// registered types (convert_registration.py): end
