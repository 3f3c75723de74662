#pragma once
// The physics queries and stepping controls of the running engine. Every
// query reads the colliders as they are now: a collider that was disabled or
// whose object went inactive this frame is already gone, and colliders moved
// by code are seen at their new place.
#include "engine/core/Types.h"
#include "engine/physics/Layers.h"
#include "engine/core/Ray.h"
#include "engine/physics/RaycastHit.h"
#include <limits>
#include <span>
#include <vector>

namespace engine {

class Collider;

// Whether a query reports trigger colliders.
enum class QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 };

class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Rays longer than this are cut to it (an "unlimited" ray).
    static constexpr float kMaxQueryDistance = 1.0e6f;

    // --- settings of the running engine (start from the project settings)
    static bool autoSimulation();
    static void SetAutoSimulation(bool on);
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool on);
    static Vec3 gravity();
    static void SetGravity(const Vec3& g);

    // --- stepping
    // Advances the world by `step` seconds now (manual stepping, normally
    // while autoSimulation is off). Collision callbacks of the step are
    // delivered in the next AfterFixedStep phase.
    static void Simulate(float step);
    // Pushes poses of colliders and bodies moved by code into the world.
    // Queries and steps do this by themselves.
    static void SyncTransforms();

    // --- queries
    // The nearest hit along the ray within maxDistance. A ray that starts
    // inside a collider does not report that collider.
    static bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance = kInfinity,
                        LayerMask layerMask = Layers::kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                        LayerMask layerMask = Layers::kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
        return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
    }
    static bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
                        LayerMask layerMask = Layers::kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every hit along the ray, nearest first, into the caller's buffer;
    // returns how many were written (at most results.size()).
    static int RaycastAll(const Vec3& origin, const Vec3& direction, std::span<RaycastHit> results,
                          float maxDistance = kInfinity, LayerMask layerMask = Layers::kDefaultRaycastLayers,
                          QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Sweeps a sphere of `radius` from origin along direction. Colliders that
    // the sphere already overlaps at its start are not reported.
    static bool SphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit& hit,
                           float maxDistance = kInfinity, LayerMask layerMask = Layers::kDefaultRaycastLayers,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool SphereCast(const Ray& ray, float radius, RaycastHit& hit, float maxDistance = kInfinity,
                           LayerMask layerMask = Layers::kDefaultRaycastLayers,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
        return SphereCast(ray.origin, radius, ray.direction, hit, maxDistance, layerMask, triggers);
    }
    // The colliders touching or inside the sphere, into the caller's buffer.
    // Returns how many were written: never more than results.size(); when
    // more overlap, the rest are left out. The order is the colliders'
    // creation order, so the same scene always gives the same list.
    static int OverlapSphere(const Vec3& position, float radius, std::span<Collider*> results,
                             LayerMask layerMask = Layers::kAll,
                             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool CheckSphere(const Vec3& position, float radius, LayerMask layerMask = Layers::kDefaultRaycastLayers,
                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // --- desktop pointer
    // Casts the pointer ray (default layers, global trigger choice) and calls
    // IClickHandler::OnMouseDown on the active components of the object of the
    // collider hit. Returns that collider, or null.
    static Collider* ClickAt(const Ray& ray);

    // --- static geometry for the navigation mesh
    // Appends the world-space triangles of every active collider that is
    // marked walkable and does not move with a simulated body. Indices refer
    // to `vertices` (offset by what was already in it).
    static void GatherWalkableGeometry(std::vector<Vec3>& vertices, std::vector<int>& indices);
};

}  // namespace engine
