#include "engine/ui/Button.h"

#include "engine/data/Reflection.h"

namespace engine {

bool Button::Click() {
    if (!interactable || !isActiveAndEnabled()) return false;
    Ref<Button> self(this);
    onClick.Invoke();
    // A scene call may have destroyed the button (and its listeners with it).
    if (self) listeners_.Invoke();
    return true;
}

}  // namespace engine

SHAMBLE_REFLECT_COMPONENT_AS(engine::Button, "Button") {
    t.Field("interactable", &engine::Button::interactable);
    t.Field("onClick", &engine::Button::onClick);
    t.Method("Click", &engine::Button::Click);
}
