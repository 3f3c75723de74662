/*
 * Advances the registered animators and clip animations once per frame, through two hooks in the
 * Animate phase. Each component carries its own slot number, so joining and leaving a list need no
 * search. Leaving only empties the slot, because a callback may switch a component off while its
 * list is being walked; the gaps are closed after the pass.
 */
#include "engine/anim/AnimService.h"

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/HookOrder.h"
#include "engine/core/Time.h"

namespace engine {

AnimService::AnimService(Engine& e) : engine_(e) {
    animators_.items.reserve(512);
    animations_.items.reserve(64);
    hooks_[0] = e.AddHook(Phase::Animate, HookOrder::Animators, [this] { UpdateAnimators(Time::deltaTime()); });
    hooks_[1] = e.AddHook(Phase::Animate, HookOrder::Animations, [this] { UpdateAnimations(Time::deltaTime()); });
}

AnimService::~AnimService() {
    engine_.RemoveHook(hooks_[0]);
    engine_.RemoveHook(hooks_[1]);
}

// Closes the gaps in place and keeps the order. From [A, null, C], C moves to slot 1 and its
// serviceIndex_ must follow, or a later Remove would miss it.
template <class T>
void AnimService::List<T>::Compact() {
    if (!dirty) return;
    std::size_t w = 0;
    for (std::size_t r = 0; r < items.size(); ++r) {
        if (!items[r]) continue;
        items[r]->serviceIndex_ = static_cast<int>(w);
        items[w++] = items[r];
    }
    items.resize(w);
    dirty = false;
}

// The slot is trusted only if it really holds this component, which makes a second Add do nothing.
template <class L, class T>
void AnimService::AddTo(L& list, T* a) {
    if (a->serviceIndex_ >= 0 && a->serviceIndex_ < static_cast<int>(list.items.size()) && list.items[a->serviceIndex_] == a) return;
    a->serviceIndex_ = static_cast<int>(list.items.size());
    list.items.push_back(a);
}
template <class L, class T>
void AnimService::RemoveFrom(L& list, T* a) {
    const int i = a->serviceIndex_;
    if (i >= 0 && i < static_cast<int>(list.items.size()) && list.items[i] == a) {
        list.items[i] = nullptr;
        list.dirty = true;
    }
    a->serviceIndex_ = -1;
}

void AnimService::Add(Animator* a) { AddTo(animators_, a); }
void AnimService::Remove(Animator* a) { RemoveFrom(animators_, a); }
void AnimService::Add(Animation* a) { AddTo(animations_, a); }
void AnimService::Remove(Animation* a) { RemoveFrom(animations_, a); }

// Walks by index, as an Add from a callback may reallocate the list. Each animator is prefetched
// one level deeper as its turn nears: the farthest gets level 0, the next one the deepest.
void AnimService::UpdateAnimators(float dt) {
    // Animators switched on during this pass wait for the next frame.
    const std::size_t n = animators_.items.size();
    constexpr int ahead = Animator::kPrefetchLevels;
    for (std::size_t i = 0; i < n; ++i) {
        // The animators' data lie scattered: the next ones' lines are asked
        // for while this one runs (see engine/core/Prefetch.h). An animator
        // switched off by a callback is skipped by Advance as ever.
        for (int k = 0; k < ahead; ++k)
            if (i + 1 + k < n)
                if (const Animator* b = animators_.items[i + 1 + k]) b->Prefetch(ahead - 1 - k);
        if (Animator* a = animators_.items[i]) a->Advance(dt);
    }
    animators_.Compact();
}

void AnimService::UpdateAnimations(float dt) {
    const std::size_t n = animations_.items.size();
    for (std::size_t i = 0; i < n; ++i)
        if (Animation* a = animations_.items[i]) a->Advance(dt);
    animations_.Compact();
}

}  // namespace engine
