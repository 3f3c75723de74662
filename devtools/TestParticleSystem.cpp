/*
 * Triggers the blood effects by hand. Particle systems in the list get one burst on creation,
 * while Update answers the pointer and the F key. Both the click and the timed loop end in Bleed,
 * which passes one point and one normal to the ground and shot effects.
 */
#include "devtools/TestParticleSystem.h"

#include "combat/ImpactFx.h"
#include "engine/data/Registration.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/Physics.h"
#include "engine/xr/Input.h"

namespace {
// Each effect is looked up on every call and skipped when absent, so a scene may have just one of
// them.
void Bleed(const engine::Vec3& point, const engine::Vec3& normal) {
    if (auto* ground = ImpactBloodGroundFx::Get()) ground->EmitParticles(point, normal);
    if (auto* shot = ImpactBloodShotFx::Get()) shot->EmitParticles(point, normal);
}
}  // namespace

void TestParticleSystem::OnCreate() {
    for (auto& ref : pss)
        if (engine::ParticleSystem* ps = ref.Get()) ps->Emit(kWakeBurst);
}

void TestParticleSystem::Update() {
    if (engine::Input::GetKeyDown(engine::KeyCode::F)) engine::StartRoutine(this, RunSimulation());
    if (engine::Input::GetButtonDown("Fire1")) {
        engine::Ray ray;
        engine::RaycastHit hit;
        // The hit is read only after both the pointer ray and the cast have succeeded.
        if (engine::Input::MouseRay(ray) && engine::Physics::Raycast(ray, hit)) Bleed(hit.point, hit.normal);
    }
}

// Each press of F adds one more of these loops.
engine::Routine TestParticleSystem::RunSimulation() {
    // The check comes before the wait, so a component disabled during the wait still bleeds once
    // more before its loop ends.
    while (enabled()) {
        co_await engine::WaitForSeconds(kLoopPeriod);
        for (auto& ref : cubes)
            if (engine::Transform* t = ref.Get()) Bleed(t->position(), t->up());
    }
}

SHAMBLE_COMPONENT(TestParticleSystem) {
    SHAMBLE_FIELD(pss);
    SHAMBLE_FIELD(emitCount);
    SHAMBLE_FIELD(cubes);
    SHAMBLE_FIELD(cube);
    SHAMBLE_FIELD(ps_trans);
    SHAMBLE_FIELD(doEmitParticle);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterDevtoolsTestParticleSystemTypes(engine::TypeRegistry& types) {
    types.Register<TestParticleSystem>();
}
// registered types (convert_registration.py): end
