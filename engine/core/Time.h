#pragma once
// Frame time of the running engine. Scaled values follow the time scale; a
// time scale of 0 stands every scaled clock still. During FixedUpdate,
// deltaTime() is the fixed step.
#include <cstdint>

namespace engine {

class Time {
public:
    static float deltaTime();
    static float unscaledDeltaTime();
    static float smoothDeltaTime();
    static float time();              // scaled seconds since start
    static float unscaledTime();      // real seconds since start
    static float realtimeSinceStartup();
    static float timeSinceLevelLoad();  // scaled seconds since the last scene load
    static float fixedDeltaTime();
    static void SetFixedDeltaTime(float dt);
    static float fixedTime();
    static float timeScale();
    static void SetTimeScale(float scale);  // negative values are clamped to 0
    static float maximumDeltaTime();
    static void SetMaximumDeltaTime(float dt);
    static std::uint64_t frameCount();
    static bool inFixedTimeStep();
};

struct TimeState {
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float smoothDeltaTime = 0;
    double time = 0;
    double unscaledTime = 0;
    double levelLoadTime = 0;
    float fixedDeltaTime = 0.02f;
    double fixedTime = 0;
    float timeScale = 1;
    float maximumDeltaTime = 1.0f / 3.0f;
    double fixedAccumulator = 0;
    std::uint64_t frameCount = 0;
    bool inFixedStep = false;
};

}  // namespace engine
