/*
 * Keeps a renderer's material slots and turns shared materials into private copies on demand.
 * Slots hold non-owning references, owned_ holds the copies, and view_ is the pointer list that
 * materials() hands out. OnCreate fills the slots from the named assets, the shared setters
 * overwrite them, and material() or materials() swaps unowned entries for copies through
 * OwnCopyOf. Replacing a slot leaves its old copy in owned_ until DestroyOwnedMaterial or
 * OnDestroy frees it.
 */
#include "engine/render/Renderer.h"
#include "engine/data/Registration.h"

namespace engine {

Renderer::~Renderer() = default;

void Renderer::OnCreate() {
    // With no assets named, slots that were filled before creation are left as they are.
    if (materialAssets.empty()) return;
    slots_.resize(materialAssets.size());
    for (std::size_t i = 0; i < materialAssets.size(); ++i) slots_[i] = materialAssets[i].Get();
}

void Renderer::OnDestroy() {
    // Freed now rather than with the component's memory, so that handles to
    // the copies go null in the same frame as the renderer's own.
    owned_.clear();
    // view_ holds plain pointers to the owned copies, which dangle once those are freed.
    view_.clear();
}

void Renderer::SetSharedMaterial(Material* m) {
    if (slots_.empty()) slots_.emplace_back();
    slots_[0] = m;
}

Material* Renderer::GetSharedMaterial(int index) const {
    return index >= 0 && index < materialCount() ? slots_[static_cast<std::size_t>(index)].Get() : nullptr;
}

void Renderer::GetSharedMaterials(std::vector<Material*>& out) const {
    out.clear();
    for (auto& s : slots_) out.push_back(s.Get());
}

std::vector<Material*> Renderer::sharedMaterials() const {
    std::vector<Material*> out;
    GetSharedMaterials(out);
    return out;
}

void Renderer::SetSharedMaterials(std::span<Material* const> materials) {
    slots_.resize(materials.size());
    for (std::size_t i = 0; i < materials.size(); ++i) slots_[i] = materials[i];
}

bool Renderer::OwnsMaterial(const Material* m) const {
    if (!m) return false;
    for (auto& o : owned_)
        if (o.get() == m) return true;
    return false;
}

bool Renderer::DestroyOwnedMaterial(Material* m) {
    for (auto it = owned_.begin(); it != owned_.end(); ++it)
        if (it->get() == m) {
            owned_.erase(it);
            return true;
        }
    return false;
}

// The slot must be in range. Copies are made per slot, not per source: slots {A, A} end up with
// two separate copies, because the second slot still holds A when its turn comes.
Material* Renderer::OwnCopyOf(int slot) {
    Material* current = slots_[static_cast<std::size_t>(slot)].Get();
    if (!current || OwnsMaterial(current)) return current;
    owned_.push_back(Material::Instantiate(*current));
    Material* copy = owned_.back().get();
    slots_[static_cast<std::size_t>(slot)] = copy;
    return copy;
}

Material* Renderer::material() {
    if (slots_.empty()) return nullptr;
    return OwnCopyOf(0);
}

const std::vector<Material*>& Renderer::materials() {
    // The same vector is refilled on each call, so a later call changes what an earlier caller
    // sees through its reference.
    view_.resize(slots_.size());
    for (int i = 0; i < materialCount(); ++i) view_[static_cast<std::size_t>(i)] = OwnCopyOf(i);
    return view_;
}

}  // namespace engine

SHAMBLE_COMPONENT_AS(engine::Renderer, "Renderer") {
    SHAMBLE_FIELD_AS("materials", materialAssets);
    SHAMBLE_FIELD(receiveShadows);
    SHAMBLE_FIELD(castShadows);
    SHAMBLE_FIELD(sortingOrder);
}
SHAMBLE_COMPONENT_AS(engine::MeshRenderer, "MeshRenderer") { t.Base<engine::Renderer>(); }
SHAMBLE_COMPONENT_AS(engine::SkinnedMeshRenderer, "SkinnedMeshRenderer") {
    t.Base<engine::Renderer>();
    SHAMBLE_FIELD(rootBone);
    SHAMBLE_FIELD(bones);
    SHAMBLE_FIELD(updateWhenOffscreen);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineRenderRendererTypes(engine::TypeRegistry& types) {
    types.Register<engine::Renderer>();
    types.Register<engine::MeshRenderer>();
    types.Register<engine::SkinnedMeshRenderer>();
}
// registered types (convert_registration.py): end
