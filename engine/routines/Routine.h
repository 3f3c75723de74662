#pragma once
// Resumable routines on C++20 coroutines.
//
//   engine::Routine Blink(float t) {
//       co_await engine::WaitForSeconds(t);
//       co_await engine::NextFrame();
//   }
//
// Engine routines belong to a component and stop when its object is
// deactivated or destroyed. Scheduler routines run in a segment (per-frame on
// scaled time, per-frame on real time, late) and are killed by handle or by
// the object they were tied to. Starting either runs the first step at once.
// A routine awaiting another routine runs it to its end, then goes on.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

class Component;
class GameObject;
struct RoutineTask;

enum class Segment { Update, RealtimeUpdate, LateUpdate };

class Routine {
public:
    struct promise_type {
        RoutineTask* task = nullptr;
        std::coroutine_handle<> parent;  // the routine awaiting this one, if any
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    bool valid() const { return static_cast<bool>(h_); }
    Handle release() { return std::exchange(h_, {}); }

    // Awaiting a routine runs it inside the caller's task.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept;
    void await_resume() const noexcept {}

private:
    Handle h_;
};

// What a suspended task waits for.
enum class WaitKind { None, NextFrame, ScaledSeconds, RealSeconds, SegmentSeconds, Until, EndOfFrame };

struct RoutineHandle {
    std::uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool IsRunning() const;
    friend bool operator==(RoutineHandle a, RoutineHandle b) { return a.id == b.id; }
};

// Awaitables. Every wait lasts until a later frame at least.
struct WaitBase {
    bool await_ready() const noexcept { return false; }
    void await_resume() const noexcept {}
};
struct NextFrame : WaitBase {
    void await_suspend(std::coroutine_handle<> h) const;
};
// Scaled seconds for engine routines; for scheduler routines, seconds of
// their segment's clock (real time in the real-time segment).
struct WaitForSeconds : WaitBase {
    explicit WaitForSeconds(float s) : seconds(s) {}
    float seconds;
    void await_suspend(std::coroutine_handle<> h) const;
};
struct WaitForSecondsRealtime : WaitBase {
    explicit WaitForSecondsRealtime(float s) : seconds(s) {}
    float seconds;
    void await_suspend(std::coroutine_handle<> h) const;
};
struct WaitUntil : WaitBase {
    explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}
    std::function<bool()> pred;
    bool await_ready() const { return pred && pred(); }
    void await_suspend(std::coroutine_handle<> h) const;
};
struct WaitWhile : WaitUntil {
    explicit WaitWhile(std::function<bool()> p) : WaitUntil([p = std::move(p)] { return !p(); }) {}
};
struct EndOfFrame : WaitBase {
    void await_suspend(std::coroutine_handle<> h) const;
};

// Engine routines on a component. Refused (with an error) when the object is
// not active.
RoutineHandle StartRoutine(Component* owner, Routine routine);
void StopRoutine(RoutineHandle handle);
void StopAllRoutines(Component* owner);
int RunningRoutineCount(const Component* owner);

// The scheduler package.
class Scheduler {
public:
    static RoutineHandle Run(Routine routine, Segment segment = Segment::Update, GameObject* owner = nullptr);
    static void Kill(RoutineHandle handle);
    static int KillAll(GameObject* owner);  // returns how many were killed
    static bool IsRunning(RoutineHandle handle);
    static void Pause(RoutineHandle handle);
    static void Resume(RoutineHandle handle);
    // Makes sure the scheduler exists in the running engine.
    static void Ensure();
};

}  // namespace engine
