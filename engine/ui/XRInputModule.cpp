#include "engine/ui/XRInputModule.h"

#include "engine/data/Registration.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIRaycaster.h"
#include "engine/xr/XRInput.h"

namespace engine {

void XRInputModule::Update() {
    GazePointer* g = cursor ? cursor.Get() : GazePointer::instance();
    hovered_.Reset();
    if (!g || !g->isActiveAndEnabled()) return;
    const Ray r = g->ray();
    UIRayHit hit;
    g->hasHit = UIRaycaster::RaycastAll(r.origin, r.direction, hit);
    if (!g->hasHit) return;
    g->hitPoint = hit.point;
    hovered_ = hit.button;
    if (XRInput::GetDown(XRButton::IndexTrigger)) hit.button->Click();
}

}  // namespace engine

SHAMBLE_COMPONENT_AS(engine::XRInputModule, "XRInputModule") { SHAMBLE_FIELD(cursor); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineUiXRInputModuleTypes(engine::TypeRegistry& types) {
    types.Register<engine::XRInputModule>();
}
// registered types (convert_registration.py): end
