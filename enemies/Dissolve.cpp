/*
 * Drives one float property on a set of materials from a curve. The materials are gathered either
 * at creation or through InstantiateMaterial followed by FinalizeMaterials. A trigger only stores
 * the run's values and raises a flag; Update then starts the run, advances the curve position and
 * ends it once that position leaves 0 to 1. Reset returns the amount to 0 and allows a one-time
 * dissolve to run again.
 */
#include "enemies/Dissolve.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/data/Registration.h"
#include "engine/render/Shader.h"
#include "engine/ui/Image.h"
#include <cmath>
#include <limits>

using namespace engine;

namespace {

int AmountId() {
    static const int id = Shader::PropertyToID(Dissolve::kAmountProperty);
    return id;
}

// NaN would otherwise pass straight through the clamp into the material.
float SafeClamp01(float v) { return std::isnan(v) ? 0.0f : math::Clamp01(v); }

}  // namespace

// The returned pointer stays valid through FinalizeMaterials, which moves the owning unique_ptr
// and not the material itself.
Material* Dissolve::InstantiateMaterial(const Material* mat) {
    if (finalized_ || !mat) return nullptr;
    pending_.push_back(Material::Instantiate(*mat));
    return pending_.back().get();
}

void Dissolve::FinalizeMaterials() {
    if (finalized_) return;
    finalized_ = true;
    m_Materials.clear();
    m_Materials.reserve(pending_.size());
    for (auto& m : pending_) {
        m_Materials.emplace_back(m.get());
        owned_.push_back(std::move(m));
    }
    pending_.clear();
    pending_.shrink_to_fit();
    // The driven materials are now held in owned_, so OnDestroy must not hand them to a renderer
    // for destruction.
    rendererOwner_.Reset();
}

void Dissolve::OnCreate() {
    if (!dissolveControllerInstantiateMaterial) TakeOwnMaterials();
    Reset();
}

// The first source that applies wins: the UI image, then useMaterials, then a renderer. With
// m_IsUIElement set but no image found, nothing is driven and the other sources are not tried.
void Dissolve::TakeOwnMaterials() {
    m_Materials.clear();
    if (m_IsUIElement) {
        Image* image = gameObject().GetComponentInChildren<Image>(true);
        if (!image) return;
        Material* source = image->materialForRendering();
        if (!source) return;
        owned_.push_back(Material::Instantiate(*source));
        image->SetMaterial(owned_.back().get());
        m_Materials.emplace_back(owned_.back().get());
        return;
    }
    if (!useMaterials.empty()) {
        for (const MaterialRef& ref : useMaterials) {
            Material* m = ref.Get();
            if (!m) continue;  // the library has already named the bad asset
            owned_.push_back(Material::Instantiate(*m));
            m_Materials.emplace_back(owned_.back().get());
        }
        return;
    }
    if (Renderer* r = gameObject().GetComponentInChildren<Renderer>(true)) {
        // These copies belong to the renderer, so they stay out of owned_ and the renderer is
        // remembered to destroy them later.
        rendererOwner_ = r;
        for (Material* m : r->materials()) m_Materials.emplace_back(m);
    }
}

void Dissolve::OnDestroy() {
    if (Renderer* r = rendererOwner_.Get())
        for (const Ref<Material>& m : m_Materials)
            if (Material* mat = m.Get()) r->DestroyOwnedMaterial(mat);
    m_Materials.clear();
    owned_.clear();
    pending_.clear();
}

// The start percentage and the running position are places on the curve from 0 to 1, not seconds.
// A negative speed runs the curve backwards.
void Dissolve::TriggerDissolve(float time, float startPercentage, float speed) {
    if (atomic && isDissolveRunning_) return;
    if (m_Materials.empty()) return;
    if (oneTime && hasFinished_) return;
    dissolveTimer_ = 0;
    dissolveDuration_ = time;
    dissolveSpeed_ = speed;
    dissolveElapsedTime_ = startPercentage;
    mat_count_ = static_cast<int>(m_Materials.size());
    isStartDissolveRunning_ = true;
}

void Dissolve::Reset() {
    isStartDissolveRunning_ = false;
    isDissolveRunning_ = false;
    hasFinished_ = false;
    if (m_Materials.empty()) return;
    // SetAmount is bounded by mat_count_, so the count has to be set first.
    mat_count_ = static_cast<int>(m_Materials.size());
    SetAmount(0);
}

void Dissolve::SetAmount(float amount) {
    const int id = AmountId();
    const int n = std::min(mat_count_, static_cast<int>(m_Materials.size()));
    for (int i = 0; i < n; ++i) {
        Material* m = m_Materials[static_cast<std::size_t>(i)].Get();
        if (m && m->HasProperty(id)) m->SetFloat(id, amount);
    }
}

void Dissolve::Update() {
    if (isStartDissolveRunning_) {
        isStartDissolveRunning_ = false;
        // Set before the event, so a listener that calls Reset stops the run at the check below.
        isDissolveRunning_ = true;
        OnDissolveStart.Invoke();
    }
    if (!isDissolveRunning_) return;

    const float p = dissolveElapsedTime_;
    // With a duration of 4, speed 1 and a frame of 0.02 seconds, each step is 0.005, about 200
    // frames from 0 to 1. At speed 0 the position never moves, and the run lasts until Reset.
    if (p >= 0 && p <= 1) {
        SetAmount(SafeClamp01(dissolveCurve.Evaluate(p)));
        // A zero duration finishes at the next frame instead of dividing by 0.
        float step;
        if (dissolveDuration_ > 0)
            step = Time::deltaTime() / dissolveDuration_ * dissolveSpeed_;
        else
            step = dissolveSpeed_ > 0 ? std::numeric_limits<float>::infinity()
                 : dissolveSpeed_ < 0 ? -std::numeric_limits<float>::infinity()
                                      : 0.0f;
        dissolveElapsedTime_ = p + step;
        return;
    }
    isDissolveRunning_ = false;
    hasFinished_ = true;
    // The position has overshot here, for example 1.003 or infinity, and clamping it lands the
    // materials exactly on the curve's end value. The flags are already updated, so a finish
    // listener may call Reset.
    SetAmount(SafeClamp01(dissolveCurve.Evaluate(SafeClamp01(p))));
    OnDissolveFinish.Invoke();
}

SHAMBLE_COMPONENT(Dissolve) {
    SHAMBLE_FIELD(useMaterials);
    SHAMBLE_FIELD(m_IsUIElement);
    SHAMBLE_FIELD(oneTime);
    SHAMBLE_FIELD(atomic);
    SHAMBLE_FIELD(dissolveCurve);
    SHAMBLE_FIELD(m_DissolveStartPercent);
    SHAMBLE_FIELD(m_Time);
    SHAMBLE_FIELD(m_Speed);
    SHAMBLE_FIELD(OnDissolveStart);
    SHAMBLE_FIELD(OnDissolveFinish);
    SHAMBLE_FIELD(dissolveControllerInstantiateMaterial);
    // The casts pick the overloads without parameters, which use the component's own time, start
    // and speed fields.
    t.Method("TriggerDissolve", static_cast<void (Dissolve::*)()>(&Dissolve::TriggerDissolve));
    t.Method("TriggerReverseDissolve", static_cast<void (Dissolve::*)()>(&Dissolve::TriggerReverseDissolve));
    SHAMBLE_METHOD(Reset);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesDissolveTypes(engine::TypeRegistry& types) {
    types.Register<Dissolve>();
}
// registered types (convert_registration.py): end
