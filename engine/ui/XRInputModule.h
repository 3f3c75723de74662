#pragma once
// The VR UI input module: each frame it points the gaze pointer's ray at the
// UI (every canvas whose UIRaycaster is on) and clicks the button it meets
// when the controller's index trigger is pressed. The cursor is the gaze
// pointer (`cursor`, else the running GazePointer instance); without one it
// does nothing.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/xr/GazePointer.h"

namespace engine {

class Button;

class XRInputModule : public Component {
public:
    Ref<GazePointer> cursor;

    // The button under the cursor in the last frame (null when none).
    Button* hovered() const { return hovered_.Get(); }

protected:
    void Update() override;

private:
    Ref<Button> hovered_;
};

}  // namespace engine
