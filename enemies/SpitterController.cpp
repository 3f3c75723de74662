#include "enemies/SpitterController.h"
#include "enemies/SpitterBrain.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/data/Registration.h"

const ZombieSkinSetting* SpitterController::zombieSkinsRes() {
    return engine::Engine::Get().Service<ZombieSkinsRes<SpitterController>>().Get();
}
void SpitterController::LoadSkinTable() { engine::Engine::Get().Service<ZombieSkinsRes<SpitterController>>().LoadIfEmpty(); }

void SpitterController::ReloadModel(const engine::TemplateRef& tmpl) {
    ZombieKindController::ReloadModel(tmpl);
    // The brain looks from the head of the model it is given; after a new
    // skin that is this model, not the freed one.
    ModelKept();
}

void SpitterController::ModelKept() {
    if (SpitterBrain* brain = gameObject().GetComponent<SpitterBrain>()) brain->modelAnimator = model.animator;
}

void SpitterController::ResetBools() {
    SetBool(AnimParam::IsIdling, false);
    SetBool(AnimParam::IsMoving, false);
    SetBool(AnimParam::IsAttacking, false);
}

void SpitterController::UpdateAwake(float dt) {
    if (!GetBool(AnimParam::IsAttacking) || attackTimer <= 0) return;
    attackTimer -= dt;
    if (attackTimer <= 0) {
        if (engine::Animator* a = animator()) a->SetTrigger(AnimParam::Attack);
        attackTimer = attackInterval;
    }
}

SHAMBLE_COMPONENT(SpitterController) {
    t.Base<ZombieKindController>();
    SHAMBLE_FIELD(attackInterval);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesSpitterControllerTypes(engine::TypeRegistry& types) {
    types.Register<SpitterController>();
}
// registered types (convert_registration.py): end
