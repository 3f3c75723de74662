#pragma once
// A pooled arrow at the screen's edge pointing toward a target outside the
// view (or behind the camera). Acts only while a target is set.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"
#include "engine/pool/Poolable.h"
#include "engine/render/Camera.h"
#include "engine/ui/Image.h"

class OffscreenIndicator : public engine::Component, public engine::IPoolable {
public:
    engine::Ref<engine::Transform> target;
    float diagonaldist = 0;
    engine::Vec3 fixedoffset{0};
    engine::Ref<engine::Image> imgobject;  // the arrow
    bool visible = false;
    static engine::Ref<engine::Camera> cam_;
    static engine::Ref<engine::Transform> camTrans_;
    // Whose distance fades the arrow; when none is set, the player's.
    static engine::Ref<engine::Transform> playerTrans_;
    engine::Ref<engine::Transform> trans;
    bool skipUpdateFor1Frame = true;
    engine::Vec3 VEC_FAR_AND_AWAY{-999, 0, 0};
    engine::Vec3 screenCenter{0};

    void Reset();
    void OnSpawned(engine::Pool& pool) override;
    void OnDespawned(engine::Pool& pool) override;

protected:
    void OnAttach() override;
    void OnActivate() override;
    void Start() override;
    void Update() override;

private:
    void PositionArrow();
};
