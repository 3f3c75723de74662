#pragma once
// The aim display: a laser from the controller's firing point along its
// forward direction and a reticle where that line meets the level, larger
// the farther away it is. For display only; the shot casts its own rays.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"
#include "engine/physics/RaycastHit.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/AimMessages.h"
#include <array>
#include <vector>

namespace engine {
class LineRenderer;
}

// Marks the object that stands for the controller's firing point; the laser
// line renderer sits on it or below it.
class FiringPtTag : public engine::Component {};

class TargetController : public engine::Component, public Quorvel::IMessageSystemHandler<RaycastHitData> {
public:
    static constexpr float kRange = 1000.0f;
    static constexpr float kMinScale = 0.025f;
    static constexpr float kMaxScale = 0.1f;
    // Squared distance at which the reticle reaches its full size (10 units).
    static constexpr float kFullScaleDistanceSq = 100.0f;
    static inline const engine::Vec3 kHiddenPosition{10000, 10000, 10000};

    // The remembered controller, else the first one in the loaded scenes;
    // never made.
    static TargetController* Instance();

    engine::LayerMask hitLayer = 0;
    engine::RaycastHit hit;
    bool isHit = false;
    engine::Vec3 contactPoint{0, 0, 0};
    // The laser's points in the firing point's space when nothing is hit.
    static inline const std::array<engine::Vec3, 2> defaultLaserLocal{engine::Vec3(0, 0, 0), engine::Vec3(0, 0, 10)};

    void Handle(RaycastHitData data) override;
    engine::GameObject* GetGameObject() override { return &gameObject(); }

    engine::Transform* controllerTrans() const { return controllerTrans_.Get(); }
    engine::Transform* hitTrans() const { return hitTrans_.Get(); }
    engine::LineRenderer* laser() const { return laser_.Get(); }

protected:
    void OnCreate() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    static engine::Ref<TargetController> instance_;

    engine::Ref<engine::Transform> myTrans;
    engine::Ref<engine::LineRenderer> laser_;
    engine::Ref<engine::Transform> controllerTrans_;
    engine::Ref<engine::Transform> hitTrans_;
    bool subscribed_ = false;
};

// Hides the reticle objects and the firing point during the fire-rate
// interval after each shot, when the weapon in hand asks for it.
class TargetHider : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> targets;
    engine::Ref<engine::GameObject> fpObj;  // found when it wakes

protected:
    void OnCreate() override;
    void Update() override;
};
