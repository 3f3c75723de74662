#pragma once
// Small walkable levels built in code for the navigation tests.
#include "EngineFixture.h"
#include "engine/core/GameObject.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshSurface.h"
#include <cmath>
#include <string>

namespace nav_test {

using engine::Vec3;

class NavTest : public shamble_test::EngineTest {
public:
    // A slab whose top face is at y = 0.
    engine::NavMeshSurface* Floor(const Vec3& center, const Vec3& size, const std::string& name = "Floor") {
        auto* g = Make(name);
        g->transform().SetPosition(Vec3(center.x, -0.1f, center.z));
        auto* s = g->AddComponent<engine::NavMeshSurface>();
        s->size = Vec3(size.x, 0.2f, size.z);
        return s;
    }
    // A solid block standing on the floor: agents walk around it.
    engine::NavMeshSurface* Wall(const Vec3& center, const Vec3& size, const std::string& name = "Wall") {
        auto* g = Make(name);
        g->transform().SetPosition(Vec3(center.x, size.y * 0.5f, center.z));
        auto* s = g->AddComponent<engine::NavMeshSurface>();
        s->size = size;
        return s;
    }
    engine::NavMeshAgent* Agent(const Vec3& at, const std::string& name = "Agent") {
        auto* g = Make(name);
        g->transform().SetPosition(at);
        return g->AddComponent<engine::NavMeshAgent>();
    }
protected:
    // Ticks until the agent has stopped near its goal, or `frames` run out.
    int WalkUntilStopped(engine::NavMeshAgent* a, int frames) {
        for (int i = 0; i < frames; ++i) {
            Tick();
            if (!a->pathPending() && a->hasPath() && a->remainingDistance() <= a->stoppingDistance &&
                glm::length(a->velocity()) < 0.05f)
                return i + 1;
        }
        return -1;
    }
    static float Flat(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
};

}  // namespace nav_test
