/*
 * Tests AnimationCurve in two parts. The first runs a table of curves and times through Evaluate
 * and compares within 1e-5 against worked numbers or a local Hermite formula, so the expected
 * values do not come from the curve code. The second builds key lists by AddKey and RemoveKey or
 * by writing the field directly, then checks their order and that evaluation stays finite.
 */
#include "engine/render/AnimationCurve.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace engine;

namespace {

TEST(AnimationCurveTest, EvaluatesAtKeysBetweenThemAndClampsOutside) {
    // Three keys with tangents; between keys the value is the cubic Hermite
    // of the two keys' values and the tangents scaled by the segment length.
    const AnimationCurve bumpy({Keyframe(0, 0, 0, 2), Keyframe(1, 1, 0, 0), Keyframe(3, -1, -1, 0)});
    // Here s is the position inside the segment, not the time. For t = 2.5 between keys at 1 and
    // 3, s = 1.5 / 2 = 0.75 and dt = 2; m0 is the first key's out tangent and m1 the second key's
    // in tangent.
    auto hermite = [](float s, float v0, float m0, float v1, float m1, float dt) {
        const float s2 = s * s, s3 = s2 * s;
        return (2 * s3 - 3 * s2 + 1) * v0 + (s3 - 2 * s2 + s) * dt * m0 + (-2 * s3 + 3 * s2) * v1 +
               (s3 - s2) * dt * m1;
    };
    // Ease in-out at 0.25 expects 3 * 0.0625 - 2 * 0.015625 = 0.15625, which is the Hermite result
    // with both tangents flat.
    struct Case {
        const char* what;
        const AnimationCurve curve;
        float t, expected;
    } cases[] = {
        {"linear at start", AnimationCurve::Linear(0, 0, 1, 1), 0, 0},
        {"linear at a quarter", AnimationCurve::Linear(0, 0, 1, 1), 0.25f, 0.25f},
        {"linear at the end", AnimationCurve::Linear(0, 0, 1, 1), 1, 1},
        {"linear before the first key holds", AnimationCurve::Linear(0, 0, 1, 1), -1, 0},
        {"linear after the last key holds", AnimationCurve::Linear(0, 0, 1, 1), 2, 1},
        {"linear over another range", AnimationCurve::Linear(2, 10, 4, 20), 3.5f, 17.5f},
        {"ease in-out at the middle", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.5f, 0.5f},
        {"ease in-out starts slowly", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.25f, 0.15625f},
        {"constant", AnimationCurve::Constant(0, 1, 3), 0.4f, 3},
        {"at the middle key", bumpy, 1, 1},
        {"first segment", bumpy, 0.5f, hermite(0.5f, 0, 2, 1, 0, 1)},
        {"second segment", bumpy, 2.5f, hermite(0.75f, 1, 0, -1, -1, 2)},
        {"empty curve", AnimationCurve(), 0.5f, 0},
        {"single key", AnimationCurve({Keyframe(1, 7)}), -3, 7},
        {"stepped key holds until the next", AnimationCurve({Keyframe(0, 1, 0, std::numeric_limits<float>::infinity()),
                                                              Keyframe(1, 5)}),
         0.99f, 1},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.t), c.expected, 1e-5f) << c.what;
}

TEST(AnimationCurveTest, KeysStayInTimeOrderAndBadKeysNeverDivideByZero) {
    AnimationCurve c;
    // AddKey returns the index where the key landed: time 0 goes in front of time 1, and 0.5 then
    // lands between them.
    EXPECT_EQ(c.AddKey(1, 10), 0);
    EXPECT_EQ(c.AddKey(0, 0), 0);
    EXPECT_EQ(c.AddKey(0.5f, 5), 1);
    EXPECT_EQ(c.AddKey(0.5f, 6), -1);  // a key already sits there
    ASSERT_EQ(c.length(), 3);
    EXPECT_FLOAT_EQ(c.keys[2].time, 1);
    c.RemoveKey(1);
    // An index past the end leaves the list as it was.
    c.RemoveKey(7);
    EXPECT_EQ(c.length(), 2);

    // Keys written straight into the field, out of order and with two at the same time.
    AnimationCurve loaded;
    loaded.keys = {Keyframe(1, 1), Keyframe(0, 0), Keyframe(1, 2)};
    for (float t : {0.0f, 0.5f, 0.99f, 1.0f}) EXPECT_TRUE(std::isfinite(loaded.Evaluate(t)));
    loaded.SortKeys();
    EXPECT_FLOAT_EQ(loaded.keys[0].time, 0);
    EXPECT_TRUE(std::isfinite(loaded.Evaluate(1.0f)));
    // NaN compares false with any key time, so a search by comparison alone finds no segment for
    // it.
    EXPECT_TRUE(std::isfinite(loaded.Evaluate(std::nanf(""))));
}

}  // namespace
