#pragma once
// Gives each of a zombie model's renderers its own copies of the dissolve
// materials, made once with the model, and swaps them in after a short
// random delay when the zombie dies. Reset puts the normal look back.
#include "enemies/Dissolve.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialLibrary.h"
#include "engine/render/Renderer.h"
#include <vector>

// One renderer's two looks.
struct RendererMaterials {
    engine::Ref<engine::Renderer> renderer;
    // The normal materials; when none are named, the renderer's shared
    // materials at creation stand in.
    std::vector<engine::MaterialRef> originalMats;
    std::vector<engine::MaterialRef> dissolveMats;  // shared assets
    // This zombie's copies of dissolveMats (owned by the Dissolve).
    std::vector<engine::Ref<engine::Material>> dissolveMatsInstances;
    // originalMats as loaded.
    std::vector<engine::Ref<engine::Material>> originalMatsLoaded;
};

class DissolveController : public engine::Component {
public:
    std::vector<RendererMaterials> rendererMats;

    // Starts the random 0 to 1 s delay before the swap and the dissolve.
    void StartDissolve();
    // Normal materials back and the dissolve stopped.
    void Reset();

    Dissolve* dissolve() const { return dissolve_comp_.Get(); }
    bool isDissolveTimerEnabled() const { return isDissolveTimerEnabled_; }
    float dissolveCountdownTimer() const { return dissolveCountdownTimer_; }
    int rendererMatsCount() const { return rendererMatsCount_; }

protected:
    void OnCreate() override;
    void Update() override;
    void OnDeactivate() override;

private:
    void Assign(engine::Renderer& r, const std::vector<engine::Ref<engine::Material>>& mats);

    engine::Ref<Dissolve> dissolve_comp_;
    float dissolveCountdownTimer_ = 0;
    bool isDissolveTimerEnabled_ = false;
    int rendererMatsCount_ = 0;
    std::vector<engine::Material*> scratch_;  // sized at creation, so a swap allocates nothing
};
