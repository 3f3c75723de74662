#include "engine/xr/GazePointer.h"

#include "engine/core/GameObject.h"

namespace engine {

namespace {
Ref<GazePointer> gInstance;
}

GazePointer* GazePointer::instance() { return gInstance.Get(); }

void GazePointer::OnCreate() {
    if (!gInstance) gInstance = this;
}

void GazePointer::OnDestroy() {
    if (gInstance.Get() == this) gInstance.Reset();
}

Ray GazePointer::ray() const {
    const Transform* t = rayTransform ? rayTransform.Get() : &transform();
    return Ray(t->position(), t->forward());
}

}  // namespace engine

#include "engine/data/Registration.h"

SHAMBLE_COMPONENT_AS(engine::GazePointer, "GazePointer") { SHAMBLE_FIELD(rayTransform); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineXrGazePointerTypes(engine::TypeRegistry& types) {
    types.Register<engine::GazePointer>();
}
// registered types (convert_registration.py): end
