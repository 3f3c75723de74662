/*
 * Ties the input state to the frame: the hook added at construction polls with unscaled time until
 * the destructor removes it.
 */
#include "engine/xr/InputSystem.h"

#include "engine/core/HookOrder.h"
#include "engine/core/Time.h"
#include "engine/xr/XRCameraRig.h"
#include <algorithm>

namespace engine {

InputSystem::InputSystem(Engine& engine) : engine_(engine) {
    hook_ = engine_.AddHook(Phase::Input, HookOrder::InputBackends, [this] { Poll(Time::unscaledDeltaTime()); });
}

InputSystem::~InputSystem() { engine_.RemoveHook(hook_); }

void InputSystem::RemoveBackend(InputBackend* backend) {
    std::erase_if(backends_, [backend](const std::unique_ptr<InputBackend>& b) { return b.get() == backend; });
}

// Backends share one state, so a later one can overwrite an earlier one's values. The rig moves
// last to use this frame's poses.
void InputSystem::Poll(float realDt) {
    state_.ClearFrame();
    for (std::size_t i = 0; i < backends_.size(); ++i) backends_[i]->Poll(state_, realDt);
    if (XRCameraRig* rig = XRCameraRig::instance()) rig->ApplyPoses(state_);
}

}  // namespace engine
