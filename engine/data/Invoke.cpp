/*
 * Calls registered component methods by name after a delay, once or repeatedly. The free functions
 * check the request and then add a timer to an engine service, whose hook runs the due timers in
 * the Routines phase. Cancelling only marks a timer; Step drops marked ones after its pass, so
 * indices stay valid while called methods add or cancel timers.
 */
#include "engine/data/Invoke.h"

#include "engine/core/Engine.h"
#include "engine/core/HookOrder.h"
#include "engine/core/Log.h"
#include "engine/data/Reflection.h"
#include <algorithm>
#include <string>
#include <vector>

namespace engine {
namespace {

class InvokeService : public EngineService {
public:
    struct Timer {
        Ref<Component> target;
        const Component* key;  // identity for cancel/query, even once the target is gone
        std::string method;
        double due;
        float rate;  // > 0: repeating
        bool cancelled;
    };

    explicit InvokeService(Engine& e) : engine_(e) {
        hook_ = e.AddHook(Phase::Routines, HookOrder::Invokes, [this] { Step(); });
    }
    // The hook's lambda holds this, so it must not outlive the service.
    ~InvokeService() override { engine_.RemoveHook(hook_); }

    void Add(Component* c, std::string_view method, float delay, float rate) {
        // A negative delay counts as 0, which makes the timer due at the next Step that sees it.
        timers_.push_back({Ref<Component>(c), c, std::string(method), engine_.time().time + std::max(0.0f, delay), rate, false});
    }
    // A null method matches all of the component's timers.
    void Cancel(const Component* c, const std::string_view* method) {
        for (auto& t : timers_)
            if (t.key == c && (!method || t.method == *method)) t.cancelled = true;
    }
    // A one-shot timer is marked cancelled before its call, so it no longer counts while its own
    // method runs.
    bool Has(const Component* c, const std::string_view* method) const {
        for (auto& t : timers_)
            if (!t.cancelled && t.key == c && t.target && (!method || t.method == *method)) return true;
        return false;
    }

private:
    void Step() {
        const double now = engine_.time().time;
        // Timers added by a call wait for the next frame.
        const std::size_t n = timers_.size();
        // Goes by index because a called method may grow the vector, which would invalidate
        // iterators and references.
        for (std::size_t i = 0; i < n; ++i) {
            if (timers_[i].cancelled) continue;
            Component* c = timers_[i].target.Get();
            if (!c) {
                timers_[i].cancelled = true;
                continue;
            }
            // The small tolerance keeps floating-point rounding from pushing a call to the next
            // frame.
            if (timers_[i].due > now + 1e-9) continue;
            if (timers_[i].rate > 0)
                timers_[i].due += timers_[i].rate;
            else
                timers_[i].cancelled = true;
            // Copy the name: the call may add timers and move the vector.
            std::string method = timers_[i].method;
            std::string why;
            try {
                // A std::exception from the method is logged here, so the remaining timers still
                // run.
                if (!CallMethod(c, method, {}, why)) Log::Error("Invoke of {}.{}: {}", c->TypeName(), method, why);
            } catch (const std::exception& e) {
                Log::Exception(e);
            }
        }
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.cancelled; }), timers_.end());
    }

    Engine& engine_;
    int hook_;
    std::vector<Timer> timers_;
};

// Runs when the call is requested, so a wrong name is reported at once and not when the timer
// falls due.
bool CheckMethod(Component* c, std::string_view method, const char* what) {
    if (!c || !c->IsAlive()) {
        Log::Error("{}(\"{}\"): the component is gone", what, method);
        return false;
    }
    const TypeInfo* t = TypeRegistry::Of(c);
    const MethodInfo* m = t ? t->FindMethod(method, nullptr, nullptr) : nullptr;
    if (!m) {
        Log::Error("{}: no method \"{}\" is registered for {}", what, method, t ? t->name : std::string(c->TypeName()));
        return false;
    }
    // Step passes no argument, so only methods without parameters qualify.
    if (m->arity != 0) {
        Log::Error("{}: {}.{} takes a parameter and cannot be invoked by name", what, t->name, method);
        return false;
    }
    return true;
}

}  // namespace

void Invoke(Component* c, std::string_view method, float delay) {
    if (!CheckMethod(c, method, "Invoke")) return;
    // A rate of 0 marks the timer as one-shot.
    Engine::Get().Service<InvokeService>().Add(c, method, delay, 0);
}

void InvokeRepeating(Component* c, std::string_view method, float time, float rate) {
    if (!CheckMethod(c, method, "InvokeRepeating")) return;
    // Written as a negation so that NaN is refused too.
    if (!(rate > 0)) {
        Log::Error("InvokeRepeating of \"{}\": the repeat rate must be above 0, got {}", method, rate);
        return;
    }
    Engine::Get().Service<InvokeService>().Add(c, method, time, rate);
}

void CancelInvoke(Component* c) {
    // The pointer is only compared with each timer's key, never dereferenced. With no service
    // there is nothing to cancel.
    if (auto* s = Engine::Get().FindService<InvokeService>()) s->Cancel(c, nullptr);
}

void CancelInvoke(Component* c, std::string_view method) {
    if (auto* s = Engine::Get().FindService<InvokeService>()) s->Cancel(c, &method);
}

bool IsInvoking(const Component* c) {
    auto* s = Engine::Get().FindService<InvokeService>();
    return s && s->Has(c, nullptr);
}

bool IsInvoking(const Component* c, std::string_view method) {
    auto* s = Engine::Get().FindService<InvokeService>();
    return s && s->Has(c, &method);
}

}  // namespace engine
