/*
 * Turns effect requests, such as explosions, surface hits and blood, into spawns from the pool
 * "FX". The manager's methods pass their own template to SpawnFromFxPool, but zombie hits go to
 * the linked BloodGibEngine, which spawns two templates and then refuses more until its cooldown
 * has run down in Update. An empty template or an absent pool is logged and yields null, and the
 * request ends there.
 */
#include "combat/EffectsManager.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/data/Registration.h"
#include "engine/pool/PoolManager.h"

engine::Ref<EffectsManager> EffectsManager::instance_;

engine::GameObject* SpawnFromFxPool(const engine::TemplateRef& prefab, const engine::Vec3& position,
                                    const engine::Quat& rotation) {
    if (prefab.empty()) {
        engine::Log::Error("EffectsManager: an effect without a template was asked for");
        return nullptr;
    }
    engine::Pool* pool = engine::PoolManager::Pools().Find(EffectsManager::POOL);
    if (!pool) {
        engine::Log::Error("EffectsManager: there is no pool \"{}\" for \"{}\"", EffectsManager::POOL, prefab.path);
        return nullptr;
    }
    return pool->Spawn(prefab, position, rotation);
}

EffectsManager* EffectsManager::Instance() {
    // The search repeats on each call until a manager is found; after that the reference answers
    // alone. With none in the scenes the result is null, so callers must check it.
    if (!instance_)
        if (EffectsManager* found = engine::Engine::Get().FindFirst<EffectsManager>()) instance_ = found;
    return instance_.Get();
}

void EffectsManager::ExplosionFx(const engine::Vec3& p, const engine::Quat& r) { SpawnFromFxPool(explosionPrefab, p, r); }
void EffectsManager::HitFloorFx(const engine::Vec3& p, const engine::Quat& r) { SpawnFromFxPool(hitFloorPrefab, p, r); }
void EffectsManager::HitWallFx(const engine::Vec3& p, const engine::Quat& r) { SpawnFromFxPool(hitWallPrefab, p, r); }
void EffectsManager::HitMetalFx(const engine::Vec3& p, const engine::Quat& r) { SpawnFromFxPool(hitMetalPrefab, p, r); }

void EffectsManager::BulletHoleFX(const engine::Vec3& p, const engine::Quat& r) {
    // Tested here because SpawnFromFxPool logs an error for an empty template, while an unset
    // bullet hole is allowed and stays silent.
    if (!bulletHolePrefab.empty()) SpawnFromFxPool(bulletHolePrefab, p, r);
}

void EffectsManager::DissolveSmokeFx(const engine::Vec3& p, const engine::Quat& r, const engine::SkinnedMeshRenderer* mesh,
                                     float scaleMultiplier) {
    engine::GameObject* go = SpawnFromFxPool(dissolveSmokePrefab, p, r);
    if (!go) return;
    if (IDissolveSmoke* smoke = go->GetComponentInChildren<IDissolveSmoke>(true)) {
        // The mesh goes in before Activate, so that the smoke starts already sized to it.
        smoke->AttachParticleToMesh(mesh, scaleMultiplier);
        smoke->Activate();
    }
}

void EffectsManager::HitZombieFx(const engine::Vec3& p, const engine::Quat& r) {
    if (BloodGibEngine* gib = bloodGibEngine.Get()) gib->Splatter(p, r);
}

void BloodGibEngine::Splatter(const engine::Vec3& p, const engine::Quat& r) {
    if (cooldownTimer > 0) return;
    SpawnFromFxPool(fxOne, p, r);
    SpawnFromFxPool(fxTwo, p, r);
    // With an interval of 0.5, a hit 0.3 seconds later finds 0.2 left and is dropped. An interval
    // of 0 lets every hit through.
    cooldownTimer = cooldownInterval;
}

void BloodGibEngine::Update() {
    // The last step may end slightly below 0, which Splatter also takes as ready.
    if (cooldownTimer > 0) cooldownTimer -= engine::Time::deltaTime();
}

SHAMBLE_COMPONENT(EffectsManager) {
    SHAMBLE_FIELD(explosionPrefab);
    SHAMBLE_FIELD(hitFloorPrefab);
    SHAMBLE_FIELD(hitWallPrefab);
    SHAMBLE_FIELD(hitMetalPrefab);
    SHAMBLE_FIELD(bulletHolePrefab);
    SHAMBLE_FIELD(dissolveSmokePrefab);
    SHAMBLE_FIELD(bloodGibEngine);
}
SHAMBLE_COMPONENT(BloodGibEngine) {
    SHAMBLE_FIELD(fxOne);
    SHAMBLE_FIELD(fxTwo);
    SHAMBLE_FIELD(cooldownInterval);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatEffectsManagerTypes(engine::TypeRegistry& types) {
    types.Register<EffectsManager>();
    types.Register<BloodGibEngine>();
}
// registered types (convert_registration.py): end
