/*
 * Runs coroutines as tasks that are stepped from the engine's frame hooks. Starting one hands it
 * to RoutineRunner, which resumes it at once up to its first wait. Awaiters find the running task
 * through gRunning and record what it waits for; later passes resume it when the wait is over, or
 * retire it if its owner is gone. An awaited routine shares its caller's task. Retire frees the
 * frames, and Compact drops the records after a pass.
 */
#include "engine/routines/Routine.h"

#include "engine/core/Engine.h"
#include "engine/core/HookOrder.h"
#include "engine/core/Log.h"
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

enum class TaskList { Engine, SchedUpdate, SchedRealtime, SchedLate };

// State of one started routine together with the routines it awaits. root is the outermost frame,
// the one that gets destroyed; current is the innermost, where resuming continues.
struct RoutineTask {
    std::uint32_t id = 0;
    TaskList list = TaskList::Engine;
    std::coroutine_handle<> root;
    std::coroutine_handle<> current;
    WaitKind wait = WaitKind::None;
    double until = 0;
    std::uint64_t minFrame = 0;
    std::function<bool()> pred;
    Ref<Component> ownerComponent;
    Ref<GameObject> ownerObject;
    // Tells a task that never had an owner from one whose owner is gone, as the reference reads
    // null in both cases.
    bool hasOwner = false;
    std::uint32_t ownerDeactivations = 0;
    bool running = false;
    bool done = false;
    bool killed = false;
    bool paused = false;
};

namespace {

// Null outside Resume, which saves and restores it because a running routine can start another.
RoutineTask* gRunning = nullptr;

class RoutineRunner : public EngineService {
public:
    explicit RoutineRunner(Engine& e) : engine_(e) {
        hooks_.push_back(e.AddHook(Phase::Routines, HookOrder::SchedulerUpdate, [this] { StepList(TaskList::SchedUpdate); }));
        hooks_.push_back(e.AddHook(Phase::Routines, HookOrder::SchedulerRealtime, [this] { StepList(TaskList::SchedRealtime); }));
        hooks_.push_back(e.AddHook(Phase::Routines, HookOrder::EngineRoutines, [this] { StepList(TaskList::Engine); }));
        hooks_.push_back(e.AddHook(Phase::LateRoutines, HookOrder::SchedulerLate, [this] { StepList(TaskList::SchedLate); }));
        hooks_.push_back(e.AddHook(Phase::EndOfFrame, HookOrder::EndOfFrameRoutines, [this] { StepEndOfFrame(); }));
        tasks_.reserve(64);
    }
    ~RoutineRunner() override {
        for (auto& t : tasks_)
            if (t->root) t->root.destroy();
    }

    // Runs the routine up to its first wait before returning, so the handle may already belong to
    // a finished task. The record is listed before that, so a StopAllRoutines call from inside
    // this first stretch finds it.
    RoutineHandle Start(Routine r, TaskList list, Component* comp, GameObject* obj) {
        auto h = r.release();
        if (!h) return {};
        auto task = std::make_unique<RoutineTask>();
        task->id = nextId_++;
        // After 4294967295 the counter wraps to 0, which is skipped so that it is never given out
        // as an id.
        if (nextId_ == 0) nextId_ = 1;
        task->list = list;
        task->root = h;
        task->current = h;
        h.promise().task = task.get();
        if (comp) {
            task->ownerComponent = comp;
            task->ownerObject = &comp->gameObject();
            task->ownerDeactivations = comp->gameObject().deactivationCount();
            task->hasOwner = true;
        } else if (obj) {
            task->ownerObject = obj;
            task->hasOwner = true;
        }
        RoutineTask* raw = task.get();
        tasks_.push_back(std::move(task));
        byId_[raw->id] = raw;
        RoutineHandle handle{raw->id};
        Resume(raw);
        return handle;
    }

    RoutineTask* Find(RoutineHandle h) {
        auto it = byId_.find(h.id);
        return it == byId_.end() ? nullptr : it->second;
    }

    // A coroutine must not be destroyed while it executes, so a running task is only flagged, and
    // Resume retires it at its next suspension. Until then the code after the kill still runs.
    void Kill(RoutineTask* t) {
        if (!t || t->done) return;
        t->killed = true;
        if (!t->running) Retire(t);
    }

    template <class Pred>
    int KillWhere(Pred p) {
        int n = 0;
        // By index, since destroying a frame runs the destructors of its locals, and one that
        // starts a routine would grow tasks_.
        for (std::size_t i = 0; i < tasks_.size(); ++i) {
            RoutineTask* t = tasks_[i].get();
            if (!t->done && !t->killed && p(*t)) {
                Kill(t);
                ++n;
            }
        }
        return n;
    }

