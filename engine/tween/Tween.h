#pragma once
// Float tweens: a value moves from one number to another over a duration,
// after an optional start delay, along an easing curve (kDefaultEase unless
// set). The tween service advances every playing tween in the Animate phase,
// on scaled time unless told to use real time.
//
//   Tween t = Tween::Float(0.8f, 0.3f, 0.5f)
//                 .OnUpdate([this](float a) { SetAlpha(a); })
//                 .OnComplete([this] { FadeOut(); })
//                 .SetAutoKill(false)   // keep it for Restart()
//                 .SetOwner(this);      // killed when this component goes
//
// Timing: a tween made or restarted during a frame starts counting in the
// next frame, so after n further frames it has run n frame times. The update
// callback gets the value after each advance past the delay; when the end is
// reached it gets the end value, then the completion callback runs. A tween
// that is not kept after completion (the default) is killed right after its
// completion callback, and its handle goes invalid. Nothing allocates per
// frame: tweens live in reused slots, and a kept tween restarts in place.
//
// Tween is a small handle (slot and generation); every call on an invalid
// handle (killed, or the engine gone) does nothing and reads as zero/false.
#include "engine/core/Object.h"
#include "engine/tween/Ease.h"
#include <cstdint>
#include <functional>

namespace engine {

class Tween {
public:
    Tween() = default;

    // Starts playing at once (counting from the next frame).
    static Tween Float(float from, float to, float duration);

    bool IsValid() const;
    explicit operator bool() const { return IsValid(); }

    Tween& SetDelay(float seconds);      // negative or non-finite: 0
    Tween& SetEase(Ease ease);
    Tween& OnUpdate(std::function<void(float)> fn);
    Tween& OnComplete(std::function<void()> fn);
    Tween& SetAutoKill(bool killOnComplete);
    Tween& SetUnscaledTime(bool realTime);
    // The tween is killed (without completing) once `owner` is destroyed, so
    // its callbacks never run on a dead component.
    Tween& SetOwner(const Object* owner);

    // Stops advancing; Play goes on from the same point (also through a delay).
    void Pause();
    void Play();
    // Back to the start value and the start of the delay (or right past it
    // when includeDelay is false), playing. Works on a completed kept tween.
    void Restart(bool includeDelay = true);
    // Jumps to the end at once: the update callback gets the end value, then
    // the completion callback runs (also while paused or in the delay).
    void Complete();
    // Removes the tween; with complete set it completes first.
    void Kill(bool complete = false);

    bool IsPlaying() const;   // advancing (not paused, not complete)
    bool IsComplete() const;
    bool InDelay() const;     // waiting out its delay
    float value() const;      // current value (the start value before it moves)
    float elapsed() const;    // seconds run past the delay
    float duration() const;

    friend bool operator==(const Tween& a, const Tween& b) { return a.index_ == b.index_ && a.generation_ == b.generation_; }

private:
    friend class TweenService;
    Tween(std::uint32_t index, std::uint32_t generation) : index_(index), generation_(generation) {}
    std::uint32_t index_ = 0;
    std::uint32_t generation_ = 0;
};

}  // namespace engine
