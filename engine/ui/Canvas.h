#pragma once
// The root of a group of UI widgets, saying how they are placed. In world
// space (the headset's menus, the HUD) the widgets' RectTransforms are in
// world units and drawn from the camera like any object; in screen space
// (health bars and arrows that follow targets over the picture) positions are
// pixels, (0, 0) at the bottom left. Widgets with no canvas above them are in
// world space.
#include "engine/core/Component.h"

namespace engine {

enum class CanvasRenderMode { ScreenSpace = 0, WorldSpace = 1 };

class Canvas : public Component {
public:
    CanvasRenderMode renderMode = CanvasRenderMode::WorldSpace;
    // Drawn after canvases with a lower order (screen space over world space
    // whatever the order).
    int sortingOrder = 0;

    // The canvas a component's object belongs to: the nearest one above it.
    static const Canvas* Of(const Component& c);
    bool isScreenSpace() const { return renderMode == CanvasRenderMode::ScreenSpace; }
};

}  // namespace engine
