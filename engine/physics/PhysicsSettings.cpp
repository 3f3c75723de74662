/*
 * Turns the project's settings record into the live PhysicsSettings and answers layer questions
 * from it. PhysicsSettings::Get() returns the object held by a per-engine service, whose
 * constructor loads the record and passes it through FromRecord; with no engine a static set of
 * defaults serves instead. Parse takes the same path from JSON text. The Layers functions read and
 * change that same object, and IgnoreCollision raises its revision, the number PhysicsWorld
 * compares to notice a changed matrix.
 */
#include "engine/physics/PhysicsSettings.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/data/Reflection.h"
#include "engine/data/Resources.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/Layers.h"
#include <cmath>
#include <cstdlib>

SHAMBLE_RECORD_AS(engine::PhysicsLayerName, "PhysicsLayerName") {
    SHAMBLE_FIELD(index);
    SHAMBLE_FIELD(name);
}
SHAMBLE_RECORD_AS(engine::PhysicsLayerPair, "PhysicsLayerPair") {
    SHAMBLE_FIELD(a);
    SHAMBLE_FIELD(b);
}
SHAMBLE_RECORD_AS(engine::ProjectPhysicsSetting, "ProjectPhysicsSetting") {
    SHAMBLE_FIELD(gravity);
    SHAMBLE_FIELD(autoSimulation);
    SHAMBLE_FIELD(queriesHitTriggers);
    SHAMBLE_FIELD(defaultMaxAngularVelocity);
    SHAMBLE_FIELD(solverIterations);
    SHAMBLE_FIELD(layers);
    SHAMBLE_FIELD(ignoreCollisions);
}

namespace engine {

namespace {

constexpr const char* kAsset = "ProjectPhysicsSetting";

// One per engine, so that a test's layer changes end with its engine.
class PhysicsSettingsService final : public EngineService {
public:
    explicit PhysicsSettingsService(Engine&) {
        const auto* record = Resources::Load<ProjectPhysicsSetting>(kAsset);
        if (!record) {
            Log::Error("resources/{}.json: physics settings not found or unreadable; using the built-in layers and defaults", kAsset);
            return;
        }
        // The result is ignored: bad entries have been logged by then, and settings holds the good
        // ones with defaults in the other places.
        PhysicsSettings::FromRecord(*record, std::string("resources/") + kAsset + ".json", settings);
    }
    PhysicsSettings settings;
};

// Writes both halves of the pair so that the matrix stays symmetric: SetPair(s, 8, 10, false)
// clears bit 10 of mask 8 and bit 8 of mask 10. Callers must pass 0 to 31, since neither the index
// nor the shift is checked here.
void SetPair(PhysicsSettings& s, int a, int b, bool collide) {
    if (collide) {
        s.collisionMasks[a] |= (1u << b);
        s.collisionMasks[b] |= (1u << a);
    } else {
        s.collisionMasks[a] &= ~(1u << b);
        s.collisionMasks[b] &= ~(1u << a);
    }
}

// A layer by name, or by its number written as text.
int LayerOf(const PhysicsSettings& s, const std::string& v) {
    // An empty text would match the first unnamed layer, which is 3 in the built-in list.
    if (v.empty()) return -1;
    // Names win over numbers: if layer 3 is named "8", the text "8" means layer 3.
    for (int i = 0; i < PhysicsSettings::kLayerCount; ++i)
        if (s.layerNames[i] == v) return i;
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    // The whole text has to be a number in range: "8" gives 8, while "8x" and "32" give -1.
    return *end == '\0' && n >= 0 && n < PhysicsSettings::kLayerCount ? static_cast<int>(n) : -1;
}

}  // namespace

// Layers not named here keep an empty name, and every layer starts out colliding with all 32,
// itself included.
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
    if (Engine::Exists()) return Engine::Get().Service<PhysicsSettingsService>().settings;
    static PhysicsSettings defaults;
    return defaults;
}

