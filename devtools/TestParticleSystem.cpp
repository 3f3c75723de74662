#include "devtools/TestParticleSystem.h"

#include "combat/ImpactFx.h"
#include "engine/data/Reflection.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/Physics.h"
#include "engine/xr/Input.h"

namespace {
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
        if (engine::Input::MouseRay(ray) && engine::Physics::Raycast(ray, hit)) Bleed(hit.point, hit.normal);
    }
}

// Each press of F adds one more of these loops.
engine::Routine TestParticleSystem::RunSimulation() {
    while (enabled()) {
        co_await engine::WaitForSeconds(kLoopPeriod);
        for (auto& ref : cubes)
            if (engine::Transform* t = ref.Get()) Bleed(t->position(), t->up());
    }
}

SHAMBLE_REFLECT_COMPONENT(TestParticleSystem) {
    t.Field("pss", &TestParticleSystem::pss);
    t.Field("emitCount", &TestParticleSystem::emitCount);
    t.Field("cubes", &TestParticleSystem::cubes);
    t.Field("cube", &TestParticleSystem::cube);
    t.Field("ps_trans", &TestParticleSystem::ps_trans);
    t.Field("doEmitParticle", &TestParticleSystem::doEmitParticle);
}
