#pragma once
#include "engine/core/Component.h"
#include "engine/data/EventList.h"

// Runs a list of calls wired in the scene file in its first LateUpdate, then
// switches itself off; switching it on again runs the list once more.
class CallFunctionsOnLateUpdateOnce : public engine::Component {
public:
    engine::EventList func;

protected:
    void LateUpdate() override;
};
