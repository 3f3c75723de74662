#pragma once
// Opt-in callbacks for components of pooled objects. A pool calls them on
// every component of the instance and its children (inactive ones included):
// OnSpawned right after the instance has been placed and activated,
// OnDespawned just before it is deactivated and taken back.
namespace engine {

class Pool;

class IPoolable {
public:
    virtual ~IPoolable() = default;
    virtual void OnSpawned(Pool& pool) { (void)pool; }
    virtual void OnDespawned(Pool& pool) { (void)pool; }
};

}  // namespace engine
