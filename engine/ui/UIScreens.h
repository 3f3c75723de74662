#pragma once
// The UI-screen package: shows and hides UIElements by name and category,
// and tells whether one is visible. Elements are found among every object of
// the loaded scenes, inactive ones included (hidden elements are inactive).
// Showing or hiding a name that no element of the category has logs a
// warning and changes nothing.
#include <string_view>
#include <vector>

namespace engine {

class UIElement;

class UIScreens {
public:
    // Every element with this name in this category, in scene order.
    static void Find(std::string_view name, std::string_view category, std::vector<UIElement*>& out);
    static std::vector<UIElement*> Find(std::string_view name, std::string_view category);
    static bool Exists(std::string_view name, std::string_view category);
    // The first such element is visible.
    static bool IsVisible(std::string_view name, std::string_view category);
    // Animated (a short fade on real time) unless instant; applies to every match.
    static void Show(std::string_view name, std::string_view category, bool instant = false);
    static void Hide(std::string_view name, std::string_view category, bool instant = false);
};

}  // namespace engine
