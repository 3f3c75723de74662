#pragma once
// The spitter's ranged attack: one toxic projectile per loop of the attack
// clip, taken from the ring pool at the spit point and aimed (for its damage)
// at whatever the zombie's tracker follows.
#include "engine/anim/Animator.h"
#include "engine/anim/StateMachineBehaviour.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/data/TemplateRef.h"

class Enemy;

class SpitterRangeAttack : public engine::Component {
public:
    engine::TemplateRef toxicBallPrefab;  // must be one of the ring pool's templates
    engine::Ref<engine::Transform> transformSpawnPt;

    // One spit.
    void RaiseOnAnimationHitEvent();
    Enemy* enemy() const { return enemy_.Get(); }

    // Start-up warm-up: one spit of a template the ring pool does not hold.
    static void Preload();

private:
    engine::Ref<Enemy> enemy_;
    bool enemyLooked_ = false;
    bool noSpitPointLogged_ = false;
};

// The spitter's attack state: spits at `playbackTimeMark` of each loop of the
// clip, never while the layer blends.
class SpitterAttackStateNotifier : public engine::StateMachineBehaviour {
public:
    engine::Ref<SpitterRangeAttack> rangeAttacker_;
    float playbackTimeMark = 0.75f;
    bool loop = true;
    int lastLoopCount = -1;
    float markTime = 0;

    void OnCreate() override;
    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
    void OnStateUpdate(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;

private:
    void Enter(engine::Animator* animator, const engine::AnimatorStateInfo& info);
    void Step(engine::Animator* animator, const engine::AnimatorStateInfo& info, int layerIndex);
};
