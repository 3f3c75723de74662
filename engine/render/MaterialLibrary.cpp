/*
 * Turns JSON descriptions into materials and keeps one per path in a service belonging to the
 * engine. Load answers from that map or reads the file, hands it to Parse and stores the outcome,
 * even a null one. Parse reports problems through a ReadContext and carries on with what it can
 * use. MaterialRef stores just a path and goes through Load whenever its material is asked for.
 */
#include "engine/render/MaterialLibrary.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/data/Reflection.h"
#include <cmath>
#include <limits>
#include <map>

namespace engine {

namespace {

// Per engine, so that the materials go before the handle table does.
class MaterialAssets : public EngineService {
public:
    explicit MaterialAssets(Engine&) {}
    // A null entry remembers a path that failed.
    std::map<std::string, std::unique_ptr<Material>, std::less<>> byPath;
};

// Null when no engine exists, which callers must check. Clear passes false, as it has no need of a
// service that was not there before.
MaterialAssets* Library(bool create) {
    if (!Engine::Exists()) return nullptr;
    return create ? &Engine::Get().Service<MaterialAssets>() : Engine::Get().FindService<MaterialAssets>();
}

// On failure the error is already reported and `out` is left unset, so callers must use it only
// after true.
bool ReadNumber(const Json& v, float& out, ReadContext& ctx) {
    if (!v.is_number()) {
        ctx.Error(fmt::format("expected a number, found {}", detail::JsonTypeName(v)));
        return false;
    }
    // Range first: a double beyond a float's range would become infinity.
    const double d = v.get<double>();
    // Written as a negated <= so that not-a-number fails too. 1e39 is refused, while a tiny 1e-50
    // passes and becomes 0.
    if (!(std::abs(d) <= std::numeric_limits<float>::max())) {
        ctx.Error(fmt::format("the number {} is too large for a float", d));
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

// A whole number from lo to hi. Read as unsigned first: a value above the
// signed range would wrap round to a small one.
bool ReadWhole(const Json& v, long long lo, long long hi, long long& out) {
    if (v.is_number_unsigned()) {
        // The cast needs hi to be non-negative, as it is for both callers. Without this branch
        // 18446744073709551615 would wrap to -1, a legal render queue.
        if (v.get<unsigned long long>() > static_cast<unsigned long long>(hi)) return false;
        out = static_cast<long long>(v.get<unsigned long long>());
        return out >= lo;
    }
    // Numbers written with a fraction are refused even when whole: 2000.0 is not accepted for
    // 2000. `out` may hold an out-of-range value when the result is false.
    if (!v.is_number_integer()) return false;
    out = v.get<long long>();
    return out >= lo && out <= hi;
}

// A number as written, anything else by its kind (never a dump of a tree).
std::string NumberText(const Json& v) { return v.is_number() ? v.dump() : detail::JsonTypeName(v); }

// Reads {"name": value, ...} with `one` for each value.
template <class F>
void ReadTable(const Json& j, const char* key, ReadContext& ctx, F&& one) {
    auto it = j.find(key);
    // Every table is optional, so an absent key is no error.
    if (it == j.end()) return;
    ReadContext::Scope scope(ctx, key);
    if (!it->is_object()) {
        ctx.Error(fmt::format("expected an object of names to values, found {}", detail::JsonTypeName(*it)));
        return;
    }
    for (auto& [name, value] : it->items()) {
        // Gives errors raised inside `one` the entry's name as their place. A bad entry is
        // reported by the callback and the loop moves on to the next.
        ReadContext::Scope inner(ctx, name);
        one(name, value);
    }
}

}  // namespace

// Null is returned only when the top level is not an object. Any other problem is reported and
// that value skipped, so the caller gets a material with the remaining values.
std::unique_ptr<Material> MaterialLibrary::Parse(const Json& j, const std::string& file) {
    ReadContext ctx(file);
    if (!j.is_object()) {
        ctx.Error(fmt::format("a material is an object, found {}", detail::JsonTypeName(j)));
        return nullptr;
    }
    // A key read further down must also be listed here, or files that use it are reported as
    // having an unknown key.
    static const char* const kKeys[] = {"shader", "name",   "renderQueue", "color",   "floats",
                                        "ints",   "colors", "vectors",     "textures", "keywords"};
    for (auto& [key, value] : j.items()) {
        bool known = false;
        for (const char* k : kKeys) known = known || key == k;
        if (!known) ctx.ErrorAt("/" + key, "unknown material key \"" + key + "\"");
    }

    const Shader* shader = nullptr;
    if (auto it = j.find("shader"); it == j.end() || !it->is_string()) {
        ctx.ErrorAt("/shader", "a material needs a shader name");
    } else {
        shader = Shader::FindQuiet(it->get<std::string>());
        if (!shader) ctx.ErrorAt("/shader", "unknown shader \"" + it->get<std::string>() + "\"; the material draws nothing");
    }
    std::string name = file;
    if (auto it = j.find("name"); it != j.end()) {
        if (it->is_string())
            name = it->get<std::string>();
        else
            ctx.ErrorAt("/name", "a material's name is a string");
    }
    // The shader has to be in place before any value is set, because SetFloat and SetInt ask it
    // which table a property belongs to. With a null shader the values are still kept, each in the
    // table of the setter used.
    auto m = std::make_unique<Material>(shader, std::move(name));

    if (auto it = j.find("renderQueue"); it != j.end()) {
        long long queue = 0;
        // The range matches the one SetRenderQueue accepts, so its clamping is not reached from
        // here and the error can name the place in the file.
        if (!ReadWhole(*it, -1, RenderQueue::Max, queue))
            ctx.ErrorAt("/renderQueue", fmt::format("the render queue is a whole number from -1 to {}, found {}",
                                                    RenderQueue::Max, NumberText(*it)));
        else
            m->SetRenderQueue(static_cast<int>(queue));
    }
    if (auto it = j.find("color"); it != j.end()) {
        ReadContext::Scope scope(ctx, "color");
        Color c;
        // Sets "_Color". The "colors" table is read later, so a "_Color" entry there overrides
        // this one.
        if (detail::ReadColor(*it, c, ctx)) m->SetColor(c);
    }
    ReadTable(j, "floats", ctx, [&](const std::string& name, const Json& v) {
        float f;
        // For a property the shader declares as Int, the number is cut to a whole one: 1.9 is
        // stored as 1. If "ints" names the same declared property, its value is set later and
        // wins.
        if (ReadNumber(v, f, ctx)) m->SetFloat(name, f);
    });
    ReadTable(j, "ints", ctx, [&](const std::string& name, const Json& v) {
        long long n = 0;
        if (!ReadWhole(v, INT32_MIN, INT32_MAX, n))
            ctx.Error(fmt::format("expected a whole number from {} to {}, found {}", INT32_MIN, INT32_MAX, NumberText(v)));
        else
            m->SetInt(name, static_cast<int>(n));
    });
    ReadTable(j, "colors", ctx, [&](const std::string& name, const Json& v) {
        Color c;
        if (detail::ReadColor(v, c, ctx)) m->SetColor(name, c);
    });
    ReadTable(j, "vectors", ctx, [&](const std::string& name, const Json& v) {
        float f[4] = {0, 0, 0, 0};
        if (detail::ReadFloats(v, f, 4, "Vec4", ctx)) m->SetVector(name, Vec4{f[0], f[1], f[2], f[3]});
    });
    ReadTable(j, "textures", ctx, [&](const std::string& name, const Json& v) {
        if (!v.is_string())
            ctx.Error(fmt::format("a texture is named by a string, found {}", detail::JsonTypeName(v)));
        else
            m->SetTexture(name, v.get<std::string>());
    });
    if (auto it = j.find("keywords"); it != j.end()) {
        ReadContext::Scope scope(ctx, "keywords");
        if (!it->is_array()) {
            ctx.Error("expected a list of keywords");
        } else {
            for (std::size_t i = 0; i < it->size(); ++i) {
                if ((*it)[i].is_string())
                    m->EnableKeyword((*it)[i].get<std::string>());
                else
                    ctx.ErrorAt(ctx.Path() + "/" + std::to_string(i), "a keyword is a string");
            }
        }
    }
    return m;
}

Material* MaterialLibrary::Load(std::string_view path) {
    MaterialAssets* lib = Library(true);
    if (!lib) return nullptr;
    // A remembered failure is found here as well and returns null without touching the file again.
    if (auto it = lib->byPath.find(path); it != lib->byPath.end()) return it->second.get();
    std::unique_ptr<Material> loaded;
    std::string why;
    // A refused path never reaches ReadJson, but is stored as a failure below like any other.
    if (!Assets::CheckRelativePath(path, why)) {
        Log::Error("Material \"{}\": {}", path, why);
    } else {
        bool missing = false;
        if (auto j = Assets::ReadJson(std::string(path), &missing))
            loaded = Parse(*j, std::string(path));
        else if (missing)
            Log::Error("Material \"{}\": no such file under the assets folder", path);
    }
    // Taken before the move, which leaves `loaded` null. The map owns the material, and the
    // pointer stays good while other entries are added, until Clear or the end of the service.
    Material* raw = loaded.get();
    lib->byPath.emplace(std::string(path), std::move(loaded));
    return raw;
}

Material* MaterialLibrary::Add(std::string path, std::unique_ptr<Material> material) {
    MaterialAssets* lib = Library(true);
    if (!lib || !material) return nullptr;
    // A path whose Load failed counts as taken, since its null entry is in the map. Code-made
    // materials must therefore be added before anything loads their path. A refused material is
    // destroyed on return, as this function owns it.
    if (lib->byPath.count(path)) {
        Log::Error("Material \"{}\" is already in the library; not replaced", path);
        return nullptr;
    }
    Material* raw = material.get();
    lib->byPath.emplace(std::move(path), std::move(material));
    return raw;
}

void MaterialLibrary::Clear() {
    // Raw pointers handed out by Load and Add dangle after this. Remembered failures go too, so
    // the next Load tries those files again.
    if (MaterialAssets* lib = Library(false)) lib->byPath.clear();
}

// Looked up on every call instead of being cached, so after a Clear the next call loads the
// material afresh.
Material* MaterialRef::Get() const { return path.empty() ? nullptr : MaterialLibrary::Load(path); }

}  // namespace engine

SHAMBLE_RECORD_AS(engine::MaterialRef, "MaterialRef") { SHAMBLE_FIELD(path); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineRenderMaterialLibraryTypes(engine::TypeRegistry& types) {
    types.Register<engine::MaterialRef>();
}
// registered types (convert_registration.py): end
