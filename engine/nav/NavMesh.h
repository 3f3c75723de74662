#pragma once
// The navigation mesh of the running engine. A level's walkable geometry
// (every active NavMeshSurface: its own box and triangles and the colliders
// under it) is turned into a mesh by Build(); a NavMeshSurface asks for a
// build when it becomes active, and that build runs at the start of the next
// frame, before components update, so that every object of a loaded scene is
// in place. A scene's level takes its prebaked mesh (scenes/NAME.navmesh)
// when it still fits; while game time stands still the build runs on a
// worker thread (see NavigationService). Agents and obstacles follow the
// current mesh.
#include "engine/core/Types.h"
#include "engine/nav/NavGeometry.h"
#include "engine/nav/NavMeshData.h"
#include "engine/nav/NavMeshSettings.h"
#include <string>

namespace engine {

class GameObject;

class NavMesh {
public:
    // Builds now from the loaded scenes. With no walkable geometry the build
    // fails with one error, the mesh is cleared and agents leave it.
    static bool Build();
    // Builds from the given triangles instead of the scenes.
    static bool Build(const NavGeometry& geometry);
    // Asks for a build at the start of the next frame.
    static void RequestBuild();
    static void Clear();
    // Waits for a build under way, then says whether there is a mesh.
    static bool isBuilt();
    // A build is under way on the worker thread.
    static bool isBuilding();
    // The object avoidance quality falls off from (the player); without one,
    // the active object tagged "MainCamera".
    static void SetFocus(GameObject* focus);

    // Writes the current mesh to a file / replaces it with one from a file.
    // Failures log one error; a failed load keeps the current mesh.
    static bool Save(const std::string& path);
    static bool Load(const std::string& path);
    // Where a scene's prebaked mesh sits: "scenes/A.json" -> "scenes/A.navmesh".
    static std::string PrebakedPath(const std::string& scenePath);

    // Settings of the next build: the asset "NavMeshSetting" unless replaced.
    static const NavMeshSettings& settings();
    static void SetSettings(const NavMeshSettings& s);

    // The nearest point of the mesh within maxDistance of `p`.
    static bool SamplePosition(const Vec3& p, Vec3& hit, float maxDistance);
    // A path between two points (each snapped to the mesh within the
    // placement box of the settings). False when either is off the mesh.
    static bool CalculatePath(const Vec3& from, const Vec3& to, NavMeshPath& path);
};

}  // namespace engine
