/*
 * Keeps an image's material as a handle that drawing reads, plus an optional owned copy behind it,
 * and registers the image type together with its base.
 */
#include "engine/ui/Image.h"

#include "engine/data/Registration.h"

namespace engine {

void Image::SetMaterial(Material* m) {
    material_ = m;
    // Setting the owned copy again keeps it; any other pointer, null included, frees it.
    if (owned_ && owned_.get() != m) owned_.reset();
}

void Image::TakeMaterial(std::unique_ptr<Material> m) {
    // Storing the new copy frees the previous one, so the handle is pointed at the new copy right
    // after. A null argument leaves both empty and drawing falls back to the default.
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

SHAMBLE_COMPONENT_AS(engine::Graphic, "Graphic") {
    SHAMBLE_FIELD(color);
    SHAMBLE_FIELD(raycastTarget);
}

SHAMBLE_COMPONENT_AS(engine::Image, "Image") {
    t.Base<engine::Graphic>();
    SHAMBLE_FIELD(sprite);
    SHAMBLE_FIELD(fillAmount);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineUiImageTypes(engine::TypeRegistry& types) {
    types.Register<engine::Graphic>();
    types.Register<engine::Image>();
}
// registered types (convert_registration.py): end
