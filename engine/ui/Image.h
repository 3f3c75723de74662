#pragma once
// A UI image: colour, fill amount, a sprite name and a material. The
// material is either shared (an asset, held by handle) or a copy the image
// owns (TakeMaterial); with none it draws with the UI default material.
#include "engine/core/Object.h"
#include "engine/render/Material.h"
#include "engine/ui/Graphic.h"
#include <memory>
#include <string>

namespace engine {

class Image : public Graphic {
public:
    std::string sprite;
    float fillAmount = 1.0f;

    // The material set on the image (null when none, or freed).
    Material* material() const { return material_.Get(); }
    void SetMaterial(Material* m);
    // The image keeps this material and frees it with itself (or when another
    // is set). Used for per-image copies such as a changed depth test.
    void TakeMaterial(std::unique_ptr<Material> m);
    bool ownsMaterial() const { return owned_ && material_.Get() == owned_.get(); }
    // What it draws with: its material, else the shared "UI/Default" one.
    Material* materialForRendering() const;

    // The shared default, made on first use and kept for the run.
    static Material* DefaultMaterial();

private:
    Ref<Material> material_;
    std::unique_ptr<Material> owned_;
};

}  // namespace engine
