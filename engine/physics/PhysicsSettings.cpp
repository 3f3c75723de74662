#include "engine/physics/PhysicsSettings.h"
#include "engine/core/Log.h"
#include "engine/physics/Layers.h"
#include <nlohmann/json.hpp>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace engine {

namespace {

bool g_loaded = false;

PhysicsSettings& Storage() {
    static PhysicsSettings s;
    return s;
}

void SetPair(PhysicsSettings& s, int a, int b, bool collide) {
    if (collide) {
        s.collisionMasks[a] |= (1u << b);
        s.collisionMasks[b] |= (1u << a);
    } else {
        s.collisionMasks[a] &= ~(1u << b);
        s.collisionMasks[b] &= ~(1u << a);
    }
}

int LayerFromJson(const PhysicsSettings& s, const nlohmann::json& v) {
    if (v.is_number_integer()) {
        const auto n = v.get<long long>();
        return n >= 0 && n < PhysicsSettings::kLayerCount ? static_cast<int>(n) : -1;
    }
    if (v.is_string()) {
        const auto name = v.get<std::string>();
        for (int i = 0; i < PhysicsSettings::kLayerCount; ++i)
            if (!name.empty() && s.layerNames[i] == name) return i;
    }
    return -1;
}

}  // namespace

PhysicsSettings::PhysicsSettings() {
    layerNames[0] = "Default";
    layerNames[1] = "TransparentFX";
    layerNames[2] = "Ignore Raycast";
    layerNames[4] = "Water";
    layerNames[5] = "UI";
    layerNames[8] = "Shootable";
    layerNames[10] = "SceneStatic";
    layerNames[11] = "ShootableDestructable";
    collisionMasks.fill(0xFFFFFFFFu);
}

PhysicsSettings& PhysicsSettings::Get() {
    if (!g_loaded) {
        g_loaded = true;
        Load(DefaultPath());
    }
    return Storage();
}

std::string PhysicsSettings::DefaultPath() {
    // Tests and tools may point the engine at another asset folder.
    if (const char* dir = std::getenv("SHAMBLE_ASSET_DIR"); dir && *dir)
        return std::string(dir) + "/resources/ProjectPhysicsSetting.json";
#ifdef SHAMBLE_ASSET_DIR
    return std::string(SHAMBLE_ASSET_DIR) + "/resources/ProjectPhysicsSetting.json";
#else
    return "assets/resources/ProjectPhysicsSetting.json";
#endif
}

void PhysicsSettings::ResetToDefaults() {
    g_loaded = true;
    const std::uint64_t rev = Storage().revision;
    Storage() = PhysicsSettings{};
    Storage().revision = rev + 1;
}

