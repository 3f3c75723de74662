/*
 * Ties animation playback to game logic. The two attack notifiers watch a state's normalized time
 * and raise the enemy's hit event once per loop through MarkStep; they differ in that one has a
 * fixed mark while the other picks its mark from a blend parameter on entry. The small behaviours
 * write animator bools or report that a state was left. The two components at the end forward root
 * motion and install a controller. The notifiers depend on Enter running before Step, since it
 * resets the loop counter and the reference time.
 */
#include "enemies/AnimStateBehaviours.h"

#include "enemies/Enemy.h"
#include "enemies/EnemyInterfaces.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/data/Registration.h"
#include <cmath>

using namespace engine;

namespace {

// The hit of one loop: lands at most once per loop number, on the first update
// at or after the mark, never while the layer blends, and not when time stood
// still, went back or jumped a whole loop or more.
void MarkStep(Animator* animator, const AnimatorStateInfo& info, int layerIndex, float mark, bool armed,
              float& markTime, int& lastLoopCount, Enemy* enemy) {
    // Leaves before markTime is updated, so the time spent blending counts in the first step
    // afterwards. If the blend lasted a whole loop or more, that step only brings markTime up to
    // date and can't land a hit.
    if (animator && animator->IsInTransition(layerIndex)) return;
    const float t = info.normalizedTime;
    const float d = t - markTime;
    // Stored before the checks, so a rejected jump is measured once and the next step starts from
    // the new time.
    markTime = t;
    // Written as a negation so that a NaN difference is rejected too.
    if (!(d > 0) || d >= 1) return;
    const int loopNumber = static_cast<int>(std::trunc(t));
    // With a mark of 0.4, time 0.35 is too early, 0.45 hits for loop 0, 0.6 is the same loop, 1.2
    // has a fraction of 0.2 and is too early again, and 1.45 hits for loop 1.
    if (!armed || std::fmod(t, 1.0f) < mark || loopNumber == lastLoopCount) return;
    if (enemy) enemy->RaiseOnAnimationHitEvent();
    // The loop counts as used even when there was no enemy to tell.
    lastLoopCount = loopNumber;
}

Enemy* EnemyAbove(Animator* animator) {
    return animator ? animator->gameObject().GetComponentInParent<Enemy>() : nullptr;
}

}  // namespace

// ------------------------------------------------------------ AttackStateNotifier

void AttackStateNotifier::OnCreate() {
    // A dry run that can't land a hit: Enter sets markTime to the very time Step then reads, so
    // the difference is never above zero and MarkStep returns early.
    AnimatorStateInfo empty;
    Enter(nullptr, empty);
    Step(nullptr, empty, 0);
    lastLoopCount = -1;
}

void AttackStateNotifier::Enter(Animator* animator, const AnimatorStateInfo& info) {
    // No loop number matches -1 in forward playback, so the first loop after each entry can hit.
    lastLoopCount = -1;
    markTime = info.normalizedTime;
    // The search up the hierarchy is done on the first entry and its result reused; it runs again
    // only while the reference is empty.
    if (!enemy_ && animator) enemy_ = EnemyAbove(animator);
}

void AttackStateNotifier::Step(Animator* animator, const AnimatorStateInfo& info, int layerIndex) {
    MarkStep(animator, info, layerIndex, playbackTimeMark, true, markTime, lastLoopCount, enemy_.Get());
}

void AttackStateNotifier::OnStateEnter(Animator& animator, const AnimatorStateInfo& info, int) { Enter(&animator, info); }

void AttackStateNotifier::OnStateUpdate(Animator& animator, const AnimatorStateInfo& info, int layerIndex) {
    Step(&animator, info, layerIndex);
}

// ------------------------------------------------------------ BlendTreeAttackStateNotifier

void BlendTreeAttackStateNotifier::OnCreate() {
    // Taken before the dry run, because Enter limits its search by this count.
    marks_count = static_cast<int>(marks.size());
    AnimatorStateInfo empty;
    Enter(nullptr, empty);
    Step(nullptr, empty, 0);
    lastLoopCount = -1;
    // Hashed once here so that Enter can read the parameter by id. The dry run above doesn't need
    // it, as it has no animator.
    string_hash_id = Animator::StringToHash(blendValueID);
    alreadyAttacked = false;
}

