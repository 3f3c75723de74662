#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/pool/PoolManager.h"
#include "framework/AutoDespawn.h"
#include "framework/TimedLife.h"
#include "engine/data/Registration.h"

void AutoDespawn::OnActivate() {
    timer = time;
    reported_ = false;
}

void AutoDespawn::Update() {
    // The test comes before the subtraction: the return happens in the first
    // frame that begins with no time left.
    if (timer > 0) {
        timer -= engine::Time::deltaTime();
        return;
    }
    if (useFastPoolManager) {
        gameObject().SetActive(false);
    } else if (poolName.empty()) {
        engine::Engine::Destroy(&gameObject());
    } else {
        engine::Pool* pool = engine::PoolManager::Pools().Find(poolName);
        if (pool && pool->IsSpawned(&gameObject())) {
            pool->Despawn(transform());
        } else if (!reported_) {
            // Said once per life; the object stays as it is.
            reported_ = true;
            if (!pool)
                engine::Log::Error("AutoDespawn on \"{}\": there is no pool named \"{}\"", gameObject().name(), poolName);
            else
                engine::Log::Error("AutoDespawn on \"{}\": the pool \"{}\" did not hand it out", gameObject().name(), poolName);
        }
    }
}

void TimedLife::OnCreate() { lifespanmax = lifespan; }

void TimedLife::OnActivate() { lifespan = lifespanmax + engine::Random::Range(-lifespanvariation, lifespanvariation); }

void TimedLife::OnSpawned(engine::Pool& pool) { sourcepool = &pool; }

void TimedLife::Update() {
    // Here the subtraction comes first: the object goes in the frame its time runs out.
    lifespan -= engine::Time::deltaTime();
    if (lifespan > 0) return;
    if (DeactivateNotKill) {
        gameObject().SetActive(false);
    } else if (engine::Pool* pool = sourcepool.Get(); pool && pool->IsSpawned(&gameObject())) {
        pool->Despawn(transform(), 0, &pool->transform());
    } else {
        engine::Engine::Destroy(&gameObject());
    }
}

SHAMBLE_COMPONENT(AutoDespawn) {
    SHAMBLE_FIELD(time);
    SHAMBLE_FIELD(poolName);
    SHAMBLE_FIELD(useFastPoolManager);
}
SHAMBLE_COMPONENT(TimedLife) {
    SHAMBLE_FIELD(DeactivateNotKill);
    SHAMBLE_FIELD(lifespanvariation);
    SHAMBLE_FIELD(lifespan);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterFrameworkTimedDespawnTypes(engine::TypeRegistry& types) {
    types.Register<AutoDespawn>();
    types.Register<TimedLife>();
}
// registered types (convert_registration.py): end
