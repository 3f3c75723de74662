/*
 * SetValue stores a new value at once and wakes the component; the next Update announces it with
 * the number of changes. A further Update without changes zeroes that number and disables the
 * component.
 */
#include "framework/Health.h"

#include "engine/core/GameObject.h"
#include "engine/data/Registration.h"
#include "framework/MessageSystem.h"
#include "framework/messages/CombatMessages.h"

namespace {
HealthChangedData healthChangedData_;  // filled in place: sends allocate nothing
}

void Health::Announce(int changes) {
    healthChangedData_.source = &gameObject();
    healthChangedData_.value = value_;
    healthChangedData_.max = max;
    healthChangedData_.changes = changes;
    Quorvel::MessageSystem<HealthChangedData>::SendMessage(healthChangedData_);
}

void Health::Start() { Announce(0); }

void Health::SetValue(int v) {
    if (v == value_) return;
    value_ = v;
    needSync_ = true;
    // Setting 100 to 80 and then 60 before an Update gives one announcement: value 60, changes 2.
    ++onValueChangedEventBuffer_;
    SetEnabled(true);
}

void Health::Update() {
    if (needSync_) {
        onValueChangedEventCounter_ = onValueChangedEventBuffer_;
        // Cleared before Announce, so a SetValue made by a handler during the send waits for the
        // next Update.
        onValueChangedEventBuffer_ = 0;
        needSync_ = false;
        Announce(onValueChangedEventCounter_);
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
