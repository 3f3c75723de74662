#pragma once
// Project-wide physics settings: the 32 layer names, the layer collision
// matrix, gravity and the stepping and query defaults. They come from the
// settings asset "ProjectPhysicsSetting" (assets/resources/ProjectPhysicsSetting.json),
// read once per engine through Resources; when it is missing or an entry is
// bad, built-in defaults stand in and an error names the file and the place.
#include "engine/core/Types.h"
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The asset's record, as written in the file.
struct PhysicsLayerName {
    int index = -1;
    std::string name;
};
struct PhysicsLayerPair {  // two layers (by name or number as text) that never collide
    std::string a, b;
};
struct ProjectPhysicsSetting {
    Vec3 gravity{0, -9.81f, 0};
    bool autoSimulation = true;
    bool queriesHitTriggers = true;
    float defaultMaxAngularVelocity = 7;
    int solverIterations = 10;
    std::vector<PhysicsLayerName> layers;
    std::vector<PhysicsLayerPair> ignoreCollisions;
};

// The settings in use.
struct PhysicsSettings {
    static constexpr int kLayerCount = 32;

    std::array<std::string, kLayerCount> layerNames;
    // Bit b of collisionMasks[a] is set when layers a and b collide. Kept symmetric.
    std::array<std::uint32_t, kLayerCount> collisionMasks;
    Vec3 gravity{0, -9.81f, 0};
    bool autoSimulation = true;
    bool queriesHitTriggers = true;
    float defaultMaxAngularVelocity = 7;
    int solverIterations = 10;
    // Bumped whenever the collision matrix changes, so that the world refilters its bodies.
    std::uint64_t revision = 0;

    PhysicsSettings();  // the built-in defaults

    // The running engine's settings, loaded from the asset on first use
    // (the built-in defaults when no engine runs).
    static PhysicsSettings& Get();
    // Turns the asset's record into settings; bad entries are logged as
    // "<file>: <path>: ..." and skipped. False when anything was wrong.
    static bool FromRecord(const ProjectPhysicsSetting& record, const std::string& file, PhysicsSettings& out);
    // Reads a settings document ({"type": "ProjectPhysicsSetting", "fields": {...}}) from text.
    static bool Parse(std::string_view text, const std::string& file, PhysicsSettings& out);
};

}  // namespace engine
