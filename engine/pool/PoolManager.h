#pragma once
// The registry of named pools of the running engine: one pool per name.
//
//   auto& pools = engine::PoolManager::Pools();
//   if (!pools.Exists("Zombies")) pools.Create("Zombies");
//   GameObject* z = pools.Find("Zombies")->Spawn(tmpl, pos, rot);
//   pools.Despawn(z);
#include "engine/core/Engine.h"
#include "engine/pool/Pool.h"
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

class PoolRegistry : public EngineService {
public:
    explicit PoolRegistry(Engine& engine);

    bool Exists(std::string_view name) const { return Find(name) != nullptr; }
    Pool* Find(std::string_view name) const;
    // Makes a pool object named "[Pool] NAME" in the active scene. A name in
    // use gives a warning and the existing pool.
    Pool* Create(const std::string& name);
    // Destroys the pool with every instance it made, handed out or not. The
    // name is free again at once.
    bool Destroy(std::string_view name);

    // The pool that made an instance (whether or not it is handed out now).
    Pool* PoolOf(const GameObject* instance) const;
    bool IsSpawned(const GameObject* instance) const;
    // Takes an instance back into the pool that made it.
    bool Despawn(GameObject* instance, float delay = 0, Transform* parent = nullptr);

    void SetInstantiate(PoolInstantiateFn fn) { instantiate_ = std::move(fn); }
    const PoolInstantiateFn& instantiate() const { return instantiate_; }

    // Used by Pool.
    bool Add(Pool* pool);
    void Remove(Pool* pool);

private:
    std::unordered_map<std::string, Ref<Pool>, PoolNameHash, std::equal_to<>> pools_;
    PoolInstantiateFn instantiate_;
};

class PoolManager {
public:
    static PoolRegistry& Pools() { return Engine::Get().Service<PoolRegistry>(); }
};

}  // namespace engine
