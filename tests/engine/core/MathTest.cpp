/*
 * Checks the math helpers against hand-worked directions and angles, then the random source
 * against its bounds and its seed. Rotations are mostly judged by where they send a known vector,
 * since two quaternions of opposite sign describe the same rotation.
 */
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include <gtest/gtest.h>
#include <glm/gtc/epsilon.hpp>

using namespace engine;

namespace {

bool Near(const Vec3& a, const Vec3& b, float eps = 1e-3f) { return glm::all(glm::epsilonEqual(a, b, eps)); }

TEST(MathTest, EulerRoundTripsAndMatchesAxes) {
    struct Case { Vec3 euler; Vec3 forward; };
    // Angles are in degrees and forward is +Z: a yaw of 90 turns it to +X, and a pitch of 90
    // points it straight down.
    const Case cases[] = {
        {{0, 90, 0}, {1, 0, 0}},
        {{0, -90, 0}, {-1, 0, 0}},
        {{90, 0, 0}, {0, -1, 0}},
        {{0, 180, 0}, {0, 0, -1}},
    };
    for (auto& c : cases) {
        Quat q = math::Euler(c.euler);
        EXPECT_TRUE(Near(q * kForward, c.forward)) << c.euler.x << "," << c.euler.y;
    }
    // The pitch stays well inside 90 degrees, where yaw and roll would no longer be unique and the
    // triple could come back different.
    Vec3 e{30, 45, 60};
    EXPECT_TRUE(Near(math::ToEuler(math::Euler(e)), e));
}

TEST(MathTest, LookRotationAndFromTo) {
    EXPECT_TRUE(Near(math::LookRotation({1, 0, 0}) * kForward, {1, 0, 0}));
    // A zero direction has no heading, so forward must stay unturned.
    EXPECT_TRUE(Near(math::LookRotation({0, 0, 0}) * kForward, kForward));
    EXPECT_TRUE(Near(math::LookRotation({0, 1, 0}) * kForward, {0, 1, 0}));  // parallel to up: still valid
    EXPECT_TRUE(Near(math::FromToRotation({1, 0, 0}, {0, 0, 1}) * Vec3(1, 0, 0), {0, 0, 1}));
    EXPECT_TRUE(Near(math::FromToRotation({1, 0, 0}, {-1, 0, 0}) * Vec3(1, 0, 0), {-1, 0, 0}));
}

TEST(MathTest, RotateTowardsStepsAndArrivesExactly) {
    Quat from = kIdentity, to = math::Euler(0, 90, 0);
    EXPECT_NEAR(math::Angle(math::RotateTowards(from, to, 30), from), 30, 1e-2);
    EXPECT_EQ(math::RotateTowards(from, to, 0), from);
    Quat arrived = math::RotateTowards(from, to, 1000);
    // Exact equality: an overshooting step must return the target itself, not an interpolated
    // value close to it.
    EXPECT_EQ(arrived, to);
}

TEST(MathTest, SmoothDampAngleTakesShortWayAndApproximately) {
    float v = 0;
    float r = math::SmoothDampAngle(350, 10, v, 0.1f, math::kInfinity, 0.02f);
    // From 350 to 10 the short way is 20 degrees up through 360, so the first step rises; the long
    // way would fall.
    EXPECT_GT(r, 350);
    EXPECT_TRUE(math::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(math::Approximately(1.0f, 1.001f));
}

TEST(RandomTest, RangesAndRepeatability) {
    Random::InitState(7);
    bool sawLow = false;
    for (int i = 0; i < 2000; ++i) {
        // The integer range leaves out its upper bound, while the float range below may return it.
        int v = Random::Range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        float f = Random::Range(1.0f, 2.0f);
        ASSERT_GE(f, 1.0f);
        ASSERT_LE(f, 2.0f);
        sawLow |= v == 0;
    }
    EXPECT_TRUE(sawLow);
    EXPECT_EQ(Random::Range(5, 5), 5);
    Random::InitState(99);
    float a = Random::value();
    Random::InitState(99);
    EXPECT_EQ(a, Random::value());
}

}  // namespace
