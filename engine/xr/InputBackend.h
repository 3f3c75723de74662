#pragma once
// A source of input: the scripted player, the desktop window, later the
// autopilot. The input system calls Poll once per frame in the Input phase,
// after clearing the per-frame flags; a backend changes only what it drives.
#include "engine/xr/InputState.h"

namespace engine {

class InputBackend {
public:
    virtual ~InputBackend() = default;
    // `realDt` is this frame's real (unscaled) time.
    virtual void Poll(InputState& state, float realDt) = 0;
};

}  // namespace engine
