#include "engine/ui/Slider.h"

#include "engine/core/Log.h"
#include "engine/data/Reflection.h"
#include <cmath>

namespace engine {

float Slider::Clamp(float v) const {
    if (wholeNumbers) v = std::round(v);
    return std::fmin(std::fmax(v, min_), max_);
}

void Slider::Set(float v, bool notify) {
    if (std::isnan(v)) return;
    const float c = Clamp(v);
    if (c == value_) return;
    value_ = c;
    if (!notify) return;
    Ref<Slider> self(this);
    onValueChanged.Invoke();
    if (self) listeners_.Invoke(value_);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::SetRange(float min, float max) {
    if (!(min <= max)) {
        Log::Error("Slider \"{}\": min {} is above max {}", name(), min, max);
        return;
    }
    min_ = min;
    max_ = max;
    Set(value_, true);
}

void Slider::OnCreate() {
    // Values from a scene file: a reversed range is an error, a value
    // outside the range is brought inside.
    if (!(min_ <= max_)) {
        Log::Error("Slider \"{}\": min {} is above max {}; using max = min", name(), min_, max_);
        max_ = min_;
    }
    if (std::isnan(value_)) value_ = min_;
    value_ = Clamp(value_);
}

float Slider::normalizedValue() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0f; }

}  // namespace engine

SHAMBLE_REFLECT_COMPONENT_AS(engine::Slider, "Slider") {
    t.Field("interactable", &engine::Slider::interactable);
    t.Field("wholeNumbers", &engine::Slider::wholeNumbers);
    t.Field("minValue", &engine::Slider::min_);
    t.Field("maxValue", &engine::Slider::max_);
    t.Field("value", &engine::Slider::value_);
    t.Field("onValueChanged", &engine::Slider::onValueChanged);
    t.Method("SetValue", &engine::Slider::SetValue);
}
