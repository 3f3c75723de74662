/*
 * Builds blast records from a sphere collider and queues them with the explosion service.
 * MakeBlast is shared with the barrel; NotifyExplosion uses it for a charge and queues only a
 * filled record, so the blast is delivered by an update of the service and not inside the call.
 */
#include "combat/Explosive.h"

#include "combat/ExplosionSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "engine/physics/SphereCollider.h"

bool MakeBlast(const char* kind, const engine::Component& source, const engine::SphereCollider* sphere, float force,
               float damage, ExplosionData& out) {
    if (!sphere) {
        engine::Log::Error("{} on \"{}\" has no sphere collider; its blast is left out", kind, source.gameObject().name());
        return false;
    }
    // An object at (10, 0, 5) with a centre of (1, 0, 0) blasts from (11, 0, 5), whichever way it
    // faces.
    out.sourcePosition = source.transform().position() + sphere->center();
    out.radius = sphere->radius();
    out.force = force;
    out.damage = damage;
    return true;
}

void Explosive::NotifyExplosion() {
    ExplosionData data;
    if (MakeBlast("Explosive", *this, sphere.Get(), force, damage, data)) ExplosionSystem::Instance()->Handle(data);
}

SHAMBLE_COMPONENT(Explosive) {
    SHAMBLE_FIELD(sphere);
    SHAMBLE_FIELD(damage);
    SHAMBLE_FIELD(force);
    SHAMBLE_METHOD(NotifyExplosion);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatExplosiveTypes(engine::TypeRegistry& types) {
    types.Register<Explosive>();
}
// registered types (convert_registration.py): end
