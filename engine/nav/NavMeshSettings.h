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

    // Capacity of the crowd (unless the level's NavMeshSurface names its own
    // crowdCapacity) and of the obstacle table. A crowd slot costs about
    // 2 KiB whether used or not, so levels size it to what they spawn.
    int maxAgents = 1024;
    int maxObstacles = 1024;
    // Search box (half extents) for placing agents and destinations on the mesh.
    float placementHorizontal = 2.0f;
    float placementVertical = 4.0f;

    // Avoidance falls off with the distance from the focus (the player): up
    // to the near distance agents steer exactly as their own settings say;
    // beyond it they use the cheapest sampling pattern and half the
    // neighbour range; beyond the far distance a third of it, and they plan
    // avoidance and path shortcuts on one step in four only. An agent beyond
    // the near distance that a set velocity moves (root motion) samples no
    // avoidance and goes through the crowd's step on one step in two (beyond
    // the far distance: in eight); on the others it follows its path by that
    // velocity alone, and other agents still keep off it. Zero switches a
    // tier off.
    float avoidanceNearDistance = 20.0f;
    float avoidanceFarDistance = 40.0f;

    // While game time stands still (a loading screen), a requested build runs
    // on a worker thread; see NavigationService.
    bool buildInBackground = true;

    // The largest crowd any level may ask for.
    static constexpr int kMaxCrowdCapacity = 8192;

    // Puts every field into its valid range; each correction logs one error
    // naming `source` and the field (none when `log` is false, for worker
    // threads). Returns false when anything was corrected.
    bool Validate(const std::string& source, bool log = true);

    // The settings asset "NavMeshSetting", validated. A missing asset is not
    // an error (the defaults serve); a malformed file or field logs one error
    // naming the file and the field, and every good field is still taken.
    static NavMeshSettings Load();
};

}  // namespace engine