bool PhysicsSettings::Load(const std::string& path) {
    g_loaded = true;
    std::ifstream in(path);
    if (!in) {
        Log::Error("{}: physics settings not found; using the built-in layers and defaults", path);
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    PhysicsSettings parsed;
    const bool ok = Parse(ss.str(), path, parsed);
    parsed.revision = Storage().revision + 1;
    Storage() = parsed;
    return ok;
}

bool PhysicsSettings::Parse(std::string_view text, const std::string& file, PhysicsSettings& out) {
    out = PhysicsSettings{};
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        Log::Error("{}: byte {}: not valid JSON ({}); using the built-in physics settings", file, e.byte, e.what());
        return false;
    }
    if (!j.is_object()) {
        Log::Error("{}: /: expected an object; using the built-in physics settings", file);
        return false;
    }
    bool ok = true;
    auto bad = [&](const std::string& path, const std::string& why) {
        Log::Error("{}: {}: {}", file, path, why);
        ok = false;
    };
    // Names first: the collision pairs may refer to layers by name.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "ignoreCollisions") keys.push_back(it.key());
    if (j.contains("ignoreCollisions")) keys.push_back("ignoreCollisions");
    for (const std::string& key : keys) {
        const auto& v = j[key];
        const std::string path = "/" + key;
        if (key == "gravity") {
            if (v.is_array() && v.size() == 3 && v[0].is_number() && v[1].is_number() && v[2].is_number()) {
                Vec3 g{v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
                if (std::isfinite(g.x) && std::isfinite(g.y) && std::isfinite(g.z))
                    out.gravity = g;
                else
                    bad(path, "gravity must be finite");
            } else {
                bad(path, "expected [x, y, z]");
            }
        } else if (key == "autoSimulation" || key == "queriesHitTriggers") {
            if (!v.is_boolean()) {
                bad(path, "expected true or false");
                continue;
            }
            (key == "autoSimulation" ? out.autoSimulation : out.queriesHitTriggers) = v.get<bool>();
        } else if (key == "defaultMaxAngularVelocity") {
            if (v.is_number() && v.get<float>() >= 0)
                out.defaultMaxAngularVelocity = v.get<float>();
            else
                bad(path, "expected a number of at least 0");
        } else if (key == "solverIterations") {
            if (v.is_number_integer() && v.get<int>() >= 1 && v.get<int>() <= 255)
                out.solverIterations = v.get<int>();
            else
                bad(path, "expected a whole number from 1 to 255");
        } else if (key == "layers") {
            // {"8": "Shootable", ...}: only the named layers change.
            if (!v.is_object()) {
                bad(path, "expected an object of layer number to name");
                continue;
            }
            for (auto l = v.begin(); l != v.end(); ++l) {
                const std::string lp = path + "/" + l.key();
                char* end = nullptr;
                const long n = std::strtol(l.key().c_str(), &end, 10);
                if (l.key().empty() || *end != '\0' || n < 0 || n >= kLayerCount) {
                    bad(lp, "a layer number must be 0 to 31");
                    continue;
                }
                if (!l.value().is_string()) {
                    bad(lp, "a layer name must be a text");
                    continue;
                }
                out.layerNames[n] = l.value().get<std::string>();
            }
        } else if (key == "ignoreCollisions") {
            // [["Shootable", "SceneStatic"], [4, 4], ...]: pairs that never collide.
            if (!v.is_array()) {
                bad(path, "expected a list of layer pairs");
                continue;
            }
            for (std::size_t i = 0; i < v.size(); ++i) {
                const std::string ip = path + "/" + std::to_string(i);
                if (!v[i].is_array() || v[i].size() != 2) {
                    bad(ip, "expected a pair of layers");
                    continue;
                }
                const int a = LayerFromJson(out, v[i][0]);
                const int b = LayerFromJson(out, v[i][1]);
                if (a < 0 || b < 0) {
                    bad(ip, "unknown layer " + (a < 0 ? v[i][0].dump() : v[i][1].dump()));
                    continue;
                }
                SetPair(out, a, b, false);
            }
        } else {
            bad(path, "unknown setting '" + key + "'");
        }
    }
    return ok;
}

// ------------------------------------------------------------ Layers

int Layers::NameToLayer(std::string_view name) {
    if (name.empty()) return -1;
    const auto& s = PhysicsSettings::Get();
    for (int i = 0; i < kCount; ++i)
        if (s.layerNames[i] == name) return i;
    return -1;
}

std::string_view Layers::LayerToName(int layer) {
    if (layer < 0 || layer >= kCount) return {};
    return PhysicsSettings::Get().layerNames[layer];
}

LayerMask Layers::GetMask(std::initializer_list<std::string_view> names) {
    std::uint32_t mask = 0;
    for (std::string_view n : names) {
        const int l = NameToLayer(n);
        if (l < 0)
            Log::Error("Layers.GetMask: no layer is named '{}'", n);
        else
            mask |= (1u << l);
    }
    return static_cast<LayerMask>(mask);
}

bool Layers::GetIgnoreCollision(int a, int b) {
    if (a < 0 || a >= kCount || b < 0 || b >= kCount) return false;
    return (PhysicsSettings::Get().collisionMasks[a] & (1u << b)) == 0;
}

void Layers::IgnoreCollision(int a, int b, bool ignore) {
    if (a < 0 || a >= kCount || b < 0 || b >= kCount) {
        Log::Error("Layers.IgnoreCollision: layers must be 0 to 31 (got {} and {})", a, b);
        return;
    }
    auto& s = PhysicsSettings::Get();
    SetPair(s, a, b, !ignore);
    ++s.revision;
}

LayerMask Layers::CollisionMask(int layer) {
    if (layer < 0 || layer >= kCount) return 0;
    return static_cast<LayerMask>(PhysicsSettings::Get().collisionMasks[layer]);
}

}  // namespace engine
