/*
 * Forwards the static physics calls to the PhysicsWorld service of the running engine. Nothing is
 * stored here: each call looks the world up again through PhysicsWorld::Of(), so an engine has to
 * be running. The world checks the arguments and syncs moved colliders before a query. ClickAt
 * adds a step of its own by turning a ray hit into handler calls, and GatherWalkableGeometry syncs
 * first because the world's gatherer does not.
 */
#include "engine/physics/Physics.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsWorld.h"
#include <exception>

namespace engine {

bool Physics::autoSimulation() { return PhysicsWorld::Of().autoSimulation; }
void Physics::SetAutoSimulation(bool on) { PhysicsWorld::Of().autoSimulation = on; }
bool Physics::queriesHitTriggers() { return PhysicsWorld::Of().queriesHitTriggers; }
void Physics::SetQueriesHitTriggers(bool on) { PhysicsWorld::Of().queriesHitTriggers = on; }
Vec3 Physics::gravity() { return PhysicsWorld::Of().gravity(); }
void Physics::SetGravity(const Vec3& g) { PhysicsWorld::Of().SetGravity(g); }

void Physics::Simulate(float step) { PhysicsWorld::Of().Step(step); }
// Asks for the full sync, which also compares layers and refilters objects whose layer changed;
// the overlap and sweep queries ask for the lighter one.
void Physics::SyncTransforms() { PhysicsWorld::Of().Sync(true); }

bool Physics::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance, LayerMask layerMask,
                      QueryTriggerInteraction triggers) {
    return PhysicsWorld::Of().Raycast(origin, direction, &hit, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, LayerMask layerMask,
                      QueryTriggerInteraction triggers) {
    return PhysicsWorld::Of().Raycast(origin, direction, nullptr, maxDistance, layerMask, triggers);
}

int Physics::RaycastAll(const Vec3& origin, const Vec3& direction, std::span<RaycastHit> results, float maxDistance,
                        LayerMask layerMask, QueryTriggerInteraction triggers) {
    return PhysicsWorld::Of().RaycastAll(origin, direction, results, maxDistance, layerMask, triggers);
}

bool Physics::SphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit& hit, float maxDistance,
                         LayerMask layerMask, QueryTriggerInteraction triggers) {
    return PhysicsWorld::Of().SphereCast(origin, radius, direction, hit, maxDistance, layerMask, triggers);
}

int Physics::OverlapSphere(const Vec3& position, float radius, std::span<Collider*> results, LayerMask layerMask,
                           QueryTriggerInteraction triggers) {
    return PhysicsWorld::Of().OverlapSphere(position, radius, results, layerMask, triggers);
}

bool Physics::CheckSphere(const Vec3& position, float radius, LayerMask layerMask, QueryTriggerInteraction triggers) {
    // One slot is enough, since the count is only compared with 0. The world still collects and
    // sorts all overlaps before it cuts the list to this buffer.
    Collider* one[1];
    return PhysicsWorld::Of().OverlapSphere(position, radius, one, layerMask, triggers) > 0;
}

Collider* Physics::ClickAt(const Ray& ray) {
    RaycastHit hit;
    if (!Raycast(ray, hit)) return nullptr;
    Collider* c = hit.collider();
    // A handler may destroy the collider, so the result is read back through a handle at the end.
    Ref<Collider> ref(c);
    GameObject& go = c->gameObject();
    // Handlers may deactivate or destroy things; walk a snapshot of live handles.
    std::vector<Ref<Component>> handlers;
    for (auto& comp : go.components())
        if (comp->isActiveAndEnabled() && dynamic_cast<IClickHandler*>(comp.get())) handlers.emplace_back(comp.get());
    for (auto& h : handlers) {
        Component* comp = h.Get();
        // Tested again because an earlier handler may have destroyed or disabled this one since
        // the snapshot.
        if (!comp || !comp->isActiveAndEnabled()) continue;
        // A std::exception from one handler is logged and the remaining handlers still run.
        try {
            dynamic_cast<IClickHandler*>(comp)->OnMouseDown();
        } catch (const std::exception& e) {
            Log::Exception(e);
        }
    }
    return ref.Get();
}

void Physics::GatherWalkableGeometry(std::vector<Vec3>& vertices, std::vector<int>& indices) {
    // Brings in colliders that joined or moved since the last sync and retries those waiting for a
    // finite pose.
    PhysicsWorld::Of().Sync(true);
    PhysicsWorld::Of().GatherWalkableGeometry(vertices, indices);
}

}  // namespace engine
