#include "framework/Health.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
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
    ++onValueChangedEventBuffer_;
    SetEnabled(true);
}

void Health::Update() {
    if (needSync_) {
        onValueChangedEventCounter_ = onValueChangedEventBuffer_;
        onValueChangedEventBuffer_ = 0;
        needSync_ = false;
        Announce(onValueChangedEventCounter_);
        return;
    }
    onValueChangedEventCounter_ = 0;
    SetEnabled(false);
}

SHAMBLE_REFLECT_COMPONENT(Health) {
    t.Field("value", &Health::value_);
    t.Field("max", &Health::max);
}
