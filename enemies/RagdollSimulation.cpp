/*
 * Advances physics by hand from FixedUpdate while RagdollController::activeCounter is above zero.
 * A start-up hook calls Init after the scene loads, and Init creates the stepping object only if
 * the engine is not simulating by itself. SleepRigidbody works apart from this: it finds its body
 * once in OnCreate and puts it back to sleep on every Update.
 */
#include "enemies/RagdollSimulation.h"

#include "enemies/RagdollController.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/StartupHooks.h"
#include "engine/core/Time.h"
#include "engine/data/Registration.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

using namespace engine;

RagdollSimulation* RagdollSimulation::Init() {
    // With automatic simulation on, a stepper would advance the world a second time.
    if (Physics::autoSimulation()) return nullptr;
    // Belongs to the active scene and goes with it.
    GameObject* go = GameObject::Create(kObjectName);
    return go->AddComponent<RagdollSimulation>();
}

void RagdollSimulation::FixedUpdate() {
    if (RagdollController::activeCounter > 0) Physics::Simulate(Time::fixedDeltaTime());
}

// Constructing this static object registers the hook; the lambda itself runs later, at the
// AfterSceneLoad stage.
static StartupHook ragdollSimulationInit(StartupGroup::AfterSceneLoad, "RagdollSimulation.Init",
                                         [] { RagdollSimulation::Init(); });

SHAMBLE_COMPONENT(RagdollSimulation) {}

void SleepRigidbody::OnCreate() {
    rb_ = gameObject().GetComponent<Rigidbody>();
    if (!rb_) {
        Log::Error("SleepRigidbody on \"{}\": the object has no Rigidbody; the component is switched off", name());
        SetEnabled(false);
    }
}

void SleepRigidbody::Update() {
    Rigidbody* rb = rb_.Get();
    // Covers a body that is gone although OnCreate found it.
    if (!rb) return;
    // Repeated because sleep is not lasting: a contact or a force can wake a body again.
    rb->Sleep();
    rb->SetDetectCollisions(false);
}

SHAMBLE_COMPONENT(SleepRigidbody) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesRagdollSimulationTypes(engine::TypeRegistry& types) {
    types.Register<RagdollSimulation>();
    types.Register<SleepRigidbody>();
}
// registered types (convert_registration.py): end
