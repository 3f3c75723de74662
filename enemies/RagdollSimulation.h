#pragma once
// Steps the physics world by hand while automatic stepping is off: one
// fixed step per physics step while any ragdoll is on, nothing otherwise,
// so that the world stands still while no zombie is falling.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/physics/Rigidbody.h"

class RagdollSimulation : public engine::Component {
public:
    static constexpr const char* kObjectName = "[RagdollPhysicsSimulation]";

    // Start-up: makes the stepper in the active scene when the engine does
    // not step physics by itself. Returns the stepper, or null when none is needed.
    static RagdollSimulation* Init();

protected:
    void FixedUpdate() override;
};

// Keeps one body asleep and out of every contact and query.
class SleepRigidbody : public engine::Component {
public:
    engine::Rigidbody* rb() const { return rb_.Get(); }

protected:
    void OnCreate() override;
    void Update() override;

private:
    engine::Ref<engine::Rigidbody> rb_;
};
