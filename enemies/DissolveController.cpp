/*
 * Swaps renderers between their normal materials and dissolving copies, and starts the Dissolve on
 * the same object. OnCreate builds both material lists for each row and has Dissolve own the
 * copies. StartDissolve begins a random countdown, and when it runs out Update assigns the copies
 * and triggers the dissolve. Reset puts the normal materials back.
 */
#include "enemies/DissolveController.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/data/Registration.h"
#include <algorithm>
#include <span>

using namespace engine;

void DissolveController::OnCreate() {
    dissolve_comp_ = gameObject().GetComponent<Dissolve>();
    Dissolve* d = dissolve_comp_.Get();
    if (!d) Log::Error("DissolveController on \"{}\": no Dissolve on the same object; the model will not dissolve", name());

    std::size_t widest = 0;
    for (std::size_t i = 0; i < rendererMats.size(); ++i) {
        RendererMaterials& row = rendererMats[i];
        Renderer* r = row.renderer.Get();
        if (!r) Log::Error("DissolveController on \"{}\": rendererMats[{}] names no renderer", name(), i);

        row.originalMatsLoaded.clear();
        // Listed originals take priority; otherwise the renderer's current shared materials are
        // remembered, before anything has been swapped.
        if (!row.originalMats.empty()) {
            for (const MaterialRef& m : row.originalMats) row.originalMatsLoaded.emplace_back(m.Get());
        } else if (r) {
            for (Material* m : r->sharedMaterials()) row.originalMatsLoaded.emplace_back(m);
        }

        row.dissolveMatsInstances.clear();
        row.dissolveMatsInstances.reserve(row.dissolveMats.size());
        // A material that gives no copy still adds a null entry, so later entries keep their slot
        // positions.
        for (const MaterialRef& m : row.dissolveMats)
            row.dissolveMatsInstances.emplace_back(d ? d->InstantiateMaterial(m.Get()) : nullptr);

        widest = std::max({widest, row.originalMatsLoaded.size(), row.dissolveMatsInstances.size()});
    }
    // Has to follow the loop over all rows, since InstantiateMaterial returns null once the set is
    // finalized.
    if (d) d->FinalizeMaterials();
    // Sized for the longest list, so rows of 2 and 3 materials reserve 3 and Assign can reuse the
    // buffer without growing it.
    scratch_.reserve(widest);

    rendererMatsCount_ = static_cast<int>(rendererMats.size());
    isDissolveTimerEnabled_ = false;
    Reset();
}

void DissolveController::Assign(Renderer& r, const std::vector<Ref<Material>>& mats) {
    scratch_.clear();
    for (const Ref<Material>& m : mats) scratch_.push_back(m.Get());
    r.SetSharedMaterials(std::span<Material* const>(scratch_.data(), scratch_.size()));
}

void DissolveController::Reset() {
    // A countdown left over would dissolve the freshly reset model.
    isDissolveTimerEnabled_ = false;
    Dissolve* d = dissolve_comp_.Get();
    // On an inactive object only the countdown is cancelled; the materials and the dissolve amount
    // stay as they are.
    if (!d || !gameObject().activeInHierarchy()) return;
    d->Reset();
    for (int i = 0; i < rendererMatsCount_ && i < static_cast<int>(rendererMats.size()); ++i) {
        RendererMaterials& row = rendererMats[static_cast<std::size_t>(i)];
        if (Renderer* r = row.renderer.Get()) Assign(*r, row.originalMatsLoaded);
    }
}

// Calling this again during a countdown replaces the remaining delay with a new one of up to a
// second.
void DissolveController::StartDissolve() {
    // Zombies that die together dissolve at different moments.
    dissolveCountdownTimer_ = Random::Range(0.0f, 1.0f);
    isDissolveTimerEnabled_ = true;
}

void DissolveController::Update() {
    if (!isDissolveTimerEnabled_) return;
    dissolveCountdownTimer_ -= Time::deltaTime();
    if (dissolveCountdownTimer_ > 0) return;
    isDissolveTimerEnabled_ = false;
    // The copies go on before the trigger because Dissolve changes only those, and the originals
    // would show no effect.
    for (int i = 0; i < rendererMatsCount_ && i < static_cast<int>(rendererMats.size()); ++i) {
        RendererMaterials& row = rendererMats[static_cast<std::size_t>(i)];
        if (Renderer* r = row.renderer.Get()) Assign(*r, row.dissolveMatsInstances);
    }
    if (Dissolve* d = dissolve_comp_.Get()) d->TriggerDissolve();
}

// Without this, a countdown would resume when the object is activated again.
void DissolveController::OnDeactivate() { isDissolveTimerEnabled_ = false; }

// Only the authored lists are registered; the loaded and instanced ones are rebuilt in OnCreate.
SHAMBLE_RECORD(RendererMaterials) {
    SHAMBLE_FIELD(renderer);
    SHAMBLE_FIELD(originalMats);
    SHAMBLE_FIELD(dissolveMats);
}

SHAMBLE_COMPONENT(DissolveController) {
    SHAMBLE_FIELD(rendererMats);
    SHAMBLE_METHOD(StartDissolve);
    SHAMBLE_METHOD(Reset);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesDissolveControllerTypes(engine::TypeRegistry& types) {
    types.Register<RendererMaterials>();
    types.Register<DissolveController>();
}
// registered types (convert_registration.py): end
