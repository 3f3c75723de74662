#pragma once
// Helpers for headless play and tests: find and click a button by the name
// of its object, as a user's click would (only an interactable button,
// enabled on an active object, takes it).
#include <string_view>

namespace engine {

class Button;

class UI {
public:
    // The first button on an active object of that name in the loaded scenes.
    static Button* FindButton(std::string_view objectName);
    // False, with a warning, when there is no such button or it does not take clicks.
    // `ifShown`: a button that is not up is skipped without a warning.
    static bool Click(std::string_view objectName, bool ifShown = false);
};

}  // namespace engine
