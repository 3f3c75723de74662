#include "enemies/DissolveSmoke.h"

#include "engine/data/Registration.h"

using namespace engine;

void DissolveSmokeEffect::OnCreate() {
    trans_ = &transform();
    smokeCountdownTimer_ = DELAY;
    isSmokeTimerEnabled_ = false;
}

void DissolveSmokeEffect::StartSmoking() {
    smokeCountdownTimer_ = DELAY;
    isSmokeTimerEnabled_ = true;
}

void DissolveSmokeController::AttachParticleToMesh(const SkinnedMeshRenderer* /*mesh*/, float scaleMultiplier) {
    if (!isOriginalScaleInitialised_) {
        // Each system keeps its own scale: putting one shared value back on
        // all of them would resize every system to the last one's shape.
        originalScales_.assign(pss.size(), Vec3(1));
        for (std::size_t i = 0; i < pss.size(); ++i)
            if (ParticleSystem* ps = pss[i].Get()) {
                originalScales_[i] = ps->shape.scale;
                originalScale_ = ps->shape.scale;
            }
        isOriginalScaleInitialised_ = true;
    }
    for (std::size_t i = 0; i < pss.size(); ++i)
        if (ParticleSystem* ps = pss[i].Get()) ps->shape.scale = originalScales_[i] * scaleMultiplier;
}

void DissolveSmokeController::Activate() {
    if (GameObject* c = container.Get()) c->SetActive(true);
}

void DissolveSmokeController::OnDeactivate() {
    if (isOriginalScaleInitialised_) {
        for (std::size_t i = 0; i < pss.size() && i < originalScales_.size(); ++i)
            if (ParticleSystem* ps = pss[i].Get()) ps->shape.scale = originalScales_[i];
        isOriginalScaleInitialised_ = false;
        originalScale_ = Vec3(0);
    }
    if (GameObject* c = container.Get()) c->SetActive(false);
}

SHAMBLE_COMPONENT(DissolveSmokeEffect) {
    SHAMBLE_FIELD(scaleMultiplier);
    SHAMBLE_FIELD(skinmesh);
    SHAMBLE_FIELD(lodgroup);
    SHAMBLE_METHOD(StartSmoking);
    SHAMBLE_METHOD(KillCoroutines);
}

SHAMBLE_COMPONENT(DissolveSmokeController) {
    SHAMBLE_FIELD(pss);
    SHAMBLE_FIELD(container);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesDissolveSmokeTypes(engine::TypeRegistry& types) {
    types.Register<DissolveSmokeEffect>();
    types.Register<DissolveSmokeController>();
}
// registered types (convert_registration.py): end
