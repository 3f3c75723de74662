#pragma once
// Runs the "_DissolveAmount" of a set of materials along a curve over time.
// The materials it drives are its own copies: made for it by a
// DissolveController on the same object, or taken when it is created from
// a UI image, from `useMaterials`, or from the first renderer below it.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/data/EventList.h"
#include "engine/render/AnimationCurve.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialLibrary.h"
#include "engine/render/Renderer.h"
#include <memory>
#include <vector>

class Dissolve : public engine::Component {
public:
    static constexpr const char* kAmountProperty = "_DissolveAmount";

    // Copied when neither a controller nor a UI image provides materials.
    std::vector<engine::MaterialRef> useMaterials;
    bool m_IsUIElement = false;
    // One dissolve per life: once a dissolve has finished, later triggers
    // are ignored until Reset.
    bool oneTime = true;
    // A trigger while a dissolve runs is ignored.
    bool atomic = true;
    engine::AnimationCurve dissolveCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    float m_DissolveStartPercent = 0;
    float m_Time = 4.0f;  // seconds for a full dissolve at speed 1
    float m_Speed = 1.0f;
    engine::EventList OnDissolveStart;
    engine::EventList OnDissolveFinish;
    // A DissolveController provides the materials through InstantiateMaterial.
    bool dissolveControllerInstantiateMaterial = true;

    // A new copy of `mat`, kept for FinalizeMaterials; null once that has run
    // (or for a null material).
    engine::Material* InstantiateMaterial(const engine::Material* mat);
    // The copies made so far, in order, become the driven materials.
    void FinalizeMaterials();

    void TriggerDissolve() { TriggerDissolve(m_Time, m_DissolveStartPercent, m_Speed); }
    void TriggerDissolve(float time, float startPercentage, float speed);
    void TriggerReverseDissolve() { TriggerDissolve(m_Time, 1.0f, -m_Speed); }
    void TriggerReverseDissolve(float time, float dissolveStartPercent, float speed) {
        TriggerDissolve(time, dissolveStartPercent, -speed);
    }
    // Stops any dissolve and sets every driven material's amount to 0.
    void Reset();

    const std::vector<engine::Ref<engine::Material>>& InstanceMaterials() const { return m_Materials; }
    bool IsDissolveControllerInstantiatingMaterial() const { return dissolveControllerInstantiateMaterial; }

    bool isStartDissolveRunning() const { return isStartDissolveRunning_; }
    bool isDissolveRunning() const { return isDissolveRunning_; }
    float dissolveElapsedTime() const { return dissolveElapsedTime_; }
    int matCount() const { return mat_count_; }

protected:
    void OnCreate() override;
    void Update() override;
    void OnDestroy() override;

private:
    void SetAmount(float amount);
    void TakeOwnMaterials();

    std::vector<engine::Ref<engine::Material>> m_Materials;
    std::vector<std::unique_ptr<engine::Material>> owned_;    // copies this component made
    std::vector<std::unique_ptr<engine::Material>> pending_;  // InstantiateMaterial copies, until FinalizeMaterials
    bool finalized_ = false;
    engine::Ref<engine::Renderer> rendererOwner_;  // when driving a renderer's own copies
    bool isStartDissolveRunning_ = false;
    bool isDissolveRunning_ = false;
    bool hasFinished_ = false;
    float dissolveDuration_ = 0;
    float dissolveSpeed_ = 0;
    float dissolveTimer_ = 0;
    float dissolveElapsedTime_ = 0;
    int mat_count_ = 0;
};
