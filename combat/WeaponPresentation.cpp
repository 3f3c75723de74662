#include "combat/WeaponPresentation.h"

#include "combat/TargetController.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "engine/fx/ParticleSystem.h"

namespace {
// Brings `t` to `here`, as a child at its position with no turn of its own.
void MoveTo(engine::Transform* t, engine::Transform& here) {
    if (!t) return;
    t->SetPosition(here.position());
    t->SetParent(&here, true);
    t->SetLocalRotation(engine::kIdentity);
}
}  // namespace

void ParticleSystemPlayer::Play() {
    if (engine::ParticleSystem* p = ps.Get()) p->Play(true);
}

void BulletTracer::OnCreate() { instance_ = this; }

void MapBulletTracePt::OnCreate() {
    if (controllerFiringPt) return;
    if (BulletTracer* tracer = engine::Engine::Get().FindFirst<BulletTracer>()) controllerFiringPt = &tracer->transform();
}

void MapBulletTracePt::OnActivate() { MoveTo(controllerFiringPt.Get(), transform()); }

void MapFiringPt::OnCreate() {
    if (controllerFiringPt) return;
    if (FiringPtTag* pt = engine::Engine::Get().FindFirst<FiringPtTag>()) controllerFiringPt = &pt->transform();
}

void MapFiringPt::OnActivate() { MoveTo(controllerFiringPt.Get(), transform()); }

SHAMBLE_COMPONENT(ParticleSystemPlayer) { SHAMBLE_FIELD(ps); }
SHAMBLE_COMPONENT(BulletTracer) {}
SHAMBLE_COMPONENT(MapBulletTracePt) {}
SHAMBLE_COMPONENT(MapFiringPt) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatWeaponPresentationTypes(engine::TypeRegistry& types) {
    types.Register<ParticleSystemPlayer>();
    types.Register<BulletTracer>();
    types.Register<MapBulletTracePt>();
    types.Register<MapFiringPt>();
}
// registered types (convert_registration.py): end
