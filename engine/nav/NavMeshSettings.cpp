#include "engine/nav/NavMeshSettings.h"
#include "engine/core/Log.h"
#include <nlohmann/json.hpp>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace engine {

namespace {

bool FixFloat(float& v, float lo, float hi, float fallback, const char* name, const std::string& source) {
    if (std::isfinite(v) && v >= lo && v <= hi) return true;
    Log::Error("{}: {} = {} is outside [{}, {}]; using {}", source, name, v, lo, hi, fallback);
    v = fallback;
    return false;
}

bool FixInt(int& v, int lo, int hi, int fallback, const char* name, const std::string& source) {
    if (v >= lo && v <= hi) return true;
    Log::Error("{}: {} = {} is outside [{}, {}]; using {}", source, name, v, lo, hi, fallback);
    v = fallback;
    return false;
}

}  // namespace

bool NavMeshSettings::Validate(const std::string& source) {
    const NavMeshSettings d;
    bool ok = true;
    ok &= FixFloat(agentRadius, 0.0f, 50.0f, d.agentRadius, "agentRadius", source);
    ok &= FixFloat(agentHeight, 0.01f, 100.0f, d.agentHeight, "agentHeight", source);
    ok &= FixFloat(stepHeight, 0.0f, 100.0f, d.stepHeight, "stepHeight", source);
    ok &= FixFloat(maxSlope, 0.0f, 89.9f, d.maxSlope, "maxSlope", source);
    ok &= FixFloat(cellSize, 0.01f, 10.0f, d.cellSize, "cellSize", source);
    ok &= FixFloat(cellHeight, 0.01f, 10.0f, d.cellHeight, "cellHeight", source);
    // A tile plus its border must fit the 255 cells of a tile-cache layer.
    const int border = static_cast<int>(std::ceil(agentRadius / cellSize)) + 3;
    ok &= FixInt(tileSize, 8, 255 - 2 * border, std::min(d.tileSize, 255 - 2 * border), "tileSize", source);
    if (tileSize < 8) {
        // Radius and cell size leave no room for a tile at all.
        Log::Error("{}: agentRadius {} is too large for cellSize {}; using the default radius and cell size", source,
                   agentRadius, cellSize);
        agentRadius = d.agentRadius;
        cellSize = d.cellSize;
        tileSize = d.tileSize;
        ok = false;
    }
    ok &= FixInt(maxAgents, 1, 65535, d.maxAgents, "maxAgents", source);
    ok &= FixInt(maxObstacles, 1, 65535, d.maxObstacles, "maxObstacles", source);
    ok &= FixFloat(placementHorizontal, 0.01f, 1000.0f, d.placementHorizontal, "placementHorizontal", source);
    ok &= FixFloat(placementVertical, 0.01f, 1000.0f, d.placementVertical, "placementVertical", source);
    return ok;
}

std::string NavMeshSettings::DefaultPath() { return std::string(SHAMBLE_ASSET_DIR) + "/resources/NavMeshSetting.json"; }

NavMeshSettings NavMeshSettings::Load(const std::string& path) {
    NavMeshSettings s;
    std::ifstream in(path, std::ios::binary);
    if (!in) return s;
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::parse_error& e) {
        Log::Error("{}: not valid JSON ({}); using the default navigation settings", path, e.what());
        return s;
    }
    if (!j.is_object()) {
        Log::Error("{}: expected a JSON object; using the default navigation settings", path);
        return s;
    }
    // The asset may wrap its fields as {"type": ..., "fields": {...}} like the
    // other settings assets, or list them at the top level.
    const nlohmann::json& fields = j.contains("fields") && j["fields"].is_object() ? j["fields"] : j;

    auto readFloat = [&](const char* name, float& out) {
        auto it = fields.find(name);
        if (it == fields.end()) return;
        if (!it->is_number()) {
            Log::Error("{}: /{}: expected a number, got {}", path, name, it->dump());
            return;
        }
        out = it->get<float>();
    };
    auto readInt = [&](const char* name, int& out) {
        auto it = fields.find(name);
        if (it == fields.end()) return;
        if (!it->is_number_integer()) {
            Log::Error("{}: /{}: expected a whole number, got {}", path, name, it->dump());
            return;
        }
        out = it->get<int>();
    };
    static const char* const kKnown[] = {"agentRadius", "agentHeight", "stepHeight", "maxSlope",
                                         "cellSize", "cellHeight", "tileSize", "maxAgents", "maxObstacles", "placementHorizontal", "placementVertical"};
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (&fields == &j && (it.key() == "type" || it.key() == "fields")) continue;
        bool known = false;
        for (const char* k : kKnown) known |= it.key() == k;
        if (!known) Log::Error("{}: /{}: unknown field of NavMeshSetting", path, it.key());
    }
    readFloat("agentRadius", s.agentRadius);
    readFloat("agentHeight", s.agentHeight);
    readFloat("stepHeight", s.stepHeight);
    readFloat("maxSlope", s.maxSlope);
    readFloat("cellSize", s.cellSize);
    readFloat("cellHeight", s.cellHeight);
    readInt("tileSize", s.tileSize);
    readInt("maxAgents", s.maxAgents);
    readInt("maxObstacles", s.maxObstacles);
    readFloat("placementHorizontal", s.placementHorizontal);
    readFloat("placementVertical", s.placementVertical);
    s.Validate(path);
    return s;
}

}  // namespace engine
