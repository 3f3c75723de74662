// Ray casts into a level of 1,000 colliders (500 turned boxes, 500 spheres
// over a 200 x 200 area), through the physics world and through a
// brute-force loop that tests the same shapes one by one. Both pick the
// nearest hit of the same 4,096 rays (shot-like: 1,000 units from about head
// height); the brute-force answers are checked against the world's. Also
// measured: the sphere cast and the 200-entry blast overlap, and one ray
// after a collider moved (the pose scan), and one fixed step with 100
// bodies falling among the colliders. Heap allocations per query are
// counted, the engine's through the global allocator and the physics
// library's through its own allocation hook.
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include <LinearMath/btAlignedAllocator.h>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "CountingAllocator.h"

namespace {
// Bullet's own allocations count too.
void* CountedAlloc(std::size_t n) {
    ++shamble_bench::allocations;
    return std::malloc(n ? n : 1);
}
void CountedFree(void* p) { std::free(p); }
}  // namespace

namespace {

using namespace engine;

constexpr int kColliders = 1000;
constexpr int kRays = 4096;
constexpr float kRange = 1000;

// The same shapes as plain world-space records for the brute-force loop.
struct PlainBox {
    Vec3 centre, half;
    Quat inverse;
};
struct PlainSphere {
    Vec3 centre;
    float radius;
};

struct Level {
    std::unique_ptr<Engine> engine;
    std::vector<PlainBox> boxes;
    std::vector<PlainSphere> spheres;
    std::vector<Collider*> colliders;  // boxes then spheres, as above
    std::vector<Ray> rays;
    Collider* mover = nullptr;

