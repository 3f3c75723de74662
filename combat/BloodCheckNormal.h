#pragma once
// On a blood particle system whose particles report collisions: blood that
// hits a wall (a nearly horizontal normal) hides `root`; blood on a floor
// leaves it alone.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/fx/ParticleSystem.h"

class BloodCheckNormal : public engine::Component, public engine::IParticleCollisionHandler {
public:
    engine::Ref<engine::GameObject> root;

    void OnParticleCollision(engine::ParticleSystem& system, engine::GameObject& other) override;

protected:
    void OnCreate() override;

private:
    engine::Ref<engine::ParticleSystem> ps_;
};
