#pragma once
// Behaviours on the states of the zombie animator controllers: the attack
// time marks that land a melee hit once per loop, the wake-up end notice,
// bool setters; and the two model components that link an animator to the
// zombie (root-motion relay, controller by name).
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorMoveHandler.h"
#include "engine/anim/StateMachineBehaviour.h"
#include "engine/core/CallbackList.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include <string>
#include <vector>

class Enemy;

// Lands the zombie's hit at `playbackTimeMark` of each loop of the attack clip.
class AttackStateNotifier : public engine::StateMachineBehaviour {
public:
    engine::Ref<Enemy> enemy_;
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

// The same for an attack state that is a blend tree of attack clips: the mark
// is chosen at entry by the exact value of the blend parameter.
class BlendTreeAttackStateNotifier : public engine::StateMachineBehaviour {
public:
    struct BlendTreeTimeMark {
        float blendValueMark = 0;
        float playbackTimeMark = 0;
    };

    std::string blendValueID;
    std::vector<BlendTreeTimeMark> marks;
    bool alreadyAttacked = false;
    engine::Ref<Enemy> enemy_;
    int marks_count = 0;
    int string_hash_id = 0;
    int lastLoopCount = -1;
    float markTime = 0;
    int mark_arr_index = -1;

    void OnCreate() override;
    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
    void OnStateUpdate(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;

private:
    void Enter(engine::Animator* animator, const engine::AnimatorStateInfo& info);
    void Step(engine::Animator* animator, const engine::AnimatorStateInfo& info, int layerIndex);
};

// Tells the zombie's kind controller that the wake-up animation has ended.
class ActivateStateEndingNotifier : public engine::StateMachineBehaviour {
public:
    void OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
};

class AnimatorSetBool : public engine::StateMachineBehaviour {
public:
    struct BoolState {
        std::string variableName;
        bool state = false;
        bool IsValid() const { return !variableName.empty(); }
    };

    BoolState onEnterState;
    BoolState onFinishPlayingState;
    BoolState onExitState;

    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
    void OnStateUpdate(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
    void OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
};

// Keeps "IsHurting" true while the hurt clip plays its first loop.
class HurtStateBehavior : public engine::StateMachineBehaviour {
public:
    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
    void OnStateUpdate(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
};

// Sets a bool once, `duration` seconds of game time after the state is entered.
class WaitThenSetAnimatorBool : public engine::StateMachineBehaviour {
public:
    float duration = 0;
    float timer = 0;
    std::string parameter;
    bool value = false;

    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
    void OnStateUpdate(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
};

// Relays each root-motion step of the animator on its object to the kind
// controller; while it is present the animator does not move the model.
class RootMotionProxy : public engine::Component, public engine::IAnimatorMoveHandler {
public:
    using OnAnimatorMoveHandler = std::function<void()>;

    // Returns an id for UnsubscribeOnAnimatorMoving (never 0; 0 for an empty handler).
    int SubscribeOnAnimatorMoving(OnAnimatorMoveHandler handler) { return onAnimatorMoving_.Add(std::move(handler)); }
    bool UnsubscribeOnAnimatorMoving(int id) { return onAnimatorMoving_.Remove(id); }
    int subscriberCount() const { return onAnimatorMoving_.size(); }

    void OnAnimatorMove() override;

protected:
    void OnAttach() override;

private:
    engine::CallbackList<> onAnimatorMoving_;
};

// Gives the model's animator its controller by name when created.
class InstallAnimatorController : public engine::Component {
public:
    std::string resourceName;

protected:
    void OnCreate() override;

private:
    engine::Ref<engine::Animator> animator_;
};
