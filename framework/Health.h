#pragma once
// Integer health. Changes made between two of its updates are published
// together as one count, readable for exactly one frame; a steady Health
// sleeps (disabled) and costs nothing per frame. Each publication, and the
// starting value before the first frame, is also sent on the bus as
// HealthChangedData for observers such as the run's tally.
#include "engine/core/Component.h"

class Health : public engine::Component {
public:
    int value() const { return value_; }
    void SetValue(int v);
    int OnValueChangedEventCounter() const { return onValueChangedEventCounter_; }

    int value_ = 0;  // starting value set per object in the level
    int max = 100;

protected:
    void Start() override;
    void Update() override;

private:
    bool needSync_ = false;
    int onValueChangedEventBuffer_ = 0;
    int onValueChangedEventCounter_ = 0;

    void Announce(int changes);
};
