/*
 * Callers store a scale and a duration under a context name, and a real-time routine applies the
 * smallest stored scale at each tick. The tick also reports crossings between zero and running to
 * the pause and resume lists, and counts the durations down. One manager lives across scene loads;
 * extra ones destroy themselves on creation.
 */
#include "game/TimeScaleManager.h"

#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/data/Registration.h"
#include <algorithm>
#include <limits>

using namespace engine;

Ref<TimeScaleManager> TimeScaleManager::instance_;

TimeScaleManager* TimeScaleManager::Instance() {
    if (TimeScaleManager* m = instance_.Get()) return m;
    // A manager already in the scene is adopted before a new object is made.
    if (TimeScaleManager* found = Engine::Get().FindFirst<TimeScaleManager>()) {
        instance_ = found;
        return found;
    }
    GameObject* go = GameObject::Create("TimeScaleManager");
    TimeScaleManager* made = go->AddComponent<TimeScaleManager>();
    instance_ = made;
    return made;
}

engine::CallbackList<>& TimeScaleManager::OnPauseGame() {
    // Built on first use and shared by all managers, so listeners can join before one exists and
    // stay when it is replaced.
    static engine::CallbackList<> list;
    return list;
}

engine::CallbackList<>& TimeScaleManager::OnResumeGame() {
    static engine::CallbackList<> list;
    return list;
}

void TimeScaleManager::OnCreate() {
    if (Instance() != this) {
        // Takes the whole object, not just the component, and returns before a second ticking
        // routine can start.
        Engine::DestroyImmediate(&gameObject());
        return;
    }
    Engine::DontDestroyOnLoad(&gameObject());
    Scheduler::Run(UpdateTimeScale(), Segment::RealtimeUpdate, &gameObject());
}

void TimeScaleManager::OnDestroy() {
    // A duplicate that removed itself leaves the running manager's scale alone.
    if (instance_.Get() != this) return;
    Scheduler::KillAll(&gameObject());
    // No tick will follow, so a pause in force would otherwise stay.
    Time::SetTimeScale(1);
    instance_.Reset();
}

void TimeScaleManager::SetTimeScale(float timescale, const std::string& context, float effectduration) {
    // Both lists go through this helper with the same name, so each context has one entry in each.
    auto set = [&](std::vector<std::pair<std::string, float>>& v, float value) {
        for (auto& [k, x] : v)
            if (k == context) {
                x = value;
                return;
            }
        v.emplace_back(context, value);
    };
    set(timescales_, timescale);
    set(timescaleduration_, effectduration);
}

float TimeScaleManager::GetTimeScale(std::string_view context) const {
    for (auto& [k, v] : timescales_)
        if (k == context) return v;
    return 1.0f;
}

void TimeScaleManager::ClearAllContext() {
    timescales_.clear();
    timescaleduration_.clear();
    // Needed because GetMinTimescaleContext returns the current scale when the list is empty, so
    // later ticks would keep the old value.
    Time::SetTimeScale(1);
}

float TimeScaleManager::GetMinTimescaleContext() const {
    if (timescales_.empty()) return Time::timeScale();
    // Starts above any real scale so that the first entry always replaces it; with 0.5 and 0
    // stored the result is 0.
    float m = std::numeric_limits<float>::max();
    for (auto& [k, v] : timescales_) m = std::min(m, v);
    return m;
}

void TimeScaleManager::Tick() {
    float m = GetMinTimescaleContext();
    // Read before the new scale is set, or no crossing could be seen. A change from 0.5 to 1 calls
    // neither list.
    float old = Time::timeScale();
    Time::SetTimeScale(m);
    if (m > 0 && old == 0) OnResumeGame().Invoke();
    if (old > 0 && m == 0) OnPauseGame().Invoke();
    for (auto& [context, duration] : timescaleduration_) {
        if (duration <= 0) continue;
        duration -= TICK;
        // A duration of 0.15 falls to 0.09, 0.03 and -0.03, so it runs out on the third tick. The
        // scale for this tick is already set, so the release shows on the next one.
        if (duration <= 0) {
            // The context stays listed at 1 instead of being erased, so it still caps the result:
            // another context asking for 2 gets 1.
            for (auto& [k, v] : timescales_)
                if (k == context) v = 1.0f;
            break;  // at most one context runs out per tick
        }
    }
}

engine::Routine TimeScaleManager::UpdateTimeScale() {
    for (;;) {
        if (!enabled()) co_return;  // enabling again does not restart it
        Tick();
        co_await WaitForSecondsRealtime(TICK);
    }
}

SHAMBLE_COMPONENT(TimeScaleManager) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameTimeScaleManagerTypes(engine::TypeRegistry& types) {
    types.Register<TimeScaleManager>();
}
// registered types (convert_registration.py): end
