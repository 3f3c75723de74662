#pragma once
#include "engine/core/Component.h"

// Removes its object the moment it is created, before any other component
// of it reaches its first frame.
class DestroyOnWake : public engine::Component {
protected:
    void OnCreate() override;
};
