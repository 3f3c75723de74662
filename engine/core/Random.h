#pragma once
// The engine's seeded random source. One global stream, so that a run with a
// given seed is repeatable.
#include "engine/core/Types.h"
#include <cstdint>

namespace engine {

class Random {
public:
    static void InitState(std::uint64_t seed);
    static std::uint64_t Seed();
    // Uniform float in [a, b], both ends included.
    static float Range(float a, float b);
    // Uniform integer in [a, b): b excluded; a when b <= a.
    static int Range(int a, int b);
    static float value();  // [0, 1]
    static Vec3 insideUnitSphere();
    static Vec3 onUnitSphere();
    static Vec2 insideUnitCircle();
    static Quat rotation();
};

}  // namespace engine
