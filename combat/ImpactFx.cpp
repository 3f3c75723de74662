/*
 * Provides the burst helpers of the impact emitters and the two emitters that drive a single
 * particle system. OnCreate finds that system, records its burst size and warms it up away from
 * play; EmitParticles then reuses the registered parameters for each hit. Without a system both
 * emitters still register, but emit nothing.
 */
#include "combat/ImpactFx.h"

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/data/Registration.h"
#include <glm/trigonometric.hpp>

int FirstBurstCount(const engine::ParticleSystem& ps) {
    // GetBurst(0) needs a burst to exist, so a system without one counts as 0. A constant of 7.9
    // becomes 7.
    if (ps.emission.burstCount() < 1) return 0;
    return static_cast<int>(ps.emission.GetBurst(0).count.constant());
}

engine::Vec3 LocalOffset(const engine::GameObject& emitter, const engine::ParticleSystem& ps) {
    if (&ps.gameObject() == &emitter) return engine::Vec3(0);
    return ps.transform().localPosition();
}

engine::Vec3 ImpactEuler(const engine::Vec3& normal) { return engine::math::ToEuler(engine::math::LookRotation(normal)); }

void ImpactBloodGroundFx::OnCreate() {
    Register(this);
    engine::ParticleSystem* s = gameObject().GetComponentInChildren<engine::ParticleSystem>(false);
    ps = s;
    emitCount = s ? FirstBurstCount(*s) : 0;
    // Parked before the warm-up, so the burst of maxParticles below happens out of sight.
    transform().SetPosition(kImpactParking);
    if (s) s->Emit(s->main.maxParticles);
}

void ImpactBloodGroundFx::EmitParticles(const engine::Vec3& pos, const engine::Vec3&) {
    engine::ParticleSystem* s = ps.Get();
    if (!s) return;
    parameters.position = pos;
    s->Emit(parameters, emitCount);
}

void ImpactBulletHoleFx::OnCreate() {
    Register(this);
    engine::ParticleSystem* s = gameObject().GetComponentInChildren<engine::ParticleSystem>(false);
    ps = s;
    if (s) {
        emitCount = FirstBurstCount(*s);
        offset = LocalOffset(gameObject(), *s);
        offsetMag = glm::length(offset);
        main = &s->main;
    }
    transform().SetPosition(kImpactParking);
    if (s) s->Emit(s->main.maxParticles);
}

void ImpactBulletHoleFx::EmitParticles(const engine::Vec3& pos, const engine::Vec3& normal) {
    engine::ParticleSystem* s = ps.Get();
    if (!s) return;
    // ImpactEuler gives degrees and the start rotations are set in radians: 90 becomes about
    // 1.571. They belong to the system, not to the emit parameters, so they must be set before
    // Emit.
    const engine::Vec3 euler = glm::radians(ImpactEuler(normal));
    main->startRotationX.SetConstant(euler.x);
    main->startRotationY.SetConstant(euler.y);
    main->startRotationZ.SetConstant(euler.z);
    // Only the length of the offset counts: (0, 0.03, 0.04) puts the hole 0.05 out along a unit
    // normal.
    parameters.position = pos + normal * offsetMag;
    s->Emit(parameters, emitCount);
}

SHAMBLE_COMPONENT(ImpactConcreteFx) {}
SHAMBLE_COMPONENT(ImpactMetalFx) {}
SHAMBLE_COMPONENT(ImpactWoodFx) {}
SHAMBLE_COMPONENT(ImpactBloodShotFx) {}
SHAMBLE_COMPONENT(ImpactBloodGroundFx) {}
SHAMBLE_COMPONENT(ImpactBulletHoleFx) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatImpactFxTypes(engine::TypeRegistry& types) {
    types.Register<ImpactConcreteFx>();
    types.Register<ImpactMetalFx>();
    types.Register<ImpactWoodFx>();
    types.Register<ImpactBloodShotFx>();
    types.Register<ImpactBloodGroundFx>();
    types.Register<ImpactBulletHoleFx>();
}
// registered types (convert_registration.py): end
