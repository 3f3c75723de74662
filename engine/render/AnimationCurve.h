#pragma once
// A curve of keys with tangents, as edited in the level editor. Between two
// keys the value follows a cubic Hermite spline; before the first key and
// after the last the curve holds the end value (clamp).
#include <vector>

namespace engine {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;   // slope arriving at the key
    float outTangent = 0;  // slope leaving the key; infinite makes a step
    Keyframe() = default;
    Keyframe(float t, float v, float in = 0, float out = 0) : time(t), value(v), inTangent(in), outTangent(out) {}
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // A straight line between two points (tangents equal to its slope).
    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    static AnimationCurve Constant(float timeStart, float timeEnd, float value);
    // Flat tangents at both ends: slow in, slow out.
    static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);

    // 0 for an empty curve. Allocates nothing.
    float Evaluate(float time) const;

    // Keeps keys in time order; returns the index of the new key, or -1 when a
    // key already sits at that time.
    int AddKey(const Keyframe& key);
    int AddKey(float time, float value) { return AddKey(Keyframe(time, value)); }
    void RemoveKey(int index);
    int length() const { return static_cast<int>(keys.size()); }
    // Puts keys loaded from a file back into time order.
    void SortKeys();

    // In time order; a field, so that scene files can carry curves. Evaluate
    // sorts nothing: keys out of order are evaluated as if each segment ran
    // between its neighbours in the list, so call SortKeys after editing.
    std::vector<Keyframe> keys;
};

}  // namespace engine
