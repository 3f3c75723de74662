#pragma once
// Keeps a zombie's blob shadow under it on the ground, and hides it a while
// after death. Until its first late update after activation the shadow is
// parked far out of sight.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"
#include "engine/render/Renderer.h"

class ShadowPositionToGround : public engine::Component {
public:
    static constexpr float kHideDelay = 3.5f;
    static constexpr engine::Vec3 kParked{-9999, -9999, -9999};

    engine::Ref<engine::Transform> trans;
    float yOffset = 0;
    engine::Ref<engine::Transform> takeXZPositionFromTarget;
    engine::Ref<engine::MeshRenderer> shadowRenderer;
    engine::Quat fixedRotation{1, 0, 0, 0};
    engine::Ref<engine::Transform> takeYPositionFromTarget;

    // Whose height the shadow takes (the zombie's root).
    void SetTargetGroundPosToTrack(engine::Transform* target) { takeYPositionFromTarget = target; }
    // Starts the hide countdown unless one already runs.
    void StartHideShadow();

    bool isHideShadowTimerEnabled() const { return isHideShadowTimerEnabled_; }
    float hideShadowCountdownTimer() const { return hideShadowCountdownTimer_; }

protected:
    void OnCreate() override;
    void OnActivate() override;
    void LateUpdate() override;
    void OnDeactivate() override;

private:
    engine::Transform* Own() const;

    float hideShadowCountdownTimer_ = 0;
    bool isHideShadowTimerEnabled_ = false;
};
