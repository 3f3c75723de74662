#pragma once
// The smoke that may rise from a dissolving zombie. DissolveSmokeEffect sits
// on the model and only keeps its countdown: nothing in the game reacts to
// it yet. DissolveSmokeController holds particle systems sized to a mesh;
// the effects facade (combat/EffectsManager.h) sizes and starts it.
#include "combat/EffectsManager.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/render/LODGroup.h"
#include "engine/render/Renderer.h"
#include <vector>

class DissolveSmokeEffect : public engine::Component {
public:
    static constexpr float DELAY = 2.0f;

    float scaleMultiplier = 1;
    // Filled by the model loading.
    engine::Ref<engine::SkinnedMeshRenderer> skinmesh;
    engine::Ref<engine::LODGroup> lodgroup;

    void StartSmoking();
    void KillCoroutines() { isSmokeTimerEnabled_ = false; }

    engine::Transform* trans() const { return trans_.Get(); }
    bool isSmokeTimerEnabled() const { return isSmokeTimerEnabled_; }
    float smokeCountdownTimer() const { return smokeCountdownTimer_; }

protected:
    void OnCreate() override;
    void OnActivate() override { isSmokeTimerEnabled_ = false; }
    void OnDestroy() override { isSmokeTimerEnabled_ = false; }

private:
    engine::Ref<engine::Transform> trans_;
    float smokeCountdownTimer_ = DELAY;
    bool isSmokeTimerEnabled_ = false;
};

class DissolveSmokeController : public engine::Component, public IDissolveSmoke {
public:
    std::vector<engine::Ref<engine::ParticleSystem>> pss;
    engine::Ref<engine::GameObject> container;

    // Scales every system's emission shape by `scaleMultiplier`, from the
    // shape scale each had before the first call (`mesh` is not read).
    void AttachParticleToMesh(const engine::SkinnedMeshRenderer* mesh, float scaleMultiplier) override;
    void Activate() override;

    bool isOriginalScaleInitialised() const { return isOriginalScaleInitialised_; }
    // The last system's remembered scale.
    engine::Vec3 originalScale() const { return originalScale_; }

protected:
    void OnDeactivate() override;

private:
    bool isOriginalScaleInitialised_ = false;
    engine::Vec3 originalScale_{0};
    std::vector<engine::Vec3> originalScales_;  // one per system, in the order of pss
};
