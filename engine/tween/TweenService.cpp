/*
 * Runs tweens from a table of reused slots, which handles reach by index and generation. Once per
 * frame Update adds frame time to the playing slots and passes them to Apply, which works out the
 * value and runs the callbacks; Tween::Complete goes through Apply too. Callbacks may create,
 * restart or kill tweens, so updating_ counts how deep these calls are nested, and while it is
 * above zero KillSlot only queues the slot in pendingFree_.
 */
#include "engine/tween/TweenService.h"

#include "engine/core/HookOrder.h"
#include "engine/core/Time.h"
#include <cmath>

namespace engine {

namespace {
float Sane(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }

TweenService* Service() { return Engine::Exists() ? &Engine::Get().Service<TweenService>() : nullptr; }
TweenService* ExistingService() { return Engine::Exists() ? Engine::Get().FindService<TweenService>() : nullptr; }
}  // namespace

TweenService::TweenService(Engine& engine) : engine_(engine) {
    // Each Data has its own allocation, so references held in Update and Apply stay valid when a
    // callback creates a tween and slots_ grows.
    slots_.push_back(std::make_unique<Data>());  // slot 0 stays unused: a default handle is null
    hook_ = engine_.AddHook(Phase::Animate, HookOrder::Tweens, [this] { Update(); });
}

// The hook's lambda captures this, so it must not outlive the service.
TweenService::~TweenService() { engine_.RemoveHook(hook_); }

// Paused tweens and completed ones that were kept count as live too.
int TweenService::liveCount() const {
    int n = 0;
    for (auto& d : slots_) n += d->live;
    return n;
}

void TweenService::KillAll() {
    for (std::uint32_t i = 1; i < slots_.size(); ++i)
        if (slots_[i]->live) KillSlot(i);
    FreePending();
}

// A reused slot has a higher generation than its old handles: one made at generation 0 stops
// resolving once a kill raises the slot to 1.
TweenService::Data* TweenService::Resolve(const Tween& t) {
    if (t.index_ == 0 || t.index_ >= slots_.size()) return nullptr;
    Data* d = slots_[t.index_].get();
    return d->live && d->generation == t.generation_ ? d : nullptr;
}

Tween TweenService::Create(float from, float to, float duration) {
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back(std::make_unique<Data>());
    }
    Data& d = *slots_[index];
    // The generation must survive the reset below, or handles to the slot's earlier tweens could
    // match again.
    const std::uint32_t gen = d.generation;
    d = Data{};
    d.generation = gen;
    d.live = true;
    d.playing = true;
    d.from = std::isfinite(from) ? from : 0.0f;
    d.to = std::isfinite(to) ? to : 0.0f;
    // A zero duration is allowed: Apply then treats the tween as finished on its first advance.
    d.duration = Sane(duration);
    d.value = d.from;
    d.skipFrame = Time::frameCount();
    return Tween(index, gen);
}

void TweenService::KillSlot(std::uint32_t index) {
    Data& d = *slots_[index];
    if (!d.live) return;
    d.live = false;
    d.playing = false;
    ++d.generation;  // every handle goes invalid at once
    // The callbacks may be running right now (a tween that kills itself):
    // they are released after the update, never under their own feet.
    pendingFree_.push_back(index);
    if (updating_ == 0) FreePending();
}

void TweenService::FreePending() {
    for (std::uint32_t index : pendingFree_) {
        Data& d = *slots_[index];
        if (d.live) continue;
        d.onUpdate = nullptr;
        d.onComplete = nullptr;
        d.owner.Reset();
        free_.push_back(index);
    }
    pendingFree_.clear();
}

void TweenService::Apply(std::uint32_t index) {
    Data& d = *slots_[index];
    if (d.hasOwner && !d.owner) {
        // Its owner is gone (Complete called on a tween whose component died).
        KillSlot(index);
        return;
    }
    const std::uint32_t gen = d.generation;
    // Example: from 0.8 to 0.3 over 0.5 s with OutQuad, at elapsed 0.25: t = 0.5 eases to 0.75, so
    // the value is 0.425. At the end d.to is used directly, free of rounding.
    const float t = d.duration > 0 ? std::min(d.elapsed / d.duration, 1.0f) : 1.0f;
    d.value = t >= 1.0f ? d.to : d.from + (d.to - d.from) * Evaluate(d.ease, t);
    const bool done = t >= 1.0f;
    if (done) {
        d.complete = true;
        d.playing = false;
    }
    // Raised around the callbacks so that a tween killing itself keeps its std::function alive
    // while it runs. If onUpdate calls Complete midway, the nested Apply runs the completion; done
    // is false out here, so it does not run twice.
    ++updating_;
    if (d.onUpdate) d.onUpdate(d.value);
    // The update callback may have killed, restarted or completed the tween.
    if (done && d.live && d.generation == gen && d.complete) {
        if (d.onComplete) d.onComplete();
        // Killed unless kept, or restarted from inside its completion callback.
        if (d.live && d.generation == gen && d.complete && d.autoKill) KillSlot(index);
    }
    --updating_;
    if (updating_ == 0) FreePending();
}

