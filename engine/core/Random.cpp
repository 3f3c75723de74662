/*
 * Draws every random value from one shared 64-bit Mersenne Twister. Each call advances that
 * stream, so repeating a run takes the same seed and the same order of calls.
 */
#include "engine/core/Random.h"

#include "engine/core/Math.h"
#include <random>

namespace engine {
namespace {
struct RandomState {
    std::uint64_t seed = 12345;
    std::mt19937_64 gen{12345};
};
RandomState& S() {
    static RandomState s;
    return s;
}
// 24 random bits mapped onto [0, 1] with both ends reachable.
float Unit() { return static_cast<float>(S().gen() >> 40) / static_cast<float>((1u << 24) - 1); }
}  // namespace

void Random::InitState(std::uint64_t seed) {
    S().seed = seed;
    S().gen.seed(seed);
}
std::uint64_t Random::Seed() { return S().seed; }

float Random::Range(float a, float b) { return a + (b - a) * Unit(); }

int Random::Range(int a, int b) {
    if (b <= a) return a;
    // Widening first keeps b - a from overflowing int. Range(3, 7) has span 4 and yields 3 to 6.
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a);
    return static_cast<int>(a + static_cast<std::int64_t>(S().gen() % span));
}

float Random::value() { return Unit(); }

// Redraws points from the enclosing cube until one falls inside the sphere, so the number of draws
// varies.
Vec3 Random::insideUnitSphere() {
    for (;;) {
        Vec3 v(Range(-1.f, 1.f), Range(-1.f, 1.f), Range(-1.f, 1.f));
        if (glm::dot(v, v) <= 1.0f) return v;
    }
}

Vec3 Random::onUnitSphere() {
    for (;;) {
        Vec3 v = insideUnitSphere();
        float l = glm::length(v);
        // Very short vectors are redrawn, as dividing by a near-zero length is imprecise.
        if (l > 1e-3f) return v / l;
    }
}

Vec2 Random::insideUnitCircle() {
    for (;;) {
        Vec2 v(Range(-1.f, 1.f), Range(-1.f, 1.f));
        if (glm::dot(v, v) <= 1.0f) return v;
    }
}

Quat Random::rotation() { return math::LookRotation(onUnitSphere(), onUnitSphere()); }

}  // namespace engine
