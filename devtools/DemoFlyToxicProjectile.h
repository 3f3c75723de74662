#pragma once
// Test-scene shot by mouse: a click on a shootable object hands it a
// projectile hit directly and shows the toxic impact effect there.
#include "engine/core/Component.h"
#include "engine/core/Types.h"

class DemoFlyToxicProjectile : public engine::Component {
public:
    static constexpr float kImpactForce = 5000.0f;

    engine::LayerMask shootableLayer = 0;

protected:
    void Update() override;
};
