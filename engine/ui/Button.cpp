#include "engine/ui/Button.h"

#include "engine/data/Registration.h"
#include "engine/ui/UI.h"
#include "engine/xr/ScriptedInputBackend.h"
#include <string_view>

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

namespace {
// Input scripts click menu buttons by name; the input layer sits below the UI.
// Here rather than in UI.cpp: this file is always linked (it registers Button).
const bool kScriptClicks = [] {
    engine::ScriptedInputBackend::SetClickHandler(
        [](std::string_view name, bool ifShown) { return engine::UI::Click(name, ifShown); });
    return true;
}();
}  // namespace

SHAMBLE_COMPONENT_AS(engine::Button, "Button") {
    SHAMBLE_FIELD(interactable);
    SHAMBLE_FIELD(onClick);
    SHAMBLE_METHOD(Click);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineUiButtonTypes(engine::TypeRegistry& types) {
    types.Register<engine::Button>();
}
// registered types (convert_registration.py): end
