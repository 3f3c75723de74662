/*
 * Keeps a material's property values in one table per type, keyed by integer property id. A read
 * tries the material's own table, then the shader's declared default, then a fixed fallback. Float
 * and int accessors share one stored value for a declared property: a write goes to the table of
 * the declared type, and the other accessor converts. Keywords live in an ordered list, joined by
 * a hash set once the list outgrows a scan.
 */
#include "engine/render/Material.h"
#include "engine/core/Log.h"
#include <algorithm>
#include <limits>

namespace engine {

namespace {
// A float read as an integer property: saturated, since casting a float
// beyond the int range is undefined; not-a-number reads 0.
int ToInt(float v) {
    if (!(v == v)) return 0;
    if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
    // The largest int, 2147483647, has no exact float form and rounds up to 2147483648, so the
    // bound is that float with >=. The next float below, 2147483520, casts without overflow.
    if (v >= 2147483648.0f) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}
}  // namespace

Material::Material(const Shader* shader, std::string name) : name_(std::move(name)), shader_(shader) {}

Material::Material(std::string_view shaderName, std::string name)
    : name_(std::move(name)), shader_(Shader::Find(shaderName)) {}

// CopyPropertiesFrom leaves the name alone, so the copy takes it separately.
Material::Material(const Material& other) : Object() { CopyPropertiesFrom(other); name_ = other.name_; }

std::unique_ptr<Material> Material::Instantiate(const Material& source) {
    auto m = std::make_unique<Material>(source);
    m->name_ = source.name_ + " (Instance)";
    return m;
}

void Material::CopyPropertiesFrom(const Material& o) {
    if (&o == this) return;
    shader_ = o.shader_;
    renderQueue_ = o.renderQueue_;
    floats_ = o.floats_;
    ints_ = o.ints_;
    colors_ = o.colors_;
    vectors_ = o.vectors_;
    textures_ = o.textures_;
    keywords_ = o.keywords_;
    // Must travel with keywords_: an empty set tells the lookups to scan the list, and a stale one
    // would give wrong answers.
    keywordSet_ = o.keywordSet_;
}

// The value tables are untouched, so values the new shader does not declare survive and apply
// again if the old shader returns.
void Material::SetShader(const Shader* shader) { shader_ = shader; }

void Material::SetRenderQueue(int queue) {
    if (queue < -1 || queue > RenderQueue::Max) {
        Log::Error("Material \"{}\": render queue {} is outside -1..{}; clamped", name_, queue, RenderQueue::Max);
        // -1 stays a legal result: -7 becomes -1, which hands the choice back to the shader.
        queue = std::clamp(queue, -1, RenderQueue::Max);
    }
    renderQueue_ = queue;
}

bool Material::HasProperty(std::string_view name) const { return shader_ && shader_->FindProperty(name); }
bool Material::HasProperty(int id) const { return shader_ && shader_->FindProperty(id); }

int Material::ColorId() {
    static const int id = Shader::PropertyToID("_Color");
    return id;
}

float Material::GetFloat(int id) const {
    if (const float* v = floats_.Find(id)) return *v;
    if (shader_)
        if (const ShaderProperty* p = shader_->FindProperty(id)) {
            // SetFloat stored the value as an int: 2.7 reads back as 2. GetInt calls back here
            // only for Float properties, so the two cannot recurse endlessly.
            if (p->type == ShaderPropertyType::Int) return static_cast<float>(GetInt(id));
            return p->defaultFloat;
        }
    return 0;
}

void Material::SetFloat(int id, float v) {
    // An integer property set through the float path keeps one value for both.
    if (shader_)
        if (const ShaderProperty* p = shader_->FindProperty(id); p && p->type == ShaderPropertyType::Int) {
            ints_.Set(id, ToInt(v));
            return;
        }
    floats_.Set(id, v);
}

int Material::GetInt(int id) const {
    if (const int* v = ints_.Find(id)) return *v;
    if (shader_)
        if (const ShaderProperty* p = shader_->FindProperty(id)) {
            if (p->type == ShaderPropertyType::Float) return ToInt(GetFloat(id));
            return p->defaultInt;
        }
    return 0;
}

void Material::SetInt(int id, int v) {
    if (shader_)
        if (const ShaderProperty* p = shader_->FindProperty(id); p && p->type == ShaderPropertyType::Float) {
            // Above 16777216 a float cannot hold every int: 16777217 is stored as 16777216, and
            // GetInt then returns that.
            floats_.Set(id, static_cast<float>(v));
            return;
        }
    ints_.Set(id, v);
}

Color Material::GetColor(int id) const {
    if (const Color* v = colors_.Find(id)) return *v;
    if (shader_)
        if (const ShaderProperty* p = shader_->FindProperty(id)) return p->defaultColor;
    return Color::White();
}

void Material::SetColor(int id, const Color& c) { colors_.Set(id, c); }

Vec4 Material::GetVector(int id) const {
    if (const Vec4* v = vectors_.Find(id)) return *v;
    if (shader_)
        if (const ShaderProperty* p = shader_->FindProperty(id)) return p->defaultVector;
    return Vec4{0};
}

void Material::SetVector(int id, const Vec4& v) { vectors_.Set(id, v); }

const std::string& Material::GetTexture(std::string_view name) const {
    // Static, so that a missing texture can still be returned by reference. A reference to a
    // stored name may dangle once SetTexture adds another entry.
    static const std::string none;
    const std::string* t = textures_.Find(Shader::PropertyToID(name));
    return t ? *t : none;
}

void Material::SetTexture(std::string_view name, std::string texture) {
    textures_.Set(Shader::PropertyToID(name), texture);
}

void Material::EnableKeyword(std::string_view keyword) {
    if (IsKeywordEnabled(keyword)) return;
    // Added to the list first, because the set is built from the whole list when the 17th keyword
    // arrives.
    keywords_.emplace_back(keyword);
    if (!keywordSet_.empty()) {
        keywordSet_.emplace(keyword);
    } else if (keywords_.size() > kIndexAbove) {
        keywordSet_.reserve(keywords_.size() * 2);
        keywordSet_.insert(keywords_.begin(), keywords_.end());
    }
}

void Material::DisableKeyword(std::string_view keyword) {
    if (!keywordSet_.empty()) {
        auto it = keywordSet_.find(keyword);
        if (it == keywordSet_.end()) return;
        // The set stays in use below the threshold until it is empty; the list is empty then too,
        // so both lookup paths agree.
        keywordSet_.erase(it);
    }
    std::erase_if(keywords_, [&](const std::string& k) { return k == keyword; });
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
    if (!keywordSet_.empty()) return keywordSet_.find(keyword) != keywordSet_.end();
    return std::find(keywords_.begin(), keywords_.end(), keyword) != keywords_.end();
}

}  // namespace engine
