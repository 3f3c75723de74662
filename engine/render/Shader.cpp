/*
 * Holds the program-wide table of shader declarations and the numbering of property names. The
 * first lookup builds the table with the built-in shaders, and the Shader constructor passes its
 * property names through PropertyToID, so equal names share one id across shaders. Register adds
 * to the table or overwrites an entry in place. ShaderVariantCollection stores shader names rather
 * than pointers, looks them up again when it warms up, and leaves the warm-up count on the shader
 * itself.
 */
#include "engine/render/Shader.h"
#include "engine/data/Registration.h"
#include "engine/core/Log.h"
#include <algorithm>
#include <memory>
#include <unordered_map>

namespace engine {

namespace {

// Lets the map be searched with a string_view. Together with std::equal_to<> this avoids building
// a std::string for each lookup.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Both directions of the numbering: ids maps a name to its number and names[number] gives it back,
// so the two must grow together.
struct PropertyNames {
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> ids;
    std::vector<std::string> names{""};  // id 0 is never a property
};

// A function-local static is built on the first call, so static initialisers elsewhere can ask for
// ids whatever order they run in.
PropertyNames& Names() {
    static PropertyNames n;
    return n;
}

ShaderProperty Prop(const char* name, ShaderPropertyType type) {
    ShaderProperty p;
    p.name = name;
    p.type = type;
    return p;
}
ShaderProperty FloatProp(const char* name, float def) {
    ShaderProperty p = Prop(name, ShaderPropertyType::Float);
    p.defaultFloat = def;
    return p;
}
ShaderProperty IntProp(const char* name, int def) {
    ShaderProperty p = Prop(name, ShaderPropertyType::Int);
    p.defaultInt = def;
    return p;
}
ShaderProperty ColorProp(const char* name, Color def) {
    ShaderProperty p = Prop(name, ShaderPropertyType::Color);
    p.defaultColor = def;
    return p;
}

// Shaders live for the whole program: materials keep plain pointers to them.
struct Registry {
    // Held by unique_ptr so that a Shader keeps its address when the vector grows.
    std::vector<std::unique_ptr<Shader>> shaders;
    // Runs inside the first call of Shaders(). It uses Add rather than Shader::Register, because
    // Register calls Shaders() and would re-enter the static while it is still being initialised.
    Registry() {
        using T = ShaderPropertyType;
        const Color grey{0.5f, 0.5f, 0.5f, 0.5f};
        Add("Standard", {ColorProp("_Color", Color::White()), Prop("_MainTex", T::Texture),
                         FloatProp("_Glossiness", 0.5f), FloatProp("_Metallic", 0)},
            RenderQueue::Geometry);
        Add("Mobile/Diffuse", {Prop("_MainTex", T::Texture)}, RenderQueue::Geometry);
        Add("Unlit/Color", {ColorProp("_Color", Color::White())}, RenderQueue::Geometry);
        Add("Unlit/Texture", {Prop("_MainTex", T::Texture)}, RenderQueue::Geometry);
        Add("Unlit/Transparent", {ColorProp("_Color", Color::White()), Prop("_MainTex", T::Texture)},
            RenderQueue::Transparent);
        // The headset runtime's cheap full-view overlay (screen fades).
        Add("XR/Unlit Transparent Color", {ColorProp("_Color", Color::White())}, RenderQueue::Transparent);
        Add("Particles/Additive", {ColorProp("_TintColor", grey), Prop("_MainTex", T::Texture)},
            RenderQueue::Transparent);
        Add("Particles/Alpha Blended", {ColorProp("_TintColor", grey), Prop("_MainTex", T::Texture)},
            RenderQueue::Transparent);
        Add("Shamble/Dissolve",
            {ColorProp("_Color", Color::White()), Prop("_MainTex", T::Texture), Prop("_NoiseTex", T::Texture),
             FloatProp("_DissolveAmount", 0), ColorProp("_EdgeColor", Color{1, 0.5f, 0, 1}),
             FloatProp("_EdgeWidth", 0.05f)},
            RenderQueue::AlphaTest);
        Add("Shamble/Blob Shadow", {ColorProp("_Color", Color{0, 0, 0, 0.5f}), Prop("_MainTex", T::Texture)},
            RenderQueue::Transparent);
        // _ZTest takes the depth comparison (1 never ... 8 always); 4 is less-or-equal.
        Add("UI/Default", {ColorProp("_Color", Color::White()), Prop("_MainTex", T::Texture), IntProp("_ZTest", 4)},
            RenderQueue::Transparent);
        Add("Skybox/Color", {ColorProp("_Color", Color{0.5f, 0.5f, 0.5f, 1})}, RenderQueue::Background);
    }
    // Does not look for an existing entry, so the built-in names must be distinct: Find returns
    // the first match.
    void Add(const char* name, std::vector<ShaderProperty> props, int queue) {
        shaders.push_back(std::make_unique<Shader>(name, std::move(props), queue));
    }
    Shader* Find(std::string_view name) {
        for (auto& s : shaders)
            if (s->name() == name) return s.get();
        return nullptr;
    }
};

Registry& Shaders() {
    static Registry r;
    return r;
}

}  // namespace

Shader::Shader(std::string name, std::vector<ShaderProperty> properties, int renderQueue)
    : name_(std::move(name)), properties_(std::move(properties)), renderQueue_(renderQueue) {
    // Overwrites whatever id the caller left in the property.
    for (auto& p : properties_) p.id = PropertyToID(p.name);
}

const Shader* Shader::Find(std::string_view name) {
    const Shader* s = FindQuiet(name);
    if (!s) Log::Warning("Shader \"{}\" not found", name);
    return s;
}

const Shader* Shader::FindQuiet(std::string_view name) { return Shaders().Find(name); }

const Shader* Shader::Register(std::string name, std::vector<ShaderProperty> properties, int renderQueue) {
    if (name.empty()) {
        Log::Error("Shader::Register: a shader needs a name");
        return nullptr;
    }
    // Queues out of range are pulled in rather than refused: 6000 becomes 5000 and -5 becomes 0.
    renderQueue = std::clamp(renderQueue, 0, RenderQueue::Max);
    if (Shader* existing = Shaders().Find(name)) {
        // The assignment below brings in the new object's count of 0, so the old count is saved
        // here and put back afterwards.
        const int warmed = existing->warmUpCount_;
        *existing = Shader(std::move(name), std::move(properties), renderQueue);
        existing->warmUpCount_ = warmed;
        return existing;
    }
    Shaders().shaders.push_back(std::make_unique<Shader>(std::move(name), std::move(properties), renderQueue));
    return Shaders().shaders.back().get();
}

std::vector<const Shader*> Shader::All() {
    std::vector<const Shader*> out;
    for (auto& s : Shaders().shaders) out.push_back(s.get());
    return out;
}

// Hands out ids in the order of first request, starting at 1 because names begins with the empty
// entry. An unknown name is added, even when the call is only a query such as FindProperty by
// name. Since ids depend on request order, save names rather than ids.
int Shader::PropertyToID(std::string_view name) {
    auto& n = Names();
    if (auto it = n.ids.find(name); it != n.ids.end()) return it->second;
    const int id = static_cast<int>(n.names.size());
    n.names.emplace_back(name);
    n.ids.emplace(std::string(name), id);
    return id;
}

// Ids that were never handed out, 0 and negatives included, give the empty entry. The reference
// points into a vector that PropertyToID can grow, so rely on it only until a new name is added.
const std::string& Shader::IDToName(int id) {
    auto& n = Names();
    return id > 0 && id < static_cast<int>(n.names.size()) ? n.names[static_cast<std::size_t>(id)] : n.names[0];
}

const ShaderProperty* Shader::FindProperty(int id) const {
    for (auto& p : properties_)
        if (p.id == id) return &p;
    return nullptr;
}

void Shader::WarmupAllShaders() {
    for (auto& s : Shaders().shaders) s->MarkWarmedUp();
}

bool ShaderVariantCollection::Add(std::string_view shader, std::vector<std::string> keywords) {
    if (!Shader::FindQuiet(shader)) {
        Log::Error("ShaderVariantCollection: shader \"{}\" is not known; variant not added", shader);
        return false;
    }
    // Sorting makes keyword order irrelevant: {"B", "A"} and {"A", "B"} are stored once. Entries
    // written straight into variants are compared as they stand.
    std::sort(keywords.begin(), keywords.end());
    for (auto& v : variants)
        if (v.shader == shader && v.keywords == keywords) return true;  // already listed
    variants.push_back({std::string(shader), std::move(keywords)});
    return true;
}

bool ShaderVariantCollection::Contains(std::string_view shader) const {
    for (auto& v : variants)
        if (v.shader == shader) return true;
    return false;
}

void ShaderVariantCollection::Clear() { variants.clear(); }

// Counts an entry only where no earlier one names the same shader. For shaders A, B, A the third
// is already seen at j = 0, so the result is 2.
int ShaderVariantCollection::shaderCount() const {
    int n = 0;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        bool seen = false;
        for (std::size_t j = 0; j < i && !seen; ++j) seen = variants[j].shader == variants[i].shader;
        if (!seen) ++n;
    }
    return n;
}

