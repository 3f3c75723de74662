/*
 * Looks up UI elements by exact name and category and runs queries, shows and hides on the
 * matches. Every call scans the elements anew and caches nothing, so elements may come and go
 * between calls. Show and Hide act on all matches, while IsVisible asks only the first.
 */
#include "engine/ui/UIScreens.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/UIElement.h"

namespace engine {

// Appends to `out` without clearing it, so a caller that reuses a list must empty it first.
void UIScreens::Find(std::string_view name, std::string_view category, std::vector<UIElement*>& out) {
    std::vector<UIElement*> all;
    // True includes inactive objects; without it a hidden element could not be found and shown
    // again.
    Engine::Get().FindAll(all, true);
    for (UIElement* e : all)
        if (e->elementName == name && e->category == category) out.push_back(e);
}

std::vector<UIElement*> UIScreens::Find(std::string_view name, std::string_view category) {
    std::vector<UIElement*> out;
    Find(name, category, out);
    return out;
}

bool UIScreens::Exists(std::string_view name, std::string_view category) { return !Find(name, category).empty(); }

bool UIScreens::IsVisible(std::string_view name, std::string_view category) {
    auto found = Find(name, category);
    return !found.empty() && found.front()->IsVisible();
}

void UIScreens::Show(std::string_view name, std::string_view category, bool instant) {
    auto found = Find(name, category);
    if (found.empty()) {
        Log::Warning("UI element \"{}\" in category \"{}\" does not exist; nothing to show", name, category);
        return;
    }
    for (UIElement* e : found) e->Show(instant);
}

void UIScreens::Hide(std::string_view name, std::string_view category, bool instant) {
    auto found = Find(name, category);
    if (found.empty()) {
        Log::Warning("UI element \"{}\" in category \"{}\" does not exist; nothing to hide", name, category);
        return;
    }
    for (UIElement* e : found) e->Hide(instant);
}

}  // namespace engine
