#pragma once
// A barrel that blows when blasts (or developer tools) bring its health to 0:
// armed once in its life, it hides `root` after `delay` seconds and queues its
// own blast, which can arm the barrels around it.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/CombatMessages.h"

namespace engine {
class SphereCollider;
}

class ExplosionBarrel : public engine::Component,
                        public Quorvel::IMessageSystemHandler<ExplosionData>,
                        public Quorvel::IMessageSystemHandler<ProjectileShotData> {
public:
    engine::Ref<engine::SphereCollider> sphere;  // taken from the barrel's own object
    float delay = 0;
    float delayTimer = 0;
    float damage = 0;
    float force = 0;
    engine::Ref<engine::GameObject> root;
    bool isBlown = false;
    bool isActivate = false;
    float health = 0;
    float initialHealth = 0;

    // Arms the barrel unless it has been armed before.
    void Boom();
    void NotifyExplosion();

    void Handle(ExplosionData data) override { TakeDamage(data.damage); }
    void Handle(ProjectileShotData data) override { TakeDamage(data.damage); }
    engine::GameObject* GetGameObject() override { return &gameObject(); }

    bool fuseBurning() const { return fuseBurning_; }

protected:
    void OnCreate() override;
    void OnActivate() override;
    void Update() override;

private:
    void TakeDamage(float amount);
    // Set while the countdown runs, so that a delay of 0 or less still blows
    // at the next update instead of leaving a barrel marked blown forever.
    bool fuseBurning_ = false;
};
