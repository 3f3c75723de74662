#pragma once
// Shaders by name. The window app compiles the real programs; headless code
// only needs to know which shaders exist, which properties each declares and
// their default render queue. A material asks its shader whether a property
// exists, so the registry is also where "_DissolveAmount" and friends are
// declared.
#include "engine/core/Types.h"
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class ShaderPropertyType { Float, Int, Color, Vector, Texture };

// Standard render queues; lower draws first.
struct RenderQueue {
    static constexpr int Background = 1000;
    static constexpr int Geometry = 2000;
    static constexpr int AlphaTest = 2450;
    static constexpr int Transparent = 3000;
    static constexpr int Overlay = 4000;
    static constexpr int Max = 5000;
};

struct ShaderProperty {
    std::string name;
    ShaderPropertyType type = ShaderPropertyType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    Color defaultColor = Color::White();
    Vec4 defaultVector{0};
    int id = 0;  // Shader::PropertyToID(name)
};

class Shader {
public:
    // The registered shader of that name, or null with a warning.
    static const Shader* Find(std::string_view name);
    // Quiet lookup for code that only wants to know.
    static const Shader* FindQuiet(std::string_view name);
    // Declares a shader (game or asset data may add its own). Re-registering a
    // name replaces its declaration in place, so earlier pointers stay valid.
    static const Shader* Register(std::string name, std::vector<ShaderProperty> properties,
                                  int renderQueue = RenderQueue::Geometry);
    // Every registered shader, in registration order.
    static std::vector<const Shader*> All();

    // One integer per property name, shared by all shaders and materials.
    static int PropertyToID(std::string_view name);
    static const std::string& IDToName(int id);

    const std::string& name() const { return name_; }
    int renderQueue() const { return renderQueue_; }
    const std::vector<ShaderProperty>& properties() const { return properties_; }
    const ShaderProperty* FindProperty(int id) const;
    const ShaderProperty* FindProperty(std::string_view name) const { return FindProperty(PropertyToID(name)); }

    // Warm-up bookkeeping: the window app compiles a shader the first time it
    // is drawn; a warm-up does it ahead of play.
    bool isWarmedUp() const { return warmUpCount_ > 0; }
    int warmUpCount() const { return warmUpCount_; }
    void MarkWarmedUp() const { ++warmUpCount_; }
    static void WarmupAllShaders();

    Shader(std::string name, std::vector<ShaderProperty> properties, int renderQueue);

private:
    std::string name_;
    std::vector<ShaderProperty> properties_;
    int renderQueue_ = RenderQueue::Geometry;
    mutable int warmUpCount_ = 0;
};

// A set of shader variants (a shader and a keyword set) to compile ahead of
// play so that the first use of an effect does not stall a frame.
class ShaderVariantCollection {
public:
    struct Variant {
        std::string shader;
        std::vector<std::string> keywords;
    };

    // Refuses (with an error) a shader that is not registered.
    bool Add(std::string_view shader, std::vector<std::string> keywords = {});
    bool Contains(std::string_view shader) const;
    void Clear();
    int shaderCount() const;  // distinct shaders
    int variantCount() const { return static_cast<int>(variants.size()); }

    // Marks every listed shader warmed up. A variant whose shader has since
    // gone from the registry is reported and skipped.
    void WarmUp();
    // True when every listed shader has been warmed up (false when empty).
    bool isWarmedUp() const;

    std::vector<Variant> variants;  // a field, so that asset files can list them
};

}  // namespace engine