    int CountWhere(const Component* c) const {
        int n = 0;
        for (auto& t : tasks_)
            if (!t->done && !t->killed && t->ownerComponent.Get() == c) ++n;
        return n;
    }

private:
    // Frees a finished or killed task's coroutine frames; the task record is
    // dropped at the next compaction.
    void Retire(RoutineTask* t) {
        // Marked done and unlisted before the frame is destroyed, so a destructor that kills this
        // same handle finds nothing to do.
        t->done = true;
        byId_.erase(t->id);
        if (t->root) {
            t->root.destroy();
            t->root = {};
        }
        t->pred = nullptr;
        dirty_ = true;
    }

    // Engine routines also end when their component is gone or their object was switched off. The
    // count catches a switch off and on between two steps: 2 at the start and 3 now ends the
    // routine, though the object is active again.
    bool OwnerGone(RoutineTask* t) {
        if (!t->hasOwner) return false;
        GameObject* go = t->ownerObject.Get();
        if (!go) return true;
        if (t->list != TaskList::Engine) return false;  // scheduler routines live until killed
        if (!t->ownerComponent) return true;
        return go->deactivationCount() != t->ownerDeactivations || !go->activeInHierarchy();
    }

    void Resume(RoutineTask* t) {
        RoutineTask* prev = gRunning;
        gRunning = t;
        t->running = true;
        t->wait = WaitKind::None;
        t->current.resume();
        t->running = false;
        gRunning = prev;
        if (t->done || t->killed || (t->root && t->root.done())) Retire(t);
    }

    bool Ready(RoutineTask* t) {
        const TimeState& ts = engine_.time();
        // A task that suspended in frame 10 has minFrame 11, so a later step within frame 10
        // cannot resume it again.
        if (ts.frameCount < t->minFrame) return false;
        switch (t->wait) {
            case WaitKind::None:
            case WaitKind::NextFrame: return true;
            // The slack absorbs rounding in summed frame times: a clock at 0.9999999999 counts as
            // having reached 1.0 instead of costing another frame.
            case WaitKind::ScaledSeconds: return ts.time + 1e-9 >= t->until;
            case WaitKind::RealSeconds: return ts.unscaledTime + 1e-9 >= t->until;
            case WaitKind::Until: return !t->pred || t->pred();
            case WaitKind::EndOfFrame: return false;
            case WaitKind::SegmentSeconds: return true;
        }
        return true;
    }

    void StepList(TaskList list) {
        // Tasks added during the pass had their first stretch in Start and wait for the next pass.
        // Indexing stays valid when tasks_ grows, and the records themselves do not move.
        const std::size_t n = tasks_.size();
        for (std::size_t i = 0; i < n; ++i) {
            RoutineTask* t = tasks_[i].get();
            if (t->done || t->list != list || t->paused) continue;
            // Checked before Ready, so that a predicate is not called once its owner is gone.
            if (OwnerGone(t)) {
                Retire(t);
                continue;
            }
            if (!Ready(t)) continue;
            Resume(t);
        }
        Compact();
    }

    // Serves all four lists in one pass. A loop that awaits EndOfFrame again gets one turn per
    // pass, as the index has moved on.
    void StepEndOfFrame() {
        const std::size_t n = tasks_.size();
        for (std::size_t i = 0; i < n; ++i) {
            RoutineTask* t = tasks_[i].get();
            if (t->done || t->paused || t->wait != WaitKind::EndOfFrame) continue;
            if (OwnerGone(t)) {
                Retire(t);
                continue;
            }
            Resume(t);
        }
        Compact();
    }

    // Called after a pass, because erasing shifts the indices the loops use.
    void Compact() {
        if (!dirty_) return;
        dirty_ = false;
        tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), [](auto& t) { return t->done && !t->running; }),
                     tasks_.end());
    }

    Engine& engine_;
    std::vector<std::unique_ptr<RoutineTask>> tasks_;
    std::unordered_map<std::uint32_t, RoutineTask*> byId_;
    std::vector<int> hooks_;
    std::uint32_t nextId_ = 1;
    bool dirty_ = false;
};

RoutineRunner& Runner() { return Engine::Get().Service<RoutineRunner>(); }

RoutineTask& Current() {
    // Awaiting outside a started routine is a programming error; fail loudly.
    if (!gRunning) std::terminate();
    return *gRunning;
}

// h is the frame that awaited, perhaps deep inside nested routines; resuming goes straight to it.
void Suspend(std::coroutine_handle<> h, WaitKind kind, double until = 0) {
    RoutineTask& t = Current();
    t.current = h;
    t.wait = kind;
    t.until = until;
    t.minFrame = Engine::Get().time().frameCount + 1;
}

bool UsesRealClock(const RoutineTask& t) { return t.list == TaskList::SchedRealtime; }

}  // namespace

