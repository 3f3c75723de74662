#pragma once
// The older effect facade: spawns effect templates from the named pool "FX".
// Nothing in the game calls it any more; the impact service and the ring pool
// replaced it. Kept for level data that still holds it.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Types.h"
#include "engine/data/TemplateRef.h"

class BloodGibEngine;

namespace engine {
class SkinnedMeshRenderer;
}

// What a dissolve-smoke template carries for DissolveSmokeFx to size and
// start it; the smoke's own component implements it.
class IDissolveSmoke {
public:
    virtual ~IDissolveSmoke() = default;
    virtual void AttachParticleToMesh(const engine::SkinnedMeshRenderer* mesh, float scaleMultiplier) = 0;
    virtual void Activate() = 0;
};

// Spawns a template from the pool "FX"; null (after an error) when there is
// no such pool or template.
engine::GameObject* SpawnFromFxPool(const engine::TemplateRef& prefab, const engine::Vec3& position,
                                    const engine::Quat& rotation);

class EffectsManager : public engine::Component {
public:
    static constexpr const char* POOL = "FX";

    engine::TemplateRef explosionPrefab;
    engine::TemplateRef hitFloorPrefab;
    engine::TemplateRef hitWallPrefab;
    engine::TemplateRef hitMetalPrefab;
    engine::TemplateRef bulletHolePrefab;
    engine::TemplateRef dissolveSmokePrefab;
    engine::Ref<BloodGibEngine> bloodGibEngine;

    // The first EffectsManager of the loaded scenes, remembered; never made.
    static EffectsManager* Instance();

    void ExplosionFx(const engine::Vec3& position, const engine::Quat& rotation);
    void HitFloorFx(const engine::Vec3& position, const engine::Quat& rotation);
    void HitWallFx(const engine::Vec3& position, const engine::Quat& rotation);
    void HitMetalFx(const engine::Vec3& position, const engine::Quat& rotation);
    // Only when a bullet-hole template is set.
    void BulletHoleFX(const engine::Vec3& position, const engine::Quat& rotation);
    // Spawns the dissolve smoke, sizes it to the mesh and starts it; an
    // instance without a smoke component is only placed.
    void DissolveSmokeFx(const engine::Vec3& position, const engine::Quat& rotation,
                         const engine::SkinnedMeshRenderer* mesh, float scaleMultiplier);
    void HitZombieFx(const engine::Vec3& position, const engine::Quat& rotation);

private:
    static engine::Ref<EffectsManager> instance_;
};

// Two blood templates from the pool "FX", at most once per cooldown.
class BloodGibEngine : public engine::Component {
public:
    engine::TemplateRef fxOne;
    engine::TemplateRef fxTwo;
    float cooldownInterval = 0;
    float cooldownTimer = 0;

    void Splatter(const engine::Vec3& position, const engine::Quat& rotation);

protected:
    void Update() override;
};
