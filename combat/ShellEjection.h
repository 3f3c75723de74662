#pragma once
// A spent-shell body ejected by a weapon: spins once it is live, drags a
// smoothed visual twin after it, clicks once on the first contact with a
// sounding layer and goes back to the ring pool, twin included, a few seconds
// after its ejection.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Types.h"
#include "engine/physics/Collision.h"
#include <string>
#include <vector>

namespace engine {
class GameObject;
class Rigidbody;
class Transform;
}  // namespace engine

class WeaponBehavior;

// Only the shell ejection reads it; nothing in the game sets it.
struct WeaponZoomSystem {
    inline static bool zooming = false;
};

class ShellEjection : public engine::Component, public engine::ICollisionEnterHandler {
public:
    engine::Ref<engine::Rigidbody> RigidbodyComponent;  // set by the ejecting weapon
    engine::Ref<engine::GameObject> gunObj;             // set by the ejecting weapon
    engine::Ref<engine::Transform> lerpShell;           // the visual twin, set by the weapon
    engine::Vec3 tempPos{0};
    engine::Ref<engine::Transform> myTransform;
    std::vector<std::string> shellSounds;  // sound-group names
    bool parentState = true;
    bool soundState = true;
    float rotateAmt = 0;
    float shellRotateUp = 0;
    float shellRotateSide = 0;
    float shellRemovalTime = 0;
    int shellDuration = 0;
    float startTime = 0;
    bool firstRun = false;
    engine::LayerMask collisionPlaySoundLayer = 0;
    engine::Ref<engine::Rigidbody> rb;

    // Plays a random entry of `shellSounds` once: only while `soundState` is
    // set and `layerMask` holds `layer`; clears `soundState` when it plays.
    static void PlayShellCollisionSound(bool& soundState, const std::vector<std::string>& shellSounds,
                                        engine::LayerMask layerMask, int layer);

    void InitReference(WeaponBehavior* wb);
    WeaponBehavior* weapon() const { return wb_.Get(); }

    void OnCollisionEnter(const engine::Collision& collision) override;

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void Update() override;

private:
    friend struct ShellRemoval;
    engine::Ref<WeaponBehavior> wb_;

    void Initialise();
    engine::Rigidbody* body() const;
};
