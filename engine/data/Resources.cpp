/*
 * Finds named JSON assets: a record is read into an object of its registered type and kept in a
 * cache owned by the engine, while a template name is only turned into a path. A record load
 * checks the type, then the name, then the cache, and reads the file only when the name has no
 * entry yet. The entry is made before the file is read, so a failed load is remembered as a null
 * value until ClearCache empties the map.
 */
#include "engine/data/Resources.h"
#include "engine/data/Reflection.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include <map>

namespace engine {
namespace {

class ResourceCache : public EngineService {
public:
    explicit ResourceCache(Engine&) {}
    struct Entry {
        std::type_index type = typeid(void);
        std::shared_ptr<void> value;  // null: missing or bad, remembered
    };
    std::map<std::string, Entry, std::less<>> entries;
};

}  // namespace

void* Resources::LoadRecord(std::type_index type, std::string_view name) {
    const TypeInfo* info = TypeRegistry::Find(type);
    if (!info || !info->create) {
        Log::Error("Resources.Load(\"{}\"): the requested type {} is not a registered record", name,
                   detail::DemangledName(type.name()));
        return nullptr;
    }
    std::string why;
    if (!Assets::CheckName(name, why)) {
        Log::Error("Resources.Load(\"{}\") is refused: {}", name, why);
        return nullptr;
    }
    auto& cache = Engine::Get().Service<ResourceCache>();
    // The type is compared only when a value was loaded; a remembered failure returns null without
    // a second message, whichever type asks.
    if (auto it = cache.entries.find(name); it != cache.entries.end()) {
        if (it->second.value && it->second.type != type) {
            Log::Error("resources/{}.json: is a {}, not a {}", name, TypeRegistry::Find(it->second.type)->name, info->name);
            return nullptr;
        }
        return it->second.value.get();
    }
    // Each early return below leaves this entry with a null value for later calls to find. A map
    // reference stays valid if other names are inserted meanwhile.
    auto& entry = cache.entries[std::string(name)];
    entry.type = type;
    const std::string file = "resources/" + std::string(name) + ".json";
    bool missing = false;
    auto doc = Assets::ReadJson(file, &missing);
    if (!doc) return nullptr;  // missing: the caller says what it needed
    ReadContext ctx(file);
    if (!doc->is_object() || !doc->contains("type") || !(*doc)["type"].is_string()) {
        ctx.Error("a settings asset needs {\"type\": NAME, \"fields\": {...}}");
        return nullptr;
    }
    std::string typeName = (*doc)["type"].get<std::string>();
    if (typeName != info->name) {
        ReadContext::Scope s(ctx, "type");
        ctx.Error("is a " + typeName + ", not a " + info->name);
        return nullptr;
    }
    for (auto it = doc->begin(); it != doc->end(); ++it)
        if (it.key() != "type" && it.key() != "fields") {
            ReadContext::Scope s(ctx, it.key());
            ctx.Error("unknown key \"" + it.key() + "\"");
        }
    std::shared_ptr<void> value = info->create();
    if (auto fi = doc->find("fields"); fi != doc->end()) {
        ReadContext::Scope s(ctx, "fields");
        // Bad fields are logged and keep their defaults; the asset still loads.
        info->ReadFields(value.get(), *fi, ctx);
    }
    // The cache keeps ownership and the caller gets a raw pointer, which ends with the entry.
    entry.value = value;
    return value.get();
}

TemplateRef Resources::LoadTemplate(std::string_view name) {
    std::string why;
    std::string path = "resources/" + std::string(name);
    if (!Assets::CheckRelativePath(path, why)) {
        Log::Error("Resources.Load(\"{}\") is refused: {}", name, why);
        return {};
    }
    // The search starts at the last slash, so a dot in a folder name is not taken for an
    // extension: "resources/a.b/c" becomes "resources/a.b/c.json".
    if (path.find('.', path.rfind('/')) == std::string::npos) path += ".json";
    if (!Assets::Exists(path)) return {};
    return TemplateRef(path);
}

void Resources::ClearCache() {
    if (!Engine::Exists()) return;
    // Pointers that Load handed out earlier dangle after this, as the entries hold the owning
    // references.
    if (auto* c = Engine::Get().FindService<ResourceCache>()) c->entries.clear();
}

}  // namespace engine
