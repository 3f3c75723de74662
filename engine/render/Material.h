#pragma once
// A shader plus its property values. Materials are engine objects, so a
// Ref<Material> held by a renderer reads null once the material is freed.
// Whoever makes a material owns it (std::unique_ptr); copies made through a
// renderer's materials() belong to that renderer and go with it.
#include "engine/core/Object.h"
#include "engine/core/Types.h"
#include "engine/render/Shader.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

class Material final : public Object {
public:
    // A null shader is allowed (a shader that was not found): such a material
    // has no properties and draws nothing.
    explicit Material(const Shader* shader, std::string name = "");
    // Looks the shader up by name (null, with a warning, when unknown).
    explicit Material(std::string_view shaderName, std::string name = "");
    // A copy of every value; the copy is a new object with its own handle.
    Material(const Material& other);
    Material& operator=(const Material&) = delete;

    // A new copy named "<name> (Instance)", owned by the caller.
    static std::unique_ptr<Material> Instantiate(const Material& source);

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    const Shader* shader() const { return shader_; }
    // Changing the shader keeps the values of properties that both declare.
    void SetShader(const Shader* shader);

    // Render queue; -1 means the shader's own. Values outside [-1, 5000] are
    // clamped with an error.
    int renderQueue() const { return renderQueue_ >= 0 ? renderQueue_ : (shader_ ? shader_->renderQueue() : RenderQueue::Geometry); }
    int rawRenderQueue() const { return renderQueue_; }
    void SetRenderQueue(int queue);

    // The shader declares this property. Values may be set on names the shader
    // lacks (they are kept, as engines do), but HasProperty stays false for them.
    bool HasProperty(std::string_view name) const;
    bool HasProperty(int id) const;

    // Reads give the set value, else the shader's default, else 0 / white.
    float GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }
    float GetFloat(int id) const;
    void SetFloat(std::string_view name, float v) { SetFloat(Shader::PropertyToID(name), v); }
    void SetFloat(int id, float v);
    int GetInt(std::string_view name) const { return GetInt(Shader::PropertyToID(name)); }
    int GetInt(int id) const;
    void SetInt(std::string_view name, int v) { SetInt(Shader::PropertyToID(name), v); }
    void SetInt(int id, int v);
    Color GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }
    Color GetColor(int id) const;
    void SetColor(std::string_view name, const Color& c) { SetColor(Shader::PropertyToID(name), c); }
    void SetColor(int id, const Color& c);
    Vec4 GetVector(std::string_view name) const { return GetVector(Shader::PropertyToID(name)); }
    Vec4 GetVector(int id) const;
    void SetVector(std::string_view name, const Vec4& v) { SetVector(Shader::PropertyToID(name), v); }
    void SetVector(int id, const Vec4& v);
    // Textures are named assets; headless code only keeps the name.
    const std::string& GetTexture(std::string_view name) const;
    void SetTexture(std::string_view name, std::string texture);

    // The main colour, "_Color".
    Color color() const { return GetColor(ColorId()); }
    void SetColor(const Color& c) { SetColor(ColorId(), c); }

    void EnableKeyword(std::string_view keyword);
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;
    const std::vector<std::string>& shaderKeywords() const { return keywords_; }

    // Copies every value of `other` (shader included) onto this material.
    void CopyPropertiesFrom(const Material& other);

private:
    static int ColorId();
    // Tables stay plain lists while small (a few properties, scanned in
    // place); past kIndexAbove entries they keep an index as well, so that a
    // file with thousands of entries loads in time linear in its size.
    static constexpr std::size_t kIndexAbove = 16;
    template <class V>
    struct Slot {
        int id;
        V value;
    };
    template <class V>
    struct Table {
        std::vector<Slot<V>> slots;  // in the order first set
        std::unordered_map<int, std::uint32_t> index;  // id -> slot, empty while small

        const V* Find(int id) const {
            if (index.empty()) {
                for (auto& s : slots)
                    if (s.id == id) return &s.value;
                return nullptr;
            }
            auto it = index.find(id);
            return it == index.end() ? nullptr : &slots[it->second].value;
        }
        void Set(int id, const V& v) {
            if (const V* found = Find(id)) {
                const_cast<V&>(*found) = v;
                return;
            }
            slots.push_back({id, v});
            if (!index.empty()) {
                index.emplace(id, static_cast<std::uint32_t>(slots.size() - 1));
            } else if (slots.size() > kIndexAbove) {
                index.reserve(slots.size() * 2);
                for (std::size_t i = 0; i < slots.size(); ++i) index.emplace(slots[i].id, static_cast<std::uint32_t>(i));
            }
        }
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    std::string name_;
    const Shader* shader_ = nullptr;
    int renderQueue_ = -1;
    Table<float> floats_;
    Table<int> ints_;
    Table<Color> colors_;
    Table<Vec4> vectors_;
    Table<std::string> textures_;
    std::vector<std::string> keywords_;  // in the order enabled
    // The same names once there are more than kIndexAbove; empty before.
    std::unordered_set<std::string, NameHash, std::equal_to<>> keywordSet_;
};

}  // namespace engine
