#pragma once
// The developer overlay of the window mode (F1): frame times and the slowest
// frame, live zombies, pool use, the active scene and the shown UI elements,
// the time scale, and a pause with a single-frame step. Drawn with Dear ImGui
// after everything else; while it is shown it takes the mouse and keys that
// land on it.
#include "engine/gfx/DrawPass.h"
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Window;
}

namespace shamble_app {

class DevOverlay : public engine::DrawPass, public engine::WindowEventListener {
public:
    // Null with a sentence in `error` when Dear ImGui cannot start on this window.
    static std::unique_ptr<DevOverlay> Open(engine::Window& window, std::string& error);
    ~DevOverlay() override;

    bool OnEvent(const SDL_Event& event) override;
    void Draw(engine::Engine& engine, const engine::FrameView& view) override;

    // The real time the last frame took, tick and drawing, in milliseconds.
    void RecordFrame(double ms);
    bool shown() const { return shown_; }
    void SetShown(bool shown) { shown_ = shown; }
    // The game stands still while paused; a step lets one frame through.
    bool paused() const { return paused_; }
    // True once per requested step.
    bool TakeStep();

    // Over the frames kept: the mean and the slowest, in milliseconds.
    double meanMs() const;
    double slowestMs() const;

private:
    DevOverlay() = default;

    engine::Window* window_ = nullptr;
    bool shown_ = false;
    bool paused_ = false;
    bool step_ = false;
    static constexpr int kFrames = 240;
    std::array<float, kFrames> frames_{};
    int frameCount_ = 0;
    int next_ = 0;
    std::vector<std::string> lines_;
};

}  // namespace shamble_app
