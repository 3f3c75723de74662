#include "enemies/DissolveSmoke.h"

#include "engine/data/Reflection.h"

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

SHAMBLE_REFLECT_COMPONENT(DissolveSmokeEffect) {
    t.Field("scaleMultiplier", &DissolveSmokeEffect::scaleMultiplier);
    t.Field("skinmesh", &DissolveSmokeEffect::skinmesh);
    t.Field("lodgroup", &DissolveSmokeEffect::lodgroup);
    t.Method("StartSmoking", &DissolveSmokeEffect::StartSmoking);
    t.Method("KillCoroutines", &DissolveSmokeEffect::KillCoroutines);
}

SHAMBLE_REFLECT_COMPONENT(DissolveSmokeController) {
    t.Field("pss", &DissolveSmokeController::pss);
    t.Field("container", &DissolveSmokeController::container);
}
