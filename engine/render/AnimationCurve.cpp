/*
 * Builds, edits and samples curves made of timed keys. The constructor and AddKey leave the keys
 * in time order, and Evaluate counts on that order to find the two keys around a time and blend
 * them as a cubic Hermite segment. The keys are a public list, so code that changes them directly
 * has to call SortKeys before AddKey or Evaluate is used again.
 */
#include "engine/render/AnimationCurve.h"
#include "engine/data/Registration.h"
#include <algorithm>
#include <cmath>

namespace engine {

AnimationCurve::AnimationCurve(std::vector<Keyframe> k) : keys(std::move(k)) { SortKeys(); }

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Equal times collapse to one key, since the slope below would divide by zero.
    if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
    const float slope = (v1 - v0) / (t1 - t0);
    return AnimationCurve({Keyframe(t0, v0, 0, slope), Keyframe(t1, v1, slope, 0)});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
    if (t0 == t1) return AnimationCurve({Keyframe(t0, value)});
    return AnimationCurve({Keyframe(t0, value), Keyframe(t1, value)});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
    return AnimationCurve({Keyframe(t0, v0), Keyframe(t1, v1)});
}

float AnimationCurve::Evaluate(float t) const {
    if (keys.empty()) return 0;
    // NaN has to be caught here: it fails both range checks below and would come out as a NaN
    // value.
    if (keys.size() == 1 || std::isnan(t)) return keys.front().value;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    std::size_t i = 1;
    while (i + 1 < keys.size() && keys[i].time < t) ++i;
    const Keyframe& a = keys[i - 1];
    const Keyframe& b = keys[i];
    const float dt = b.time - a.time;
    if (!(dt > 0)) return b.value;  // out-of-order or coincident keys: no division by zero
    if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;  // stepped
    // s runs from 0 to 1 across the segment, and dt turns slopes per unit of time into slopes per
    // unit of s. For Linear(0, 0, 2, 10) at t = 1, s is 0.5 and the slope 5, giving 0 + 1.25 + 5 -
    // 1.25 = 5.
    const float s = (t - a.time) / dt;
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

int AnimationCurve::AddKey(const Keyframe& key) {
    // The binary search needs sorted keys. Only an exactly equal time counts as a duplicate.
    auto it = std::lower_bound(keys.begin(), keys.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    if (it != keys.end() && it->time == key.time) return -1;
    it = keys.insert(it, key);
    return static_cast<int>(it - keys.begin());
}

void AnimationCurve::RemoveKey(int index) {
    if (index >= 0 && index < length()) keys.erase(keys.begin() + index);
}

void AnimationCurve::SortKeys() {
    // Stable, so keys that share a time keep their listed order.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

}  // namespace engine

SHAMBLE_RECORD_AS(engine::Keyframe, "Keyframe") {
    SHAMBLE_FIELD(time);
    SHAMBLE_FIELD(value);
    SHAMBLE_FIELD(inTangent);
    SHAMBLE_FIELD(outTangent);
}
SHAMBLE_RECORD_AS(engine::AnimationCurve, "AnimationCurve") { SHAMBLE_FIELD(keys); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineRenderAnimationCurveTypes(engine::TypeRegistry& types) {
    types.Register<engine::Keyframe>();
    types.Register<engine::AnimationCurve>();
}
// registered types (convert_registration.py): end
