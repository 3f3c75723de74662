#include "engine/render/Material.h"
#include "engine/core/Log.h"
#include <algorithm>

namespace engine {

Material::Material(const Shader* shader, std::string name) : name_(std::move(name)), shader_(shader) {}

Material::Material(std::string_view shaderName, std::string name)
    : name_(std::move(name)), shader_(Shader::Find(shaderName)) {}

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
}

void Material::SetShader(const Shader* shader) { shader_ = shader; }

void Material::SetRenderQueue(int queue) {
    if (queue < -1 || queue > RenderQueue::Max) {
        Log::Error("Material \"{}\": render queue {} is outside -1..{}; clamped", name_, queue, RenderQueue::Max);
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
    if (const float* v = Lookup(floats_, id)) return *v;
    if (shader_)
        if (const ShaderProperty* p = shader_->FindProperty(id)) {
            if (p->type == ShaderPropertyType::Int) return static_cast<float>(GetInt(id));
            return p->defaultFloat;
        }
    return 0;
}

void Material::SetFloat(int id, float v) {
    // An integer property set through the float path keeps one value for both.
    if (shader_)
        if (const ShaderProperty* p = shader_->FindProperty(id); p && p->type == ShaderPropertyType::Int) {
            Store(ints_, id, static_cast<int>(v));
            return;
        }
    Store(floats_, id, v);
}

int Material::GetInt(int id) const {
    if (const int* v = Lookup(ints_, id)) return *v;
    if (shader_)
        if (const ShaderProperty* p = shader_->FindProperty(id)) {
            if (p->type == ShaderPropertyType::Float) return static_cast<int>(GetFloat(id));
            return p->defaultInt;
        }
    return 0;
}

void Material::SetInt(int id, int v) {
    if (shader_)
        if (const ShaderProperty* p = shader_->FindProperty(id); p && p->type == ShaderPropertyType::Float) {
            Store(floats_, id, static_cast<float>(v));
            return;
        }
    Store(ints_, id, v);
}

Color Material::GetColor(int id) const {
    if (const Color* v = Lookup(colors_, id)) return *v;
    if (shader_)
        if (const ShaderProperty* p = shader_->FindProperty(id)) return p->defaultColor;
    return Color::White();
}

void Material::SetColor(int id, const Color& c) { Store(colors_, id, c); }

Vec4 Material::GetVector(int id) const {
    if (const Vec4* v = Lookup(vectors_, id)) return *v;
    if (shader_)
        if (const ShaderProperty* p = shader_->FindProperty(id)) return p->defaultVector;
    return Vec4{0};
}

void Material::SetVector(int id, const Vec4& v) { Store(vectors_, id, v); }

const std::string& Material::GetTexture(std::string_view name) const {
    static const std::string none;
    const std::string* t = Lookup(textures_, Shader::PropertyToID(name));
    return t ? *t : none;
}

void Material::SetTexture(std::string_view name, std::string texture) {
    Store(textures_, Shader::PropertyToID(name), texture);
}

void Material::EnableKeyword(std::string_view keyword) {
    if (!IsKeywordEnabled(keyword)) keywords_.emplace_back(keyword);
}

void Material::DisableKeyword(std::string_view keyword) {
    std::erase_if(keywords_, [&](const std::string& k) { return k == keyword; });
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
    return std::find(keywords_.begin(), keywords_.end(), keyword) != keywords_.end();
}

}  // namespace engine