void TweenService::Update() {
    const std::uint64_t frame = Time::frameCount();
    const float scaledDt = Time::deltaTime();
    const float realDt = Time::unscaledDeltaTime();
    // Held for the whole pass, so the FreePending checks in Apply and KillSlot do not fire between
    // slots.
    ++updating_;
    // Tweens made by callbacks during this pass get new slots past `count`
    // (or reuse freed ones, whose skipFrame holds them back this frame).
    const std::size_t count = slots_.size();
    for (std::size_t i = 1; i < count; ++i) {
        Data& d = *slots_[i];
        if (!d.live || !d.playing || d.complete) continue;
        if (d.hasOwner && !d.owner) {
            KillSlot(static_cast<std::uint32_t>(i));
            continue;
        }
        if (d.skipFrame == frame) continue;
        float dt = d.unscaled ? realDt : scaledDt;
        if (d.delayLeft > 0) {
            d.delayLeft -= dt;
            if (d.delayLeft > 0) continue;
            // With 0.01 s of delay left and a 0.016 s frame, delayLeft becomes -0.006 and the
            // tween runs 0.006 s.
            dt = -d.delayLeft;  // the rest of this frame runs the tween itself
            d.delayLeft = 0;
        }
        d.elapsed += dt;
        Apply(static_cast<std::uint32_t>(i));
    }
    --updating_;
    if (updating_ == 0) FreePending();
}

// ------------------------------------------------------------------ Tween

Tween Tween::Float(float from, float to, float duration) {
    TweenService* s = Service();
    return s ? s->Create(from, to, duration) : Tween();
}

// Resolves the handle afresh on each call, declares s and d in the calling method, and returns ret
// when the handle is stale. Void methods pass an empty argument.
#define TWEEN_DATA(ret)                            \
    TweenService* s = ExistingService();           \
    TweenService::Data* d = s ? s->Resolve(*this) : nullptr; \
    if (!d) return ret

bool Tween::IsValid() const {
    TweenService* s = ExistingService();
    return s && s->Resolve(*this) != nullptr;
}

// Time already waited still counts: with a delay of 0.5 and 0.3 left, SetDelay(1.0) leaves 0.8,
// and SetDelay(0.1) leaves 0.
Tween& Tween::SetDelay(float seconds) {
    TWEEN_DATA(*this);
    const float old = d->delay;
    d->delay = Sane(seconds);
    // A tween still waiting (or not yet begun) takes the new delay.
    if (d->elapsed == 0 && !d->complete) d->delayLeft = std::max(0.0f, d->delayLeft + d->delay - old);
    return *this;
}

Tween& Tween::SetEase(Ease ease) {
    TWEEN_DATA(*this);
    d->ease = ease;
    return *this;
}

Tween& Tween::OnUpdate(std::function<void(float)> fn) {
    TWEEN_DATA(*this);
    d->onUpdate = std::move(fn);
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> fn) {
    TWEEN_DATA(*this);
    d->onComplete = std::move(fn);
    return *this;
}

// Apply reads the flag after the completion callback, so that callback can still change it.
// Turning it on for a completed tween kills nothing until it completes again.
Tween& Tween::SetAutoKill(bool killOnComplete) {
    TWEEN_DATA(*this);
    d->autoKill = killOnComplete;
    return *this;
}

Tween& Tween::SetUnscaledTime(bool realTime) {
    TWEEN_DATA(*this);
    d->unscaled = realTime;
    return *this;
}

Tween& Tween::SetOwner(const Object* owner) {
    TWEEN_DATA(*this);
    d->owner = const_cast<Object*>(owner);
    // Tells a tween that never had an owner from one whose owner is gone; Apply and Update kill
    // only the latter.
    d->hasOwner = owner != nullptr;
    return *this;
}

void Tween::Pause() {
    TWEEN_DATA();
    d->playing = false;
}

void Tween::Play() {
    TWEEN_DATA();
    if (!d->complete) d->playing = true;
}

// Does not call onUpdate; the callback next hears a value on the first advance past the delay.
// Clearing complete also stops Apply from killing a tween restarted in its own callback.
void Tween::Restart(bool includeDelay) {
    TWEEN_DATA();
    d->elapsed = 0;
    d->delayLeft = includeDelay ? d->delay : 0.0f;
    d->value = d->from;
    d->complete = false;
    d->playing = true;
    d->skipFrame = Time::frameCount();
}

void Tween::Complete() {
    TWEEN_DATA();
    // A kept tween that has already finished does not run its callbacks again.
    if (d->complete) return;
    d->delayLeft = 0;
    d->elapsed = d->duration;
    s->Apply(index_);
}

void Tween::Kill(bool complete) {
    if (complete) Complete();
    // Resolved only after Complete, which may already have killed the tween through autoKill.
    TWEEN_DATA();
    s->KillSlot(index_);
}

bool Tween::IsPlaying() const {
    TWEEN_DATA(false);
    return d->playing && !d->complete;
}

bool Tween::IsComplete() const {
    TWEEN_DATA(false);
    return d->complete;
}

bool Tween::InDelay() const {
    TWEEN_DATA(false);
    return !d->complete && d->delayLeft > 0;
}

float Tween::value() const {
    TWEEN_DATA(0.0f);
    return d->value;
}

// May end above duration(), since Apply caps the ratio and not the elapsed time.
float Tween::elapsed() const {
    TWEEN_DATA(0.0f);
    return d->elapsed;
}

float Tween::duration() const {
    TWEEN_DATA(0.0f);
    return d->duration;
}

#undef TWEEN_DATA

}  // namespace engine