void BlendTreeAttackStateNotifier::Enter(Animator* animator, const AnimatorStateInfo& info) {
    lastLoopCount = -1;
    markTime = info.normalizedTime;
    if (!enemy_ && animator) enemy_ = EnemyAbove(animator);
    // The mark is chosen on entry and kept until the next one, so a blend value that changes
    // during the state does not switch marks.
    mark_arr_index = -1;
    const float blend = animator ? animator->GetFloat(string_hash_id) : -1.0f;
    // The smaller number keeps the search in range if the list has shrunk; marks added after
    // creation are not searched.
    const int n = std::min(marks_count, static_cast<int>(marks.size()));
    // The values must match exactly. With marks for 0, 1 and 2, a blend of 1 picks index 1, while
    // 0.5 picks none and the state passes without a hit. Of two equal marks the first wins.
    for (int i = 0; i < n; ++i)
        if (marks[i].blendValueMark == blend) {
            mark_arr_index = i;
            break;
        }
}

void BlendTreeAttackStateNotifier::Step(Animator* animator, const AnimatorStateInfo& info, int layerIndex) {
    // Unarmed steps still go to MarkStep, which keeps markTime current but raises nothing; the
    // mark of 0 is then never compared.
    const bool armed = mark_arr_index >= 0 && mark_arr_index < static_cast<int>(marks.size());
    const float mark = armed ? marks[mark_arr_index].playbackTimeMark : 0;
    MarkStep(animator, info, layerIndex, mark, armed, markTime, lastLoopCount, enemy_.Get());
}

void BlendTreeAttackStateNotifier::OnStateEnter(Animator& animator, const AnimatorStateInfo& info, int) {
    Enter(&animator, info);
}

void BlendTreeAttackStateNotifier::OnStateUpdate(Animator& animator, const AnimatorStateInfo& info, int layerIndex) {
    Step(&animator, info, layerIndex);
}

// ------------------------------------------------------------ small behaviours

void ActivateStateEndingNotifier::OnStateExit(Animator& animator, const AnimatorStateInfo&, int) {
    if (auto* a = animator.gameObject().GetComponentInParent<IActivatable>()) a->OnActivateAnimationExiting();
}

void AnimatorSetBool::OnStateEnter(Animator& animator, const AnimatorStateInfo&, int) {
    if (onEnterState.IsValid()) animator.SetBool(onEnterState.variableName, onEnterState.state);
}

void AnimatorSetBool::OnStateUpdate(Animator& animator, const AnimatorStateInfo& info, int) {
    // Stays true after the first full pass, so the bool is written again on every later update of
    // the state and overrides a change made elsewhere in between.
    if (info.normalizedTime >= 1 && onFinishPlayingState.IsValid())
        animator.SetBool(onFinishPlayingState.variableName, onFinishPlayingState.state);
}

void AnimatorSetBool::OnStateExit(Animator& animator, const AnimatorStateInfo&, int) {
    if (onExitState.IsValid()) animator.SetBool(onExitState.variableName, onExitState.state);
}

void HurtStateBehavior::OnStateEnter(Animator& animator, const AnimatorStateInfo&, int) {
    animator.SetBool(AnimParam::IsHurting, true);
}

void HurtStateBehavior::OnStateUpdate(Animator& animator, const AnimatorStateInfo& info, int) {
    // Keeps the bool true during the first pass of the clip and clears it from normalized time 1
    // on.
    animator.SetBool(AnimParam::IsHurting, info.normalizedTime < 1);
}

// Each entry starts the wait afresh, whatever was left of the last one.
void WaitThenSetAnimatorBool::OnStateEnter(Animator&, const AnimatorStateInfo&, int) { timer = duration; }

