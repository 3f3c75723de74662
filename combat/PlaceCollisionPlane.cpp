#include "combat/PlaceCollisionPlane.h"

#include "combat/TargetController.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"

void PlaceCollisionPlane::OnActivate() {
    if (!targetController) targetController = TargetController::Instance();
    TargetController* tc = targetController.Get();
    if (!tc) return;
    engine::Transform* plane = planeObj.Get();
    if (!plane) return;
    // Without a hit the point is far along our forward axis, measured from
    // the world origin, not from here.
    plane->SetPosition(tc->isHit ? tc->hit.point : transform().forward() * 10000.0f);
    plane->LookAt(transform().position());
}

SHAMBLE_COMPONENT(PlaceCollisionPlane) { SHAMBLE_FIELD(planeObj); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatPlaceCollisionPlaneTypes(engine::TypeRegistry& types) {
    types.Register<PlaceCollisionPlane>();
}
// registered types (convert_registration.py): end
