#pragma once
// Renderers: what an object draws and with which materials. Drawing happens
// in the window app; headless code reads and writes these values.
//
// Shared materials are not owned (assets, or copies that some component owns).
// materials() and material() give this renderer its own copies of its shared
// materials on first use; those copies belong to the renderer and are freed
// when it is destroyed, so every Ref to them reads null from then on.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialLibrary.h"
#include "engine/render/Mesh.h"
#include <memory>
#include <span>
#include <vector>

namespace engine {

class Renderer : public Component {
public:
    ~Renderer() override;

    // The first shared material (null when none, or when it has been freed).
    Material* sharedMaterial() const { return slots_.empty() ? nullptr : slots_[0].Get(); }
    void SetSharedMaterial(Material* m);
    int materialCount() const { return static_cast<int>(slots_.size()); }
    Material* GetSharedMaterial(int index) const;
    // Fills `out` with the shared materials (null entries for freed ones).
    void GetSharedMaterials(std::vector<Material*>& out) const;
    std::vector<Material*> sharedMaterials() const;
    // Replaces the material slots; reuses storage, so a swap between two sets
    // of the same size allocates nothing.
    void SetSharedMaterials(std::span<Material* const> materials);
    void SetSharedMaterials(std::initializer_list<Material*> materials) {
        SetSharedMaterials(std::span<Material* const>(materials.begin(), materials.size()));
    }

    // This renderer's own copy of the first material, made on first use.
    Material* material();
    void SetMaterial(Material* m) { SetSharedMaterial(m); }
    // Own copies of every slot, made on first use; later calls return the same
    // copies until the slots are replaced.
    const std::vector<Material*>& materials();
    void SetMaterials(std::span<Material* const> m) { SetSharedMaterials(m); }
    // Whether the material in this slot is a copy owned by this renderer.
    bool OwnsMaterial(const Material* m) const;
    int ownedMaterialCount() const { return static_cast<int>(owned_.size()); }
    // Frees one of this renderer's own copies now (slots that held it read
    // null). False, and nothing freed, when the renderer does not own it.
    bool DestroyOwnedMaterial(Material* m);

    // Material assets named in a scene or template file; they become the
    // shared materials when the renderer is created.
    std::vector<MaterialRef> materialAssets;

    bool receiveShadows = true;
    bool castShadows = true;
    int sortingOrder = 0;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    Material* OwnCopyOf(int slot);

    std::vector<Ref<Material>> slots_;
    std::vector<std::unique_ptr<Material>> owned_;
    std::vector<Material*> view_;
};

class MeshRenderer : public Renderer {};

// A mesh deformed by bones. The skinning itself is done by the window app.
class SkinnedMeshRenderer : public Renderer {
public:
    std::shared_ptr<Mesh> sharedMesh;
    Ref<Transform> rootBone;
    std::vector<Ref<Transform>> bones;
    bool updateWhenOffscreen = false;
};

}  // namespace engine
