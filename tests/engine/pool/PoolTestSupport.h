/*
 * Swaps the pool registry's way of making instances for a table of builder functions, so pool
 * tests run without template files. A hand-out that needs a new instance looks up its path in that
 * table, counts the build and places the result. Probes on the instance then write their callbacks
 * to the fixture's trace, which Take() hands to the test and empties. The trace must outlive the
 * probes, so the engine is shut down before the fixture's members go.
 */
#pragma once
// A pool fixture: templates are built in code by name, and a probe component
// records the lifecycle and pool callbacks of every instance.
#include "EngineFixture.h"
#include "engine/pool/PoolManager.h"
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pool_test {

struct Trace {
    std::vector<std::string> events;
};

// Stands in for a game component that wants to hear from its pool. It does not own the trace it
// writes to.
class Probe : public engine::Component, public engine::IPoolable {
public:
    explicit Probe(Trace* t, std::string tag = "") : trace(t), tag_(std::move(tag)) {}
    Trace* trace;
    std::string lastPool;
    void OnSpawned(engine::Pool& p) override {
        lastPool = p.name();
        Add("spawned");
    }
    void OnDespawned(engine::Pool&) override { Add("despawned"); }

protected:
    void OnCreate() override { Add("create"); }
    void OnActivate() override { Add("activate"); }
    void OnDeactivate() override { Add("deactivate"); }

private:
    // Without a tag the entry is just "spawned". With the tag "b" it is "b:spawned", which tells
    // several probes on one instance apart.
    void Add(const char* what) { trace->events.push_back(tag_.empty() ? what : tag_ + ":" + what); }
    std::string tag_;
};

class PoolTest : public shamble_test::EngineTest {
protected:
    PoolTest() {
        // The function holds a pointer to this fixture, so it may be called only while the fixture
        // exists.
        engine::PoolManager::Pools().SetInstantiate([this](const engine::TemplateRef& t, const engine::Vec3& pos, const engine::Quat& rot,
                                                         engine::Transform* parent) -> engine::GameObject* {
            auto it = builders.find(t.path);
            // An unknown path gives null and is not counted, which is how a missing template is
            // played through.
            if (it == builders.end()) return nullptr;
            ++made[t.path];
            engine::GameObject* g = it->second();
            // The parent is set first, because the placement that follows is in world space and
            // would shift if the parent changed afterwards.
            if (parent) g->transform().SetParent(parent, false);
            g->transform().SetPositionAndRotation(pos, rot);
            return g;
        });
        builders["templates/Zombie.json"] = [this] {
            auto* g = engine::GameObject::Create("Zombie");
            g->AddComponent<Probe>(&trace);
            return g;
        };
        builders["templates/Bullet.json"] = [] { return engine::GameObject::Create("Bullet"); };
    }
    // The engine goes first: its shutdown still calls the probes.
    ~PoolTest() override { Shutdown(); }
    engine::PoolRegistry& pools() { return engine::PoolManager::Pools(); }
    std::vector<std::string> Take() {
        auto e = trace.events;
        trace.events.clear();
        return e;
    }

    const engine::TemplateRef zombie{"templates/Zombie.json"};
    const engine::TemplateRef bullet{"templates/Bullet.json"};
    std::map<std::string, std::function<engine::GameObject*()>> builders;
    // Builds per template path. Reused instances do not raise it, which lets tests tell reuse from
    // growth.
    std::map<std::string, int> made;
    Trace trace;
};

}  // namespace pool_test
