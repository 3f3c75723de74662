/*
 * Supplies the navigation settings: the asset is copied over the defaults, then each number is
 * checked against its range. A bad value is replaced by its default rather than moved to the
 * nearest bound, with one exception for the tile size, whose limit depends on the radius and cell
 * size. Those two must therefore be checked before it.
 */
#include "engine/nav/NavMeshSettings.h"
#include "engine/core/Log.h"
#include "engine/data/Registration.h"
#include "engine/data/Resources.h"
#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The finite test catches NaN and infinity. The false result lets Validate remember that something
// was corrected.
bool FixFloat(float& v, float lo, float hi, float fallback, const char* name, const std::string& source, bool log) {
    if (std::isfinite(v) && v >= lo && v <= hi) return true;
    if (log) Log::Error("{}: {} = {} is outside [{}, {}]; using {}", source, name, v, lo, hi, fallback);
    v = fallback;
    return false;
}

bool FixInt(int& v, int lo, int hi, int fallback, const char* name, const std::string& source, bool log) {
    if (v >= lo && v <= hi) return true;
    if (log) Log::Error("{}: {} = {} is outside [{}, {}]; using {}", source, name, v, lo, hi, fallback);
    v = fallback;
    return false;
}

}  // namespace

bool NavMeshSettings::Validate(const std::string& source, bool log) {
    const NavMeshSettings d;
    bool ok = true;
    // The &= evaluates its right side even when ok is already false, so one bad field does not
    // keep the later ones from being checked.
    ok &= FixFloat(agentRadius, 0.0f, 50.0f, d.agentRadius, "agentRadius", source, log);
    ok &= FixFloat(agentHeight, 0.01f, 100.0f, d.agentHeight, "agentHeight", source, log);
    ok &= FixFloat(stepHeight, 0.0f, 100.0f, d.stepHeight, "stepHeight", source, log);
    ok &= FixFloat(maxSlope, 0.0f, 89.9f, d.maxSlope, "maxSlope", source, log);
    ok &= FixFloat(cellSize, 0.01f, 10.0f, d.cellSize, "cellSize", source, log);
    ok &= FixFloat(cellHeight, 0.01f, 10.0f, d.cellHeight, "cellHeight", source, log);
    // A tile plus its border must fit the 255 cells of a tile-cache layer.
    const int border = static_cast<int>(std::ceil(agentRadius / cellSize)) + 3;
    // With the defaults, 0.5 / 0.15 rounds up to 4, the border is 7 and the limit is 255 - 14 =
    // 241. A radius of 16 gives a border of 110 and a limit of 35, so a tile size of 48 becomes
    // 35: the fallback has to respect the limit too.
    ok &= FixInt(tileSize, 8, 255 - 2 * border, std::min(d.tileSize, 255 - 2 * border), "tileSize", source, log);
    // A limit below 8 makes the range empty, so FixInt stored that limit, possibly negative.
    // Radius 50 with cell size 0.15 gives 255 - 674 = -419.
    if (tileSize < 8) {
        // Radius and cell size leave no room for a tile at all.
        if (log)
            Log::Error("{}: agentRadius {} is too large for cellSize {}; using the default radius and cell size", source,
                       agentRadius, cellSize);
        // Radius and cell size each passed alone but fail as a pair, so all three return to
        // defaults that fit together.
        agentRadius = d.agentRadius;
        cellSize = d.cellSize;
        tileSize = d.tileSize;
        ok = false;
    }
    ok &= FixInt(maxAgents, 1, kMaxCrowdCapacity, d.maxAgents, "maxAgents", source, log);
    ok &= FixInt(maxObstacles, 1, 65535, d.maxObstacles, "maxObstacles", source, log);
    ok &= FixFloat(placementHorizontal, 0.01f, 1000.0f, d.placementHorizontal, "placementHorizontal", source, log);
    ok &= FixFloat(placementVertical, 0.01f, 1000.0f, d.placementVertical, "placementVertical", source, log);
    ok &= FixFloat(avoidanceNearDistance, 0.0f, 10000.0f, d.avoidanceNearDistance, "avoidanceNearDistance", source, log);
    ok &= FixFloat(avoidanceFarDistance, 0.0f, 10000.0f, d.avoidanceFarDistance, "avoidanceFarDistance", source, log);
    return ok;
}

NavMeshSettings NavMeshSettings::Load() {
    NavMeshSettings s;
    // Validation corrects this copy, leaving the loaded asset as it was. A null result keeps the
    // defaults.
    if (const NavMeshSettings* asset = Resources::Load<NavMeshSettings>("NavMeshSetting")) s = *asset;
    s.Validate("resources/NavMeshSetting.json");
    return s;
}

}  // namespace engine

SHAMBLE_RECORD_AS(engine::NavMeshSettings, "NavMeshSetting") {
    using S = engine::NavMeshSettings;
    t.Field("agentRadius", &S::agentRadius);
    t.Field("agentHeight", &S::agentHeight);
    t.Field("stepHeight", &S::stepHeight);
    t.Field("maxSlope", &S::maxSlope);
    t.Field("cellSize", &S::cellSize);
    t.Field("cellHeight", &S::cellHeight);
    t.Field("tileSize", &S::tileSize);
    t.Field("maxAgents", &S::maxAgents);
    t.Field("maxObstacles", &S::maxObstacles);
    t.Field("placementHorizontal", &S::placementHorizontal);
    t.Field("placementVertical", &S::placementVertical);
    t.Field("avoidanceNearDistance", &S::avoidanceNearDistance);
    t.Field("avoidanceFarDistance", &S::avoidanceFarDistance);
    // Validate skips this one, as both values of a bool are valid.
    t.Field("buildInBackground", &S::buildInBackground);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineNavNavMeshSettingsTypes(engine::TypeRegistry& types) {
    types.Register<engine::NavMeshSettings>();
}
// registered types (convert_registration.py): end
