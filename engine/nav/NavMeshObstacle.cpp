/*
 * Ties the component's active life to the navigation service: activation enters the obstacle with
 * it, deactivation and destruction take it out again. No hole is cut or filled here.
 */
#include "engine/nav/NavMeshObstacle.h"
#include "engine/core/Engine.h"
#include "engine/data/Registration.h"
#include "engine/nav/NavigationService.h"

namespace engine {

// Destruction can come when the engine or the service is already gone, so both are checked first,
// which OnDeactivate does not do. Without this removal the service could keep a dangling pointer.
NavMeshObstacle::~NavMeshObstacle() {
    if (Engine::Exists())
        if (auto* nav = Engine::Get().FindService<NavigationService>()) nav->Remove(this);
}

void NavMeshObstacle::OnActivate() {
    // Both flags are cleared so that a new activation starts without the marks of the last one.
    errorLogged_ = false;
    badShape_ = false;
    Engine::Get().Service<NavigationService>().Add(this);
}

void NavMeshObstacle::OnDeactivate() { Engine::Get().Service<NavigationService>().Remove(this); }

}  // namespace engine

SHAMBLE_ENUM(engine::NavMeshObstacleShape, {{"Box", 0}, {"Capsule", 1}});

SHAMBLE_COMPONENT_AS(engine::NavMeshObstacle, "NavMeshObstacle") {
    using O = engine::NavMeshObstacle;
    t.Field("shape", &O::shape);
    t.Field("center", &O::center);
    t.Field("size", &O::size);
    t.Field("radius", &O::radius);
    t.Field("height", &O::height);
    t.Field("moveThreshold", &O::moveThreshold);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineNavNavMeshObstacleTypes(engine::TypeRegistry& types) {
    types.Register<engine::NavMeshObstacleShape>();
    types.Register<engine::NavMeshObstacle>();
}
// registered types (convert_registration.py): end
