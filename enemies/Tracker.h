#pragma once
// What a zombie aims at: a point, a transform, or nothing. Enabled exactly
// while it tracks a transform, so that it notices the target's destruction.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"

class Tracker : public engine::Component {
public:
    enum class TYPE : int { NO_TARGET = 0, POSITIONAL = 1, TRANSFORM = 2 };

    void DoTarget(const engine::Vec3& target);
    void DoTarget(engine::Transform* target);
    void ClearTarget();

    const engine::Vec3& PositionTarget() const { return positionTarget_; }
    engine::Transform* TransformTarget() const { return transformTarget_.Get(); }
    TYPE TrackingType() const { return trackingType_; }

    static void Preload();

    engine::Vec3 positionTarget_{0};
    engine::Ref<engine::Transform> transformTarget_;
    TYPE trackingType_ = TYPE::NO_TARGET;

protected:
    void OnCreate() override;
    void Update() override;
};