void WaitThenSetAnimatorBool::OnStateUpdate(Animator& animator, const AnimatorStateInfo&, int) {
    // Once the timer has run out this stops further writes, so the bool is set once per entry.
    // With a duration of 0.5 and frames of 0.2 the timer goes 0.3, 0.1, -0.1 and the third update
    // sets it. A duration of zero or less sets nothing.
    if (!(timer > 0)) return;
    timer -= Time::deltaTime();
    if (timer <= 0) animator.SetBool(parameter, value);
}

// ------------------------------------------------------------ model components

void RootMotionProxy::OnAttach() {
    // An Animator already on the object is kept; one is added only when there is none.
    if (!GetComponent<Animator>()) gameObject().AddComponent<Animator>();
}

void RootMotionProxy::OnAnimatorMove() { onAnimatorMoving_.Invoke(); }

void InstallAnimatorController::OnCreate() {
    animator_ = GetComponent<Animator>();
    Animator* a = animator_.Get();
    if (!a) {
        Log::Error("InstallAnimatorController on \"{}\": no Animator on the object", gameObject().name());
        return;
    }
    // An empty name installs a null controller. The typed null pointer selects the overload that
    // takes a controller instead of a name.
    if (resourceName.empty())
        a->SetController(std::shared_ptr<const AnimatorController>());
    else
        a->SetController(std::string_view(resourceName));
}

// ------------------------------------------------------------ registration

SHAMBLE_RECORD(AttackStateNotifier) {
    t.Base<StateMachineBehaviour>();
    SHAMBLE_FIELD(playbackTimeMark);
    SHAMBLE_FIELD(loop);
}

// The nested record gets an explicit dotted name, which has to stay the same for data that refers
// to it.
SHAMBLE_RECORD_AS(BlendTreeAttackStateNotifier::BlendTreeTimeMark, "BlendTreeAttackStateNotifier.BlendTreeTimeMark") {
    SHAMBLE_FIELD(blendValueMark);
    SHAMBLE_FIELD(playbackTimeMark);
}

SHAMBLE_RECORD(BlendTreeAttackStateNotifier) {
    t.Base<StateMachineBehaviour>();
    SHAMBLE_FIELD(blendValueID);
    SHAMBLE_FIELD(marks);
}

SHAMBLE_RECORD(ActivateStateEndingNotifier) { t.Base<StateMachineBehaviour>(); }

SHAMBLE_RECORD_AS(AnimatorSetBool::BoolState, "AnimatorSetBool.BoolState") {
    SHAMBLE_FIELD(variableName);
    SHAMBLE_FIELD(state);
}

SHAMBLE_RECORD(AnimatorSetBool) {
    t.Base<StateMachineBehaviour>();
    SHAMBLE_FIELD(onEnterState);
    SHAMBLE_FIELD(onFinishPlayingState);
    SHAMBLE_FIELD(onExitState);
}

SHAMBLE_RECORD(HurtStateBehavior) { t.Base<StateMachineBehaviour>(); }

SHAMBLE_RECORD(WaitThenSetAnimatorBool) {
    t.Base<StateMachineBehaviour>();
    SHAMBLE_FIELD(duration);
    SHAMBLE_FIELD(parameter);
    SHAMBLE_FIELD(value);
}

SHAMBLE_COMPONENT(RootMotionProxy) {}

SHAMBLE_COMPONENT(InstallAnimatorController) { SHAMBLE_FIELD(resourceName); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesAnimStateBehavioursTypes(engine::TypeRegistry& types) {
    types.Register<AttackStateNotifier>();
    // The nested records are registered ahead of the behaviours that hold them, here and for
    // AnimatorSetBool below.
    types.Register<BlendTreeAttackStateNotifier::BlendTreeTimeMark>();
    types.Register<BlendTreeAttackStateNotifier>();
    types.Register<ActivateStateEndingNotifier>();
    types.Register<AnimatorSetBool::BoolState>();
    types.Register<AnimatorSetBool>();
    types.Register<HurtStateBehavior>();
    types.Register<WaitThenSetAnimatorBool>();
    types.Register<RootMotionProxy>();
    types.Register<InstallAnimatorController>();
}
// registered types (convert_registration.py): end
