#pragma once
// Base of the drawn UI widgets (image, text): a colour, and whether the UI's
// ray input may hit it. The component's enabled flag switches it on and off.
#include "engine/core/Component.h"
#include "engine/core/Types.h"

namespace engine {

class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;

    // Drawn: enabled on an active object.
    bool isShown() const { return isActiveAndEnabled(); }
};

}  // namespace engine
