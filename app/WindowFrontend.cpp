/*
 * Ties the window, desktop input, UI pass and developer overlay to the run's frame loop.
 * BeforeTick pumps events, holds the loop while the overlay is paused and hands input over;
 * AfterTick draws, records the frame's time and waits for the next one to be due. The window is
 * given plain pointers to the other parts, so the destructor detaches them before they are
 * destroyed.
 */
#include "app/WindowFrontend.h"

#include "app/DevOverlay.h"
#include "app/Options.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/gfx/DesktopInput.h"
#include "engine/gfx/UiPass.h"
#include "engine/xr/DesktopInputBackend.h"
#include "engine/xr/InputSystem.h"
#include <thread>

namespace shamble_app {

// The overlay sees the window's events first; the desktop input gets what
// it leaves. The UI is drawn over the scene, the overlay over everything.
constexpr int kOverlayOrder = 0;
constexpr int kDesktopInputOrder = 1000;
constexpr int kUiPassOrder = 100;
constexpr int kOverlayPassOrder = 1000;

WindowFrontend::WindowFrontend() = default;

std::unique_ptr<WindowFrontend> WindowFrontend::Open(const Options& o, bool scripted, std::string& error) {
    engine::WindowOptions wo;
    wo.width = o.windowWidth;
    wo.height = o.windowHeight;
    wo.fullscreen = o.fullscreen;
    std::unique_ptr<WindowFrontend> f(new WindowFrontend());
    f->window_ = engine::Window::Open(wo, error);
    if (!f->window_) return nullptr;
    auto* backend = engine::InputSystem::Get().AddBackend(std::make_unique<engine::DesktopInputBackend>());
    f->input_ = std::make_unique<engine::DesktopInput>(*f->window_, *backend, !scripted);
    f->window_->AddEventListener(f->input_.get(), kDesktopInputOrder);
    f->ui_ = std::make_unique<engine::UiPass>();
    if (!f->ui_->Init(error)) return nullptr;
    f->window_->AddPass(f->ui_.get(), kUiPassOrder);
    std::string overlayError;
    f->overlay_ = DevOverlay::Open(*f->window_, overlayError);
    // The overlay is optional: without it the window still opens, and later uses of overlay_ test
    // for null.
    if (f->overlay_) {
        f->window_->AddEventListener(f->overlay_.get(), kOverlayOrder);
        f->window_->AddPass(f->overlay_.get(), kOverlayPassOrder);
    } else {
        engine::Log::Warning("no developer overlay: {0}", overlayError);
    }
    f->screenshot_ = o.screenshot;
    // A run that ends in a screenshot is not held to real time and goes as fast as it can.
    f->pace_ = o.screenshot.empty();
    f->frame_ = std::chrono::duration<double>(o.frameDt);
    return f;
}

WindowFrontend::~WindowFrontend() {
    // window_ is null when Open failed to create it, and then nothing was registered.
    if (!window_) return;
    if (input_) window_->RemoveEventListener(input_.get());
    if (ui_) window_->RemovePass(ui_.get());
    if (overlay_) {
        window_->RemoveEventListener(overlay_.get());
        window_->RemovePass(overlay_.get());
    }
}

bool WindowFrontend::BeforeTick(engine::Engine& engine) {
    if (!window_->PumpEvents()) return false;
    // No tick runs in here, so the game stands still. Events and drawing must go on, because the
    // pause box and the step button are in the overlay. A step leaves the loop for one tick, and
    // the next call waits here again.
    while (overlay_ && overlay_->paused() && !overlay_->TakeStep()) {
        window_->DrawFrame(engine);
        Pace();
        if (!window_->PumpEvents()) return false;
    }
    // Taken after the pause loop, so time spent paused does not count as a slow frame. AfterTick
    // likewise records before it sleeps in Pace.
    frameStart_ = std::chrono::steady_clock::now();
    input_->BeforeTick();
    return true;
}

void WindowFrontend::AfterTick(engine::Engine& engine) {
    window_->DrawFrame(engine);
    if (overlay_)
        overlay_->RecordFrame(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart_).count());
    Pace();
}

void WindowFrontend::Pace() {
    if (!pace_) return;
    const auto now = std::chrono::steady_clock::now();
    // A small delay keeps the old schedule, so the next frames catch up. At 1/60 s a frame, being
    // more than about 67 ms late restarts the schedule from now, which avoids a burst of frames
    // without any wait.
    if (next_ == std::chrono::steady_clock::time_point{} || now > next_ + frame_ * 4) next_ = now;  // started, or fell behind
    next_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(frame_);
    if (next_ > now) std::this_thread::sleep_until(next_);
}

bool WindowFrontend::Finish(std::string& error) {
    if (screenshot_.empty()) return true;
    return window_->SaveScreenshot(screenshot_, error);
}

}  // namespace shamble_app
