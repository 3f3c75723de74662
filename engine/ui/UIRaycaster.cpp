/*
 * Finds the button that a ray meets first, on one canvas or across all the raycasters found.
 * Raycast gathers the buttons under its own object, drops those that cannot be pointed at and
 * keeps the closest hit. RaycastAll calls it on each raycaster and compares the winners by
 * distance.
 */
#include "engine/ui/UIRaycaster.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/data/Registration.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

bool UIRaycaster::Raycast(const Vec3& origin, const Vec3& direction, UIRayHit& hit) const {
    if (!isActiveAndEnabled()) return false;
    // Kept between calls on the same thread to reuse its memory, so it is cleared before each use.
    thread_local std::vector<Button*> buttons;
    buttons.clear();
    gameObject().GetComponentsInChildren(buttons, false);
    bool found = false;
    for (Button* b : buttons) {
        if (!b->interactable || !b->isActiveAndEnabled()) continue;
        const RectTransform* r = b->GetComponent<RectTransform>();
        if (!r) continue;
        // A button whose own graphic opts out of ray hits cannot be pointed at.
        if (const Graphic* g = b->GetComponent<Graphic>(); g && !g->raycastTarget) continue;
        float d;
        Vec3 p;
        if (!r->Raycast(origin, direction, d, p)) continue;
        // `found` is tested first, so the distance the caller's `hit` came in with does not
        // matter. The strict comparison keeps the earlier button on a tie: of distances 2, 1.5 and
        // 1.5, the second is reported.
        if (!found || d < hit.distance) {
            hit = {b, d, p};
            found = true;
        }
    }
    return found;
}

bool UIRaycaster::RaycastAll(const Vec3& origin, const Vec3& direction, UIRayHit& hit) {
    thread_local std::vector<UIRaycaster*> casters;
    casters.clear();
    Engine::Get().FindAll(casters);
    bool found = false;
    for (UIRaycaster* c : casters) {
        UIRayHit h;
        // Raycast must run first, because it fills `h`. A raycaster that is switched off returns
        // false here.
        if (c->Raycast(origin, direction, h) && (!found || h.distance < hit.distance)) {
            hit = h;
            found = true;
        }
    }
    return found;
}

}  // namespace engine

SHAMBLE_COMPONENT_AS(engine::UIRaycaster, "UIRaycaster") {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineUiUIRaycasterTypes(engine::TypeRegistry& types) {
    types.Register<engine::UIRaycaster>();
}
// registered types (convert_registration.py): end
