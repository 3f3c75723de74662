#include "engine/ui/Canvas.h"

#include "engine/core/GameObject.h"
#include "engine/data/Registration.h"

namespace engine {

const Canvas* Canvas::Of(const Component& c) {
    return c.gameObject().GetComponentInParent<Canvas>();
}

}  // namespace engine

SHAMBLE_ENUM(engine::CanvasRenderMode, {{"ScreenSpace", 0}, {"WorldSpace", 1}});
SHAMBLE_COMPONENT_AS(engine::Canvas, "Canvas") {
    SHAMBLE_FIELD(renderMode);
    SHAMBLE_FIELD(sortingOrder);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineUiCanvasTypes(engine::TypeRegistry& types) {
    types.Register<engine::CanvasRenderMode>();
    types.Register<engine::Canvas>();
}
// registered types (convert_registration.py): end
