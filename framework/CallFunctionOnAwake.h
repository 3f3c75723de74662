#pragma once
#include "engine/core/Component.h"
#include "engine/data/EventList.h"

// Runs a list of calls wired in the scene file when its object is created.
class CallFunctionOnAwake : public engine::Component {
public:
    engine::EventList func;

protected:
    void OnCreate() override;
};
