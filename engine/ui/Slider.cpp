#include "engine/ui/Slider.h"

#include "engine/core/Log.h"
#include "engine/data/Registration.h"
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

SHAMBLE_COMPONENT_AS(engine::Slider, "Slider") {
    SHAMBLE_FIELD(interactable);
    SHAMBLE_FIELD(wholeNumbers);
    SHAMBLE_FIELD_AS("minValue", min_);
    SHAMBLE_FIELD_AS("maxValue", max_);
    SHAMBLE_FIELD_AS("value", value_);
    SHAMBLE_FIELD(onValueChanged);
    SHAMBLE_METHOD(SetValue);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineUiSliderTypes(engine::TypeRegistry& types) {
    types.Register<engine::Slider>();
}
// registered types (convert_registration.py): end
