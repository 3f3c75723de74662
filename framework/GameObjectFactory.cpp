/*
 * Both factories turn a template and a placement into a scene object and later take it back. One
 * instantiates and destroys; the other borrows from a pool that it finds by name. An object should
 * go back to the kind of factory that made it, because the pooled Free never destroys anything.
 */
#include "framework/GameObjectFactory.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/Registration.h"
#include "engine/data/SceneFile.h"
#include "engine/pool/PoolManager.h"

engine::GameObject* DefaultFactory::Make(const engine::TemplateRef& prefab, const engine::Vec3& position,
                                         const engine::Quat& rotation) {
    return engine::Instantiate(prefab, position, rotation);
}

void DefaultFactory::Free(engine::GameObject* instance) { engine::Engine::Destroy(instance); }

engine::GameObject* GamePoolFactory::Make(const engine::TemplateRef& prefab, const engine::Vec3& position,
                                          const engine::Quat& rotation) {
    // No pool pointer is kept between calls, so a changed poolName takes effect on the next Make
    // or Free.
    engine::Pool* pool = engine::PoolManager::Pools().Find(poolName);
    if (!pool) {
        engine::Log::Error("GamePoolFactory on \"{}\": there is no pool named \"{}\"", gameObject().name(), poolName);
        return nullptr;
    }
    return pool->Spawn(prefab, position, rotation);
}

void GamePoolFactory::Free(engine::GameObject* instance) {
    engine::Pool* pool = engine::PoolManager::Pools().Find(poolName);
    // A missing pool is passed over without the error that Make logs. IsSpawned guards Despawn
    // against instances this pool does not count as handed out.
    if (pool && pool->IsSpawned(instance)) pool->Despawn(instance);
}

SHAMBLE_COMPONENT(GameObjectFactory) {}
SHAMBLE_COMPONENT(DefaultFactory) { t.Base<GameObjectFactory>(); }
SHAMBLE_COMPONENT(GamePoolFactory) {
    t.Base<GameObjectFactory>();
    SHAMBLE_FIELD(poolName);
}
SHAMBLE_COMPONENT(FactoryReference) { SHAMBLE_FIELD(factory); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterFrameworkGameObjectFactoryTypes(engine::TypeRegistry& types) {
    types.Register<GameObjectFactory>();
    types.Register<DefaultFactory>();
    types.Register<GamePoolFactory>();
    types.Register<FactoryReference>();
}
// registered types (convert_registration.py): end
