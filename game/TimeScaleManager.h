#pragma once
// Keeps the global time scale at the smallest scale asked for by named
// contexts ("LoadingManager" while a level loads, "game" for the pause).
// Ticks every 0.06 s of real time, so it keeps running while the scale is 0.
#include "engine/core/CallbackList.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/routines/Routine.h"
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TimeScaleManager : public engine::Component {
public:
    static constexpr float TICK = 0.06f;

    static TimeScaleManager* Instance();

    // Replaces the context's scale and duration; -1 (or 0) never runs out.
    // The global scale follows at the next tick.
    void SetTimeScale(float timescale, const std::string& context, float effectduration);
    float GetTimeScale(std::string_view context) const;
    void ClearAllContext();
    float GetMinTimescaleContext() const;

    static engine::CallbackList<>& OnPauseGame();
    static engine::CallbackList<>& OnResumeGame();

    // The contexts in the order they were first set, for tests and tools.
    const std::vector<std::pair<std::string, float>>& timescales() const { return timescales_; }
    const std::vector<std::pair<std::string, float>>& timescaleduration() const { return timescaleduration_; }

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    engine::Routine UpdateTimeScale();
    void Tick();

    static engine::Ref<TimeScaleManager> instance_;
    std::vector<std::pair<std::string, float>> timescales_;
    std::vector<std::pair<std::string, float>> timescaleduration_;
};
