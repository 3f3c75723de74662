#include "framework/Health.h"

#include "engine/data/Registration.h"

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

SHAMBLE_COMPONENT(Health) {
    SHAMBLE_FIELD_AS("value", value_);
    SHAMBLE_FIELD(max);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterFrameworkHealthTypes(engine::TypeRegistry& types) {
    types.Register<Health>();
}
// registered types (convert_registration.py): end
