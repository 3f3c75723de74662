#pragma once
// Small tools of the weapon and explosion test scenes: a read-out with nudge
// functions for placing the gun in the hand, a key that toggles continuous
// fire, a click that shows a concrete impact, and two clicks that set off
// explosive barrels.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"
#include "engine/data/Reflectable.h"

namespace engine {
class Text;
}

// The nudges are for buttons wired in the level editor.
class DebugGunPositioning : public engine::Component {
public:
    engine::Ref<engine::Transform> elbow;
    engine::Ref<engine::Transform> target;
    engine::Ref<engine::Text> text;

    void AdjustX(float amt);
    void AdjustY(float amt);
    void AdjustZ(float amt);
    void AdjustElbowZ(float amt);

protected:
    void Update() override;
};

// Key F flips the trigger state, so the active weapon fires until F again.
// A scene's Player rewrites the trigger every frame, which cuts it short.
class TestFiring : public engine::Component {
protected:
    void Update() override;
};

// A click anywhere shows the concrete impact there, whatever the surface.
class PointToShoot : public engine::Component {
    SHAMBLE_REFLECTABLE(PointToShoot);

protected:
    void Update() override;

private:
    engine::Ref<engine::GameObject> fx;            // editor only
    engine::Ref<engine::GameObject> bulletHoleFx;  // editor only
};

// "Fire1" arms the barrel under the pointer. Only `layerMask` can stop the
// ray, and trigger colliders never do.
class DemoExplosive : public engine::Component {
public:
    static constexpr float kRayLength = 3.4028235e38f;
    engine::LayerMask layerMask = 0;

protected:
    void Update() override;
};

// The same with the default layers and trigger treatment.
class DemExplosive : public engine::Component {
protected:
    void Update() override;
};
