#include "combat/ExplosionBarrel.h"

#include "combat/ExplosionSystem.h"
#include "combat/Explosive.h"
#include "engine/core/Time.h"
#include "engine/data/Reflection.h"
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

SHAMBLE_REFLECT_COMPONENT(ExplosionBarrel) {
    t.Field("delay", &ExplosionBarrel::delay);
    t.Field("damage", &ExplosionBarrel::damage);
    t.Field("force", &ExplosionBarrel::force);
    t.Field("root", &ExplosionBarrel::root);
    t.Field("isBlown", &ExplosionBarrel::isBlown);
    t.Field("isActivate", &ExplosionBarrel::isActivate);
    t.Field("initialHealth", &ExplosionBarrel::initialHealth);
    t.Method("Boom", &ExplosionBarrel::Boom);
    t.Method("NotifyExplosion", &ExplosionBarrel::NotifyExplosion);
}
