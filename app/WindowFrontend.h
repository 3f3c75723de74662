#pragma once
// The program's window mode: opens the window, feeds its keyboard and mouse
// to the game through the desktop input backend, draws each frame after the
// engine's tick and paces the frames to real time.
#include "app/Frontend.h"
#include "engine/gfx/Window.h"
#include <chrono>
#include <memory>
#include <string>

namespace engine {
class DesktopInput;
class Engine;
class UiPass;
}  // namespace engine

namespace shamble_app {

class DevOverlay;
struct Options;

class WindowFrontend : public Frontend {
public:
    // Null with a sentence in `error` when the window cannot be had.
    // `scripted`: an input script drives the game, the mouse aims only when
    // it moves.
    static std::unique_ptr<WindowFrontend> Open(const Options& options, bool scripted, std::string& error);
    ~WindowFrontend() override;

    engine::Window& window() { return *window_; }
    // Null when Dear ImGui could not start (logged; the game plays on).
    DevOverlay* overlay() { return overlay_.get(); }

    // Before the engine's tick: the window's events; false once it was closed.
    // While the developer overlay holds the game paused, it keeps drawing
    // the standing frame here and returns when a step or a resume lets the
    // next tick through.
    bool BeforeTick(engine::Engine& engine) override;
    // After the tick: draws and shows the frame, then waits out the rest of
    // the frame's real time (not when taking a screenshot: tests run flat out).
    void AfterTick(engine::Engine& engine) override;
    // Writes the last frame when --screenshot asked for it; false with a
    // sentence in `error`.
    bool Finish(std::string& error) override;

private:
    WindowFrontend();
    void Pace();

    std::unique_ptr<engine::Window> window_;
    std::unique_ptr<engine::DesktopInput> input_;
    std::unique_ptr<engine::UiPass> ui_;
    std::unique_ptr<DevOverlay> overlay_;
    std::chrono::steady_clock::time_point frameStart_{};
    std::string screenshot_;
    bool pace_ = true;
    std::chrono::duration<double> frame_{1.0 / 60.0};
    std::chrono::steady_clock::time_point next_{};
};

}  // namespace shamble_app