// Passes control directly to the awaiting routine, which continues in the same frame. With no
// parent the task is done, and the no-op handle leads back to Resume, which frees it. A killed
// task does not continue its parent.
std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    RoutineTask* t = p.task;
    if (p.parent && t && !t->killed) {
        t->current = p.parent;
        return p.parent;
    }
    if (t && !p.parent) t->done = true;
    return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Exception(std::string_view("unknown exception in a routine"));
    }
    // The whole task ends, the routines awaiting this one included.
    if (task) task->killed = true;
}

// The awaited routine begins at once inside the caller's task; parent is the way back for
// FinalAwaiter.
std::coroutine_handle<> Routine::await_suspend(std::coroutine_handle<> caller) noexcept {
    RoutineTask& t = Current();
    h_.promise().task = &t;
    h_.promise().parent = caller;
    t.current = h_;
    return h_;
}

void NextFrame::await_suspend(std::coroutine_handle<> h) const { Suspend(h, WaitKind::NextFrame); }

void WaitForSeconds::await_suspend(std::coroutine_handle<> h) const {
    const TimeState& ts = Engine::Get().time();
    // Realtime tasks count unscaled seconds even here. At a clock of 12 with seconds 1.5, until
    // becomes 13.5.
    if (UsesRealClock(Current()))
        Suspend(h, WaitKind::RealSeconds, ts.unscaledTime + seconds);
    else
        Suspend(h, WaitKind::ScaledSeconds, ts.time + seconds);
}

void WaitForSecondsRealtime::await_suspend(std::coroutine_handle<> h) const {
    Suspend(h, WaitKind::RealSeconds, Engine::Get().time().unscaledTime + seconds);
}

void WaitUntil::await_suspend(std::coroutine_handle<> h) const {
    Suspend(h, WaitKind::Until);
    Current().pred = pred;
}

void EndOfFrame::await_suspend(std::coroutine_handle<> h) const {
    Suspend(h, WaitKind::EndOfFrame);
    Current().minFrame = 0;  // this very frame
}

bool RoutineHandle::IsRunning() const { return Scheduler::IsRunning(*this); }

RoutineHandle StartRoutine(Component* owner, Routine routine) {
    if (!owner || !owner->IsAlive()) return {};
    if (!owner->gameObject().activeInHierarchy()) {
        Log::Error("Routine couldn't be started because the game object '{}' is inactive!", owner->name());
        return {};
    }
    return Runner().Start(std::move(routine), TaskList::Engine, owner, nullptr);
}

void StopRoutine(RoutineHandle handle) {
    // Runner() goes through Engine::Get(), so the engine's existence is tested first.
    if (!handle || !Engine::Exists()) return;
    Runner().Kill(Runner().Find(handle));
}

// Called from one of the owner's own routines, it only flags that one, which runs on to its next
// wait.
void StopAllRoutines(Component* owner) {
    if (!owner || !Engine::Exists()) return;
    Runner().KillWhere([&](RoutineTask& t) { return t.list == TaskList::Engine && t.ownerComponent.Get() == owner; });
}

int RunningRoutineCount(const Component* owner) { return Runner().CountWhere(owner); }

// owner may be null. With one, the task ends once the object is destroyed, but not when it is
// deactivated.
RoutineHandle Scheduler::Run(Routine routine, Segment segment, GameObject* owner) {
    TaskList list = segment == Segment::Update         ? TaskList::SchedUpdate
                    : segment == Segment::RealtimeUpdate ? TaskList::SchedRealtime
                                                         : TaskList::SchedLate;
    return Runner().Start(std::move(routine), list, nullptr, owner);
}

void Scheduler::Kill(RoutineHandle handle) { StopRoutine(handle); }

int Scheduler::KillAll(GameObject* owner) {
    if (!owner || !Engine::Exists()) return 0;
    return Runner().KillWhere([&](RoutineTask& t) { return t.list != TaskList::Engine && t.ownerObject.Get() == owner; });
}

bool Scheduler::IsRunning(RoutineHandle handle) {
    if (!handle || !Engine::Exists()) return false;
    RoutineTask* t = Runner().Find(handle);
    return t && !t->done && !t->killed;
}

// Only the stepping stops; the deadline stays. A 5 second wait paused for 10 seconds is over at
// the first step after Resume.
void Scheduler::Pause(RoutineHandle handle) {
    if (RoutineTask* t = handle && Engine::Exists() ? Runner().Find(handle) : nullptr) t->paused = true;
}

void Scheduler::Resume(RoutineHandle handle) {
    if (RoutineTask* t = handle && Engine::Exists() ? Runner().Find(handle) : nullptr) t->paused = false;
}

void Scheduler::Ensure() { (void)Runner(); }

}  // namespace engine
