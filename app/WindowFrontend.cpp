#include "app/WindowFrontend.h"

#include "app/Options.h"
#include "engine/core/Engine.h"
#include "engine/gfx/DesktopInput.h"
#include "engine/xr/DesktopInputBackend.h"
#include "engine/xr/InputSystem.h"
#include <thread>

namespace shamble_app {

// The desktop input sees the events the window's other listeners leave.
constexpr int kDesktopInputOrder = 1000;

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
    f->screenshot_ = o.screenshot;
    f->pace_ = o.screenshot.empty();
    f->frame_ = std::chrono::duration<double>(o.frameDt);
    return f;
}

WindowFrontend::~WindowFrontend() {
    if (window_ && input_) window_->RemoveEventListener(input_.get());
}

bool WindowFrontend::BeforeTick() {
    if (!window_->PumpEvents()) return false;
    input_->BeforeTick();
    return true;
}

void WindowFrontend::AfterTick(engine::Engine& engine) {
    window_->DrawFrame(engine);
    if (!pace_) return;
    const auto now = std::chrono::steady_clock::now();
    if (next_ == std::chrono::steady_clock::time_point{} || now > next_ + frame_ * 4) next_ = now;  // started, or fell behind
    next_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(frame_);
    if (next_ > now) std::this_thread::sleep_until(next_);
}

bool WindowFrontend::Finish(std::string& error) {
    if (screenshot_.empty()) return true;
    return window_->SaveScreenshot(screenshot_, error);
}

}  // namespace shamble_app
