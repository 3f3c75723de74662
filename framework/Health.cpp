#include "framework/Health.h"

#include "engine/data/Reflection.h"

void Health::SetValue(int v) {
    if (v == value_) return;
    value_ = v;
    needSync_ = true;
    ++onValueChangedEventBuffer_;
    SetEnabled(true);
}

void Health::Update() {
    if (needSync_) {
        onValueChangedEventCounter_ = onValueChangedEventBuffer_;
        onValueChangedEventBuffer_ = 0;
        needSync_ = false;
        return;
    }
    onValueChangedEventCounter_ = 0;
    SetEnabled(false);
}

SHAMBLE_REFLECT_COMPONENT(Health) {
    t.Field("value", &Health::value_);
    t.Field("max", &Health::max);
}