// A shader listed with two keyword sets is marked twice and its count rises by 2; isWarmedUp only
// asks for more than zero.
void ShaderVariantCollection::WarmUp() {
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const Shader* s = Shader::FindQuiet(variants[i].shader);
        if (!s) {
            Log::Error("ShaderVariantCollection: cannot warm up variant {}: shader \"{}\" is not known", i,
                       variants[i].shader);
            continue;
        }
        s->MarkWarmedUp();
    }
}

// Asks the shaders themselves, so a warm-up done by another collection or by WarmupAllShaders
// counts too. A name the registry does not know makes the result false.
bool ShaderVariantCollection::isWarmedUp() const {
    if (variants.empty()) return false;
    for (auto& v : variants) {
        const Shader* s = Shader::FindQuiet(v.shader);
        if (!s || !s->isWarmedUp()) return false;
    }
    return true;
}

}  // namespace engine

SHAMBLE_RECORD_AS(engine::ShaderVariantCollection::Variant, "ShaderVariant") {
    SHAMBLE_FIELD(shader);
    SHAMBLE_FIELD(keywords);
}
SHAMBLE_RECORD_AS(engine::ShaderVariantCollection, "ShaderVariantCollection") {
    SHAMBLE_FIELD(variants);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineRenderShaderTypes(engine::TypeRegistry& types) {
    types.Register<engine::ShaderVariantCollection::Variant>();
    types.Register<engine::ShaderVariantCollection>();
}
// registered types (convert_registration.py): end