    Level() {
        Random::InitState(7);
        engine = std::make_unique<Engine>();
        for (int i = 0; i < kColliders; ++i) {
            const Vec3 p(Random::Range(-100.0f, 100.0f), Random::Range(0.0f, 4.0f), Random::Range(-100.0f, 100.0f));
            char name[16];
            std::snprintf(name, sizeof name, "C%d", i);
            auto* g = GameObject::Create(name);
            g->transform().SetPosition(p);
            if (i % 2 == 0) {
                const Quat r = math::Euler({0, Random::Range(0.0f, 360.0f), 0});
                const Vec3 size(Random::Range(0.5f, 4.0f), Random::Range(0.5f, 4.0f), Random::Range(0.5f, 4.0f));
                g->transform().SetRotation(r);
                g->AddComponent<BoxCollider>()->SetSize(size);
                boxes.push_back({p, size * 0.5f, glm::inverse(r)});
                colliders.insert(colliders.begin() + static_cast<long>(boxes.size() - 1), g->GetComponent<BoxCollider>());
            } else {
                const float radius = Random::Range(0.3f, 2.0f);
                g->AddComponent<SphereCollider>()->SetRadius(radius);
                spheres.push_back({p, radius});
                colliders.push_back(g->GetComponent<SphereCollider>());
            }
        }
        mover = colliders.back();
        for (int i = 0; i < kRays; ++i) {
            const Vec3 o(Random::Range(-100.0f, 100.0f), 1.7f, Random::Range(-100.0f, 100.0f));
            const Vec3 d(Random::Range(-1.0f, 1.0f), Random::Range(-0.05f, 0.05f), Random::Range(-1.0f, 1.0f));
            rays.emplace_back(o, d);
        }
        engine->Tick(1.0f / 60);
    }
};

Level& TheLevel() {
    static Level level;
    return level;
}

// Nearest hit by testing every shape (slab test for boxes in their own frame).
float BruteForce(const Level& l, const Ray& ray, int& which) {
    float best = kRange;
    which = -1;
    for (std::size_t i = 0; i < l.boxes.size(); ++i) {
        const PlainBox& b = l.boxes[i];
        const Vec3 o = b.inverse * (ray.origin - b.centre);
        const Vec3 d = b.inverse * ray.direction;
        float t0 = 0, t1 = best;
        bool hit = true;
        for (int a = 0; a < 3 && hit; ++a) {
            if (std::abs(d[a]) < 1e-9f) {
                if (std::abs(o[a]) > b.half[a]) hit = false;
                continue;
            }
            float n = (-b.half[a] - o[a]) / d[a], f = (b.half[a] - o[a]) / d[a];
            if (n > f) std::swap(n, f);
            t0 = std::max(t0, n);
            t1 = std::min(t1, f);
            if (t0 > t1) hit = false;
        }
        // A ray that starts inside a shape does not report it.
        if (hit && t0 > 0 && t0 < best) {
            best = t0;
            which = static_cast<int>(i);
        }
    }
    for (std::size_t i = 0; i < l.spheres.size(); ++i) {
        const PlainSphere& s = l.spheres[i];
        const Vec3 m = ray.origin - s.centre;
        const float b = glm::dot(m, ray.direction);
        const float c = glm::dot(m, m) - s.radius * s.radius;
        if (c <= 0) continue;
        const float disc = b * b - c;
        if (disc < 0 || b > 0) continue;
        const float t = -b - std::sqrt(disc);
        if (t < best) {
            best = t;
            which = static_cast<int>(l.boxes.size() + i);
        }
    }
    return which >= 0 ? best : -1;
}

void BM_RaycastWorld(benchmark::State& state) {
    Level& l = TheLevel();
    std::size_t i = 0, hits = 0;
    RaycastHit hit;
    const std::size_t before = shamble_bench::allocations;
    for (auto _ : state) {
        const Ray& r = l.rays[i++ % kRays];
        hits += Physics::Raycast(r, hit, kRange, Layers::kAll);
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.counters["allocs_per_ray"] = static_cast<double>(shamble_bench::allocations - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RaycastWorld);

void BM_RaycastBruteForce(benchmark::State& state) {
    Level& l = TheLevel();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        int which;
        const float d = BruteForce(l, l.rays[i++ % kRays], which);
        hits += d >= 0;
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    // How often both pick the same collider (box corners are rounded a little in the world).
    int same = 0;
    for (int k = 0; k < kRays; ++k) {
        int which;
        BruteForce(l, l.rays[k], which);
        RaycastHit hit;
        const bool found = Physics::Raycast(l.rays[k], hit, kRange, Layers::kAll);
        same += (!found && which < 0) || (found && which >= 0 && hit.collider() == l.colliders[which]);
    }
    state.counters["agreement"] = static_cast<double>(same) / kRays;
}
BENCHMARK(BM_RaycastBruteForce);

void BM_RaycastAfterAMove(benchmark::State& state) {
    Level& l = TheLevel();
    std::size_t i = 0;
    RaycastHit hit;
    for (auto _ : state) {
        // One collider moved by code between rays: the next ray scans the poses.
        l.mover->transform().SetPosition({static_cast<float>(i % 7), 1, 0});
        const Ray& r = l.rays[i++ % kRays];
        benchmark::DoNotOptimize(Physics::Raycast(r, hit, kRange, Layers::kAll));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RaycastAfterAMove);

void BM_SphereCast(benchmark::State& state) {
    Level& l = TheLevel();
    std::size_t i = 0;
    RaycastHit hit;
    const std::size_t before = shamble_bench::allocations;
    for (auto _ : state) {
        const Ray& r = l.rays[i++ % kRays];
        benchmark::DoNotOptimize(Physics::SphereCast(r, 0.1f, hit, 30, Layers::kAll));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["allocs_per_cast"] = static_cast<double>(shamble_bench::allocations - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SphereCast);

void BM_OverlapSphere200(benchmark::State& state) {
    Level& l = TheLevel();
    std::array<Collider*, 200> results{};
    std::size_t i = 0, found = 0;
    // Warm the reused buffers first.
    Physics::OverlapSphere(l.rays[0].origin, 10, results, Layers::kAll, QueryTriggerInteraction::Ignore);
    const std::size_t before = shamble_bench::allocations;
    for (auto _ : state) {
        const Vec3 at = l.rays[i++ % kRays].origin;
        found += static_cast<std::size_t>(Physics::OverlapSphere(at, 10, results, Layers::kAll, QueryTriggerInteraction::Ignore));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["found_avg"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.counters["allocs_per_query"] = static_cast<double>(shamble_bench::allocations - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OverlapSphere200);

// One fixed step of the level with 100 falling bodies among the 1,000
// colliders (runs last: it adds the bodies to the shared level).
void BM_StepWith100Bodies(benchmark::State& state) {
    Level& l = TheLevel();
    static bool made = false;
    if (!made) {
        made = true;
        auto* floor = GameObject::Create("Floor");
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<BoxCollider>()->SetSize({220, 1, 220});
        for (int i = 0; i < 100; ++i) {
            auto* g = GameObject::Create("Body");
            g->transform().SetPosition({Random::Range(-90.0f, 90.0f), Random::Range(2.0f, 6.0f), Random::Range(-90.0f, 90.0f)});
            g->AddComponent<SphereCollider>()->SetRadius(0.2f);
            g->AddComponent<Rigidbody>();
        }
    }
    const std::size_t before = shamble_bench::allocations;
    for (auto _ : state) {
        Physics::Simulate(0.02f);
        l.engine->Tick(0);  // delivers the step's contact callbacks
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["allocs_per_step"] = static_cast<double>(shamble_bench::allocations - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StepWith100Bodies);

}  // namespace

int main(int argc, char** argv) {
    btAlignedAllocSetCustom(CountedAlloc, CountedFree);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
