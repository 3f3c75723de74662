#pragma once
#include "engine/core/Component.h"

// Keeps its object (with its whole hierarchy root) across scene loads.
class DontDestroy : public engine::Component {
protected:
    void OnCreate() override;
};
