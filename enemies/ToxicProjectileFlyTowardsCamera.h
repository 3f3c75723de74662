#pragma once
// The spitter's toxic ball: hops toward where the main camera (the player's
// head) was at launch, bursts within `explodeDistance` of where it is now and
// takes one point of the target's health. A bullet shoots it down quietly.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"
#include "engine/data/TemplateRef.h"
#include "engine/render/Camera.h"
#include "framework/IShotReceivers.h"
#include "framework/messages/CombatMessages.h"

class ToxicProjectileFlyTowardsCamera : public engine::Component, public IToxicShotReceiver {
public:
    engine::Vec3 unitPosVectorReverse{0};
    float speed = 5.0f;  // units per second; must be above 0
    float explodeDistance = 0.5f;
    float sqrExplodeDistance = 0.25f;
    float distance = 0;
    engine::TemplateRef prefabExplodePrefab;  // may be empty
    float elapseTime = 0;
    float timeNeeded = 0;
    float yHeight = 1.0f;
    engine::Ref<engine::Transform> target;  // whom a burst damages

    // Shot down: switched off, no burst, no damage.
    void Handle(ProjectileShotData data) override;
    engine::GameObject* GetGameObject() { return &gameObject(); }

    // One frame of flight (the per-frame update runs it with the frame time).
    void FlyStep(float dt);
    // Whether the current flight has its launch values (a camera was found).
    bool launched() const { return launched_; }

    static engine::Camera* HeldCamera() { return camera_.Get(); }
    static void Preload();

protected:
    void OnCreate() override;
    void OnActivate() override;
    void Update() override;

private:
    bool Launch();
    static bool EnsureCamera();
    void Burst();

    engine::Ref<engine::Transform> trans_;
    bool launched_ = false;
    bool badSpeedLogged_ = false;

    static engine::Ref<engine::Camera> camera_;
    static engine::Ref<engine::Transform> camera_trans_;
    static DirectDamageData directDamageData_;
};
