#pragma once
// The spitter's destination logic: it counts as arrived (and attacks) once it
// is within its stopping distance and sees the player from its head, or as
// soon as it sees the player when its path cannot reach the player. Close but
// blind, it shortens its stopping distance and moves closer.
#include "enemies/EnemyInterfaces.h"
#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/core/Ray.h"

class Enemy;

class SpitterBrain : public engine::Component, public IBrain, public ITargetDestination {
public:
    engine::Ref<Enemy> enemy;
    engine::Ref<engine::NavMeshAgent> agent;
    // The spitter's model animator, whose humanoid head the sight check casts from.
    engine::Ref<engine::Animator> modelAnimator;
    bool hasLineOfSightToTarget = false;
    engine::LayerMask sceneStaticLayerMask = 0;
    float defaultStoppingDistance = 0;
    bool isInited = false;
    float lineOfSightCheckTimer = 0;
    bool lineOfSightCheckReadyForThisFrame = false;
    engine::Ray ray;

    void InitComponents() override;
    void DoUpdate() override {}
    void SetDestination(const engine::Vec3& target) override;
    bool IsReachedDestination() override;

    const engine::Vec3& currentDestination() const { return currentDestination_; }

protected:
    void OnActivate() override;

private:
    void UpdateCheckLineOfSightToTarget();

    engine::Ref<engine::Transform> headTransform_;
    bool headLooked_ = false;
    engine::Vec3 currentDestination_;
};
