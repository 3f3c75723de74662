#pragma once
// A UI slider: a value kept between min and max (whole numbers when asked).
// Changing the value through SetValue tells the scene calls of
// `onValueChanged` and the run-time listeners; SetValueWithoutNotify does not.
#include "engine/core/CallbackList.h"
#include "engine/core/Component.h"
#include "engine/data/EventList.h"
#include <functional>

namespace engine {

template <class T>
struct Reflector;

class Slider : public Component {
public:
    bool interactable = true;
    bool wholeNumbers = false;
    EventList onValueChanged;  // scene calls; they get no argument

    float value() const { return value_; }
    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    // Clamped to [min, max]; not-a-number is ignored.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    // The value is clamped into the new range (with notification when it moves).
    // A min above the max is refused with an error.
    void SetRange(float min, float max);
    // 0 at min, 1 at max.
    float normalizedValue() const;
    void SetNormalizedValue(float t) { SetValue(min_ + (max_ - min_) * t); }

    int AddListener(std::function<void(float)> fn) { return listeners_.Add(std::move(fn)); }
    void RemoveListener(int id) { listeners_.Remove(id); }

protected:
    void OnCreate() override;

private:
    friend struct Reflector<Slider>;
    float Clamp(float v) const;
    void Set(float v, bool notify);

    float value_ = 0;
    float min_ = 0;
    float max_ = 1;
    CallbackList<float> listeners_;
};

}  // namespace engine
