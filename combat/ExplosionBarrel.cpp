#include "combat/ExplosionBarrel.h"

#include "combat/ExplosionSystem.h"
#include "combat/Explosive.h"
#include "engine/core/Time.h"
#include "engine/data/Registration.h"
#include "engine/physics/SphereCollider.h"

void ExplosionBarrel::OnCreate() { sphere = GetComponent<engine::SphereCollider>(); }

void ExplosionBarrel::OnActivate() { health = initialHealth; }

void ExplosionBarrel::Boom() {
    if (isBlown) return;
    isBlown = true;
    delayTimer = delay;
    fuseBurning_ = true;
}

void ExplosionBarrel::TakeDamage(float amount) {
    health -= amount;
    if (health <= 0) Boom();
}

void ExplosionBarrel::Update() {
    if (!fuseBurning_) return;
    delayTimer -= engine::Time::deltaTime();
    if (delayTimer > 0) return;
    delayTimer = 0;
    fuseBurning_ = false;
    // Its own colliders under root are gone before the blast is delivered,
    // so a barrel never hits itself.
    if (root) root->SetActive(false);
    NotifyExplosion();
}

void ExplosionBarrel::NotifyExplosion() {
    ExplosionData data;
    if (MakeBlast("ExplosionBarrel", *this, sphere.Get(), force, damage, data)) ExplosionSystem::Instance()->Handle(data);
}

SHAMBLE_COMPONENT(ExplosionBarrel) {
    SHAMBLE_FIELD(delay);
    SHAMBLE_FIELD(damage);
    SHAMBLE_FIELD(force);
    SHAMBLE_FIELD(root);
    SHAMBLE_FIELD(isBlown);
    SHAMBLE_FIELD(isActivate);
    SHAMBLE_FIELD(initialHealth);
    SHAMBLE_METHOD(Boom);
    SHAMBLE_METHOD(NotifyExplosion);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatExplosionBarrelTypes(engine::TypeRegistry& types) {
    types.Register<ExplosionBarrel>();
}
// registered types (convert_registration.py): end
