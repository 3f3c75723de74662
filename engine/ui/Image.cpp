#include "engine/ui/Image.h"

#include "engine/data/Reflection.h"

namespace engine {

void Image::SetMaterial(Material* m) {
    material_ = m;
    if (owned_ && owned_.get() != m) owned_.reset();
}

void Image::TakeMaterial(std::unique_ptr<Material> m) {
    owned_ = std::move(m);
    material_ = owned_.get();
}

Material* Image::materialForRendering() const {
    if (Material* m = material_.Get()) return m;
    return DefaultMaterial();
}

Material* Image::DefaultMaterial() {
    static std::unique_ptr<Material> def = std::make_unique<Material>(std::string_view("UI/Default"), "Default UI Material");
    return def.get();
}

}  // namespace engine

SHAMBLE_REFLECT_COMPONENT_AS(engine::Graphic, "Graphic") {
    t.Field("color", &engine::Graphic::color);
    t.Field("raycastTarget", &engine::Graphic::raycastTarget);
}

SHAMBLE_REFLECT_COMPONENT_AS(engine::Image, "Image") {
    t.Base<engine::Graphic>();
    t.Field("sprite", &engine::Image::sprite);
    t.Field("fillAmount", &engine::Image::fillAmount);
}
