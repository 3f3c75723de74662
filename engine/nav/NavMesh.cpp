/*
 * Static front for the engine's NavigationService: most calls are passed straight on, while
 * queries that read the mesh go through Mesh(), which first waits for a running build.
 */
#include "engine/nav/NavMesh.h"
#include "engine/core/Engine.h"
#include "engine/nav/NavigationService.h"
#include <cmath>

namespace engine {

namespace {
NavigationService& Nav() { return Engine::Get().Service<NavigationService>(); }
// The mesh, once a build under way on the worker has been waited for.
NavMeshData& Mesh() {
    NavigationService& nav = Nav();
    nav.FinishBuild();
    return nav.data();
}
}  // namespace

bool NavMesh::Build() { return Nav().BuildFromScenes(); }
bool NavMesh::Build(const NavGeometry& geometry) { return Nav().Build(geometry); }
void NavMesh::RequestBuild() { Nav().RequestBuild(); }
void NavMesh::Clear() { Nav().Clear(); }
bool NavMesh::isBuilt() { return Mesh().built(); }
// Asks the service directly: going through Mesh() would wait for the very build it reports on.
bool NavMesh::isBuilding() { return Nav().building(); }
void NavMesh::SetFocus(GameObject* focus) { Nav().SetFocus(focus); }
// A dot counts as an extension only after the last slash: "v1.2/level" has none and becomes
// "v1.2/level.navmesh".
std::string NavMesh::PrebakedPath(const std::string& scenePath) {
    const auto dot = scenePath.rfind('.');
    const auto slash = scenePath.rfind('/');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? scenePath.substr(0, dot) : scenePath) + ".navmesh";
}
bool NavMesh::Save(const std::string& path) { return Nav().Save(path); }
bool NavMesh::Load(const std::string& path) { return Nav().Load(path); }
const NavMeshSettings& NavMesh::settings() { return Nav().settings(); }
void NavMesh::SetSettings(const NavMeshSettings& s) { Nav().SetSettings(s); }

bool NavMesh::SamplePosition(const Vec3& p, Vec3& hit, float maxDistance) {
    // Written as a negation so that NaN is refused along with zero and negative distances.
    if (!(maxDistance > 0) || !std::isfinite(maxDistance)) return false;
    Vec3 found;
    if (!Mesh().SamplePosition(p, Vec3(maxDistance), found)) return false;
    // The search covers a box, whose corners lie farther out than maxDistance: with 1, a point off
    // by (0.9, 0.9, 0) is about 1.27 away and is refused. `hit` changes only on success.
    if (glm::length(found - p) > maxDistance) return false;
    hit = found;
    return true;
}

bool NavMesh::CalculatePath(const Vec3& from, const Vec3& to, NavMeshPath& path) {
    // Taken from the mesh data, not from NavMesh::settings(), which are those of the next build.
    const NavMeshSettings& s = Mesh().settings();
    return Mesh().CalculatePath(from, to, Vec3(s.placementHorizontal, s.placementVertical, s.placementHorizontal),
                                      path);
}

}  // namespace engine
