/*
 * Looks up a button by its object's name and passes the click to Button::Click, which decides
 * whether it is taken.
 */
#include "engine/ui/UI.h"

#include "engine/xr/ScriptedInputBackend.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"

namespace engine {

Button* UI::FindButton(std::string_view objectName) {
    Button* found = nullptr;
    Engine::Get().ForEachObjectUntil(
        [&](GameObject* g) {
            // False continues the search, so an object with the right name but no Button does not
            // hide a later one that has it.
            if (g->name() != objectName) return false;
            found = g->GetComponent<Button>();
            return found != nullptr;
        },
        false);
    return found;
}

bool UI::Click(std::string_view objectName, bool ifShown) {
    Button* b = FindButton(objectName);
    if (!b) {
        // ifShown silences only this case; a button that is found but refuses the click still
        // warns.
        if (!ifShown) Log::Warning("No active button \"{}\" to click", objectName);
        return false;
    }
    if (!b->Click()) {
        Log::Warning("Button \"{}\" does not take clicks (not interactable or disabled)", objectName);
        return false;
    }
    return true;
}

}  // namespace engine
