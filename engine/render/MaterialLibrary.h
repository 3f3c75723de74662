#pragma once
// Material assets: JSON files under assets/ named by their relative path,
// e.g. "materials/ZombieDissolve.json":
//
//   {"shader": "Shamble/Dissolve", "renderQueue": 2450, "color": [1, 1, 1, 1],
//    "floats": {"_DissolveAmount": 0}, "ints": {}, "colors": {"_EdgeColor": [1, 0.5, 0, 1]},
//    "vectors": {}, "textures": {"_MainTex": "zombie_body"}, "keywords": ["EDGE_GLOW"]}
//
// Each asset is loaded once per engine and shared: renderers hold it as a
// shared material, and components that need their own values make copies.
// Scene and template files name materials with a MaterialRef.
#include "engine/render/Material.h"
#include <nlohmann/json_fwd.hpp>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

// A material asset named in data.
struct MaterialRef {
    std::string path;

    MaterialRef() = default;
    MaterialRef(std::string p) : path(std::move(p)) {}  // NOLINT: a path reads naturally as a reference
    MaterialRef(const char* p) : path(p ? p : "") {}    // NOLINT
    bool empty() const { return path.empty(); }
    // The loaded material; null for an empty reference or a bad asset.
    Material* Get() const;
};

class MaterialLibrary {
public:
    // The shared material of that asset path, loaded on first use. Null, with
    // one error naming the file and the place, when the file is missing, is
    // malformed or leaves the assets folder; the failure is remembered, so
    // later calls stay quiet.
    static Material* Load(std::string_view path);
    // Makes a material known under a path (code-made assets, tests). It
    // replaces nothing: a path that is already taken is refused with an error.
    static Material* Add(std::string path, std::unique_ptr<Material> material);
    // Reads one material description; errors name `file`.
    static std::unique_ptr<Material> Parse(const nlohmann::json& j, const std::string& file);
    // Forgets every loaded material (their handles read null from then on).
    static void Clear();
};

}  // namespace engine
