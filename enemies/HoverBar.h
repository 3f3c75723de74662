#pragma once
// A pooled screen-space health bar that floats over its target, with a
// chaser bar that lags behind each drop. Acts only while a target is set.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"
#include "engine/pool/Poolable.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include <vector>

class HoverBar : public engine::Component, public engine::IPoolable {
public:
    float value = 0;
    float maxvalue = 0;
    static constexpr float chasespeed = 4.0f;
    static constexpr float chasespeedconst = 0.5f;
    static constexpr float fadetime = 1.0f;
    float chaseval = 0;
    float storedmaxval = 0;
    float fadetimer = 0;
    engine::Ref<engine::Transform> target;
    engine::Vec3 scalaroffset{0, 0, 0};
    float offsetscale = 0;
    engine::Vec3 fixedoffset{0, 0, 0};
    engine::Ref<engine::GameObject> fill;
    engine::Ref<engine::GameObject> chaser;
    std::vector<engine::Ref<engine::Image>> barimgs;
    bool isVisibleForAndroid = false;  // the bar's images are on
    bool doesNotFade = false;
    engine::Ref<engine::RectTransform> rectTransform;
    static bool debugMode;

    void SetBarVisibility(bool val, bool forceVisibility);
    // Never fade: shown at once and kept.
    void SetNoFade();
    void ScaleBar(float scale);
    void PositionHealthBar();
    void Reset();

    void OnSpawned(engine::Pool& pool) override;
    void OnDespawned(engine::Pool& pool) override;

    // Off-screen spot for a bar whose point is not on the screen.
    static constexpr engine::Vec3 kOffScreen{-999, 0, 0};

protected:
    void OnCreate() override;
    void Update() override;
};