bool PhysicsSettings::FromRecord(const ProjectPhysicsSetting& r, const std::string& file, PhysicsSettings& out) {
    // Carried over the reset and raised by one, so that a world which remembers the old number
    // sees a change; starting again at 0 could hide it.
    const std::uint64_t revision = out.revision;
    out = PhysicsSettings{};
    out.revision = revision + 1;
    bool ok = true;
    // Logs and marks the record as faulty but does not stop, so one pass reports all the bad
    // entries.
    auto bad = [&](const std::string& path, const std::string& why) {
        Log::Error("{}: /fields/{}: {}", file, path, why);
        ok = false;
    };
    if (phys::Finite(r.gravity))
        out.gravity = r.gravity;
    else
        bad("gravity", "must be finite");
    out.autoSimulation = r.autoSimulation;
    out.queriesHitTriggers = r.queriesHitTriggers;
    if (r.defaultMaxAngularVelocity >= 0 && std::isfinite(r.defaultMaxAngularVelocity))
        out.defaultMaxAngularVelocity = r.defaultMaxAngularVelocity;
    else
        bad("defaultMaxAngularVelocity", "must be a finite number of at least 0");
    if (r.solverIterations >= 1 && r.solverIterations <= 255)
        out.solverIterations = r.solverIterations;
    else
        bad("solverIterations", "must be 1 to 255");
    // Listed layers replace the built-in names.
    if (!r.layers.empty()) out.layerNames = {};
    // One listed layer is enough to drop all the built-in names, so "Default" must be listed too
    // if it is to be found by name.
    for (std::size_t i = 0; i < r.layers.size(); ++i) {
        const PhysicsLayerName& l = r.layers[i];
        const std::string at = "layers/" + std::to_string(i);
        if (l.index < 0 || l.index >= kLayerCount) {
            bad(at + "/index", "a layer number must be 0 to 31 (got " + std::to_string(l.index) + ")");
            continue;
        }
        // A repeated name is reported but still stored; lookups by name then return the lower
        // number. An index listed twice keeps its last name.
        for (int k = 0; k < kLayerCount; ++k)
            if (!l.name.empty() && k != l.index && out.layerNames[k] == l.name) {
                bad(at + "/name", "'" + l.name + "' already names layer " + std::to_string(k));
                break;
            }
        out.layerNames[l.index] = l.name;
    }
    // Runs after the names are in place, because a pair may refer to a layer that this record has
    // just named.
    for (std::size_t i = 0; i < r.ignoreCollisions.size(); ++i) {
        const PhysicsLayerPair& p = r.ignoreCollisions[i];
        const int a = LayerOf(out, p.a), b = LayerOf(out, p.b);
        if (a < 0 || b < 0) {
            bad("ignoreCollisions/" + std::to_string(i), "unknown layer '" + (a < 0 ? p.a : p.b) + "'");
            continue;
        }
        SetPair(out, a, b, false);
    }
    return ok;
}

bool PhysicsSettings::Parse(std::string_view text, const std::string& file, PhysicsSettings& out) {
    out = PhysicsSettings{};
    auto doc = Assets::ParseJson(text, file);
    if (!doc) return false;
    ReadContext ctx(file);
    if (!doc->is_object() || !doc->contains("fields") || (*doc)["type"] != kAsset) {
        ctx.Error("a physics settings asset needs {\"type\": \"ProjectPhysicsSetting\", \"fields\": {...}}");
        return false;
    }
    ProjectPhysicsSetting record;
    const TypeInfo* info = TypeRegistry::Find<ProjectPhysicsSetting>();
    {
        ReadContext::Scope s(ctx, "fields");
        info->ReadFields(&record, (*doc)["fields"], ctx);
    }
    // FromRecord comes first in the test, so its messages are logged even when reading the fields
    // has already failed.
    return FromRecord(record, file, out) && ctx.errors() == 0;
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

// With the built-in names, {"Default", "Shootable"} gives bit 0 plus bit 8, which is 257. An
// unknown name is logged and left out of the mask.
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
    // An invalid layer gets an empty mask and so collides with nothing.
    if (layer < 0 || layer >= kCount) return 0;
    return static_cast<LayerMask>(PhysicsSettings::Get().collisionMasks[layer]);
}

}  // namespace engine

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnginePhysicsPhysicsSettingsTypes(engine::TypeRegistry& types) {
    types.Register<engine::PhysicsLayerName>();
    types.Register<engine::PhysicsLayerPair>();
    types.Register<engine::ProjectPhysicsSetting>();
}
// registered types (convert_registration.py): end
