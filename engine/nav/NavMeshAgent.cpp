/*
 * The component side of a navigation agent: it holds the tuning values and the requested
 * destination, while NavigationService does the path finding and moving. Activating adds the agent
 * to the service and deactivating removes it. SetDestination only records a request for the
 * service's next update; the path and distance queries ask the service and fall back to fixed
 * answers when there is none.
 */
#include "engine/nav/NavMeshAgent.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "engine/nav/NavigationService.h"
#include <cmath>

namespace engine {

namespace {
// For calls that need the service; the engine must exist.
NavigationService& Nav() { return Engine::Get().Service<NavigationService>(); }
// For queries that may run while the engine is absent or has no navigation service; callers must
// handle null.
const NavigationService* FindNav() { return Engine::Exists() ? Engine::Get().FindService<NavigationService>() : nullptr; }
}  // namespace

// Removes the agent here as well as in OnDeactivate, so that the service keeps no pointer to a
// destroyed agent. The engine may already be gone by then, hence the test.
NavMeshAgent::~NavMeshAgent() {
    if (Engine::Exists())
        if (auto* nav = Engine::Get().FindService<NavigationService>()) nav->Remove(this);
}

void NavMeshAgent::OnActivate() { Nav().Add(this); }
void NavMeshAgent::OnDeactivate() {
    NavigationService& nav = Nav();
    // A turn queued before the agent went off is still the body's.
    nav.ApplyQueuedRotation(*this);
    nav.Remove(this);
}

bool NavMeshAgent::SetDestination(const Vec3& target) {
    // Tested before anything is stored, so a NaN or infinite target leaves the current destination
    // and path flags as they were. Unlike the refusals below, this logs on every call.
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) {
        Log::Error("NavMeshAgent on '{}': SetDestination to a non-finite point ({}, {}, {}) refused", name(), target.x,
                   target.y, target.z);
        return false;
    }
    // The first reason that applies is the one reported, from the agent's own switch outward: a
    // disabled agent on an inactive object is reported as disabled.
    const char* why = !enabled()                             ? "the agent is disabled"
                      : !gameObject().activeInHierarchy()    ? "the agent's object is inactive"
                      : !isActiveAndEnabled()                ? "the agent is not active yet"
                      : !isOnNavMesh()                       ? "the agent is not on the navigation mesh"
                                                             : nullptr;
    if (why) {
        // Callers retry every frame; one warning per refusal spell is enough.
        if (!refusalLogged_) Log::Warning("NavMeshAgent on '{}': SetDestination refused: {}", name(), why);
        refusalLogged_ = true;
        return false;
    }
    // An accepted call ends the spell, so the next refusal is logged again.
    refusalLogged_ = false;
    destination_ = target;
    // wantsPath_ says that a destination is held, pathPending_ that its path is still to be
    // computed. Both are set here without searching, so calling this repeatedly before an update
    // just replaces the target.
    wantsPath_ = true;
    pathPending_ = true;
    return true;
}

void NavMeshAgent::ResetPath() {
    if (Engine::Exists())
        if (auto* nav = Engine::Get().FindService<NavigationService>()) nav->ResetPath(*this);
    // Cleared even without a service, so that a request not yet handled is dropped too.
    // destination_ keeps its last value.
    wantsPath_ = false;
    pathPending_ = false;
}

bool NavMeshAgent::Warp(const Vec3& position) { return Nav().Warp(*this, position); }

bool NavMeshAgent::isOnNavMesh() const {
    const NavigationService* nav = FindNav();
    return nav && nav->IsOnNavMesh(*this);
}

bool NavMeshAgent::hasPath() const {
    const NavigationService* nav = FindNav();
    return nav && nav->HasPath(*this);
}

NavMeshPathStatus NavMeshAgent::pathStatus() const {
    const NavigationService* nav = FindNav();
    return nav ? nav->PathStatus(*this) : NavMeshPathStatus::PathInvalid;
}

float NavMeshAgent::remainingDistance() const {
    const NavigationService* nav = FindNav();
    // Infinity, not 0, so that a caller testing for arrival does not take a missing service for
    // having arrived.
    return nav ? nav->RemainingDistance(*this) : INFINITY;
}

bool NavMeshAgent::RemainingDistanceAtMost(float distance) const {
    const NavigationService* nav = FindNav();
    // Gives what remainingDistance() <= distance would give without a service: false for a finite
    // distance, true for an infinite one.
    return nav ? nav->RemainingDistanceAtMost(*this, distance) : INFINITY <= distance;
}

// Without a service no navigation step would ever write the turn, so the transform is turned at
// once.
void NavMeshAgent::QueueRotation(const Quat& rotation) {
    if (NavigationService* nav = Engine::Exists() ? Engine::Get().FindService<NavigationService>() : nullptr)
        nav->QueueRotation(*this, rotation);
    else
        transform().SetRotation(rotation);
}

Quat NavMeshAgent::bodyRotation() const {
    const NavigationService* nav = FindNav();
    return nav ? nav->BodyRotation(*this) : transform().rotation();
}

bool NavMeshAgent::GetPath(NavMeshPath& out) const {
    const NavigationService* nav = FindNav();
    if (!nav) {
        // Emptied so that a path left in `out` by an earlier call is not mistaken for this
        // agent's.
        out = NavMeshPath{};
        return false;
    }
    return nav->GetPath(*this, out);
}

Vec3 NavMeshAgent::velocity() const {
    const NavigationService* nav = FindNav();
    return nav ? nav->Velocity(*this) : Vec3(0);
}

void NavMeshAgent::SetVelocity(const Vec3& v) { Nav().SetVelocity(*this, v); }

}  // namespace engine

// The numbers follow the enumerators' order in the header, 0 to 4; inserting one there shifts the
// later values, and this table must shift with them.
SHAMBLE_ENUM(engine::ObstacleAvoidanceType, {{"NoObstacleAvoidance", 0},
                                                     {"LowQuality", 1},
                                                     {"MediumQuality", 2},
                                                     {"GoodQuality", 3},
                                                     {"HighQuality", 4}});

// Exposes the editor values and ResetPath by name. The running state, such as destination_ and the
// path flags, is not listed.
SHAMBLE_COMPONENT_AS(engine::NavMeshAgent, "NavMeshAgent") {
    using A = engine::NavMeshAgent;
    t.Field("speed", &A::speed);
    t.Field("angularSpeed", &A::angularSpeed);
    t.Field("acceleration", &A::acceleration);
    t.Field("stoppingDistance", &A::stoppingDistance);
    t.Field("radius", &A::radius);
    t.Field("height", &A::height);
    t.Field("baseOffset", &A::baseOffset);
    t.Field("updatePosition", &A::updatePosition);
    t.Field("updateRotation", &A::updateRotation);
    t.Field("obstacleAvoidanceType", &A::obstacleAvoidanceType);
    t.Method("ResetPath", &A::ResetPath);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineNavNavMeshAgentTypes(engine::TypeRegistry& types) {
    // The enum is registered ahead of the agent, whose obstacleAvoidanceType field has this type.
    types.Register<engine::ObstacleAvoidanceType>();
    types.Register<engine::NavMeshAgent>();
}
// registered types (convert_registration.py): end
