#pragma once
// Project-wide physics settings: the 32 layer names, the layer collision
// matrix, gravity and the stepping and query defaults. They come from the
// settings asset "ProjectPhysicsSetting" (assets/resources/ProjectPhysicsSetting.json);
// when it is missing or broken, built-in defaults stand in and an error names
// the file and the place.
#include "engine/core/Types.h"
#include <array>
#include <string>
#include <string_view>

namespace engine {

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

    // The settings in use: loaded from the asset on first use.
    static PhysicsSettings& Get();
    // Reads settings from a JSON text; errors name `file` and the JSON path.
    // Fields that are missing or bad keep their defaults. False when anything was wrong.
    static bool Parse(std::string_view text, const std::string& file, PhysicsSettings& out);
    // Loads the settings asset from a file path into Get(); false (and the
    // defaults kept) when it cannot be read.
    static bool Load(const std::string& path);
    static void ResetToDefaults();
    // Path of the bundled settings asset.
    static std::string DefaultPath();
};

}  // namespace engine
