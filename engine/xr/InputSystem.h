#pragma once
// The engine's input: one InputState, the installed backends, and the
// Input-phase hook that polls them in the order they were added, then
// moves the camera rig's head and hand anchors to the new poses.
#include "engine/core/Engine.h"
#include "engine/xr/InputBackend.h"
#include "engine/xr/InputState.h"
#include <memory>
#include <string>
#include <vector>

namespace engine {

class InputSystem : public EngineService {
public:

    explicit InputSystem(Engine& engine);
    ~InputSystem() override;

    static InputSystem& Get() { return Engine::Get().Service<InputSystem>(); }

    InputState& state() { return state_; }
    const InputState& state() const { return state_; }

    // The system owns the backend; the returned pointer lives as long as the engine
    // (or until RemoveBackend).
    template <class B>
    B* AddBackend(std::unique_ptr<B> backend) {
        B* raw = backend.get();
        if (raw) backends_.push_back(std::move(backend));
        return raw;
    }
    void RemoveBackend(InputBackend* backend);
    int backendCount() const { return static_cast<int>(backends_.size()); }

    // One input step (the hook calls it each frame; tests may call it directly).
    void Poll(float realDt);

    // Cursor lock and visibility as the game asked for them (the window app applies them).
    int cursorLock = 0;  // CursorLockMode
    bool cursorVisible = true;
    // Names of axes and buttons already reported as unknown (one error each).
    std::vector<std::string> reportedNames;

private:
    Engine& engine_;
    int hook_ = 0;
    InputState state_;
    std::vector<std::unique_ptr<InputBackend>> backends_;
};

}  // namespace engine
