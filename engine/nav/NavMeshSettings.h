#pragma once
// Build and crowd settings of the navigation mesh, the settings asset
// "NavMeshSetting" (assets/resources/NavMeshSetting.json). Distances are in
// metres, angles in degrees.
#include <string>

namespace engine {

struct NavMeshSettings {
    // The agent the mesh is built for: walls are kept this far away, ceilings
    // lower than the height are not walkable, ledges up to the step height are
    // climbed, and slopes steeper than the max slope are not walkable.
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float stepHeight = 0.4f;
    float maxSlope = 45.0f;

    // Voxel size of the build: smaller is finer and slower.
    float cellSize = 0.15f;
    float cellHeight = 0.1f;
    // Tile edge in cells; obstacles rebuild one tile at a time.
    int tileSize = 48;

    // Capacity of the crowd and of the obstacle table.
    int maxAgents = 1024;
    int maxObstacles = 1024;
    // Search box (half extents) for placing agents and destinations on the mesh.
    float placementHorizontal = 2.0f;
    float placementVertical = 4.0f;

    // Puts every field into its valid range; each correction logs one error
    // naming `source` and the field. Returns false when anything was corrected.
    bool Validate(const std::string& source);

    // The settings asset "NavMeshSetting", validated. A missing asset is not
    // an error (the defaults serve); a malformed file or field logs one error
    // naming the file and the field, and every good field is still taken.
    static NavMeshSettings Load();
};

}  // namespace engine
