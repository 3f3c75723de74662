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

#include "engine/data/Reflection.h"

SHAMBLE_REFLECT_COMPONENT_AS(engine::GazePointer, "GazePointer") { t.Field("rayTransform", &engine::GazePointer::rayTransform); }
