/*
 * Turns the surface's own box and triangle list into world-space build input, and asks the
 * navigation service for a build on activation. Colliders are not gathered here.
 */
#include "engine/nav/NavMeshSurface.h"
#include "engine/core/Engine.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "engine/nav/NavigationService.h"

namespace engine {

void NavMeshSurface::CollectGeometry(NavGeometry& out) const {
    const Mat4& toWorld = transform().localToWorldMatrix();
    // A height of zero is accepted, giving a flat floor, but a box without width or depth is left
    // out. The default size of zero thus adds nothing, and the triangles below are still appended.
    if (size.x > 0 && size.z > 0 && size.y >= 0) out.AddBox(toWorld, center, size);
    out.AddTriangles(toWorld, triangles);
}

void NavMeshSurface::OnActivate() {
    // This only places a request; with the flag off, activation leaves the mesh alone.
    if (buildOnActivate) Engine::Get().Service<NavigationService>().RequestBuild();
}

}  // namespace engine

SHAMBLE_COMPONENT_AS(engine::NavMeshSurface, "NavMeshSurface") {
    using S = engine::NavMeshSurface;
    t.Field("center", &S::center);
    t.Field("size", &S::size);
    t.Field("triangles", &S::triangles);
    t.Field("buildOnActivate", &S::buildOnActivate);
    t.Field("crowdCapacity", &S::crowdCapacity);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineNavNavMeshSurfaceTypes(engine::TypeRegistry& types) {
    types.Register<engine::NavMeshSurface>();
}
// registered types (convert_registration.py): end
