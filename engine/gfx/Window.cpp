/*
 * Opens an SDL window with an OpenGL context, draws each frame off-screen and copies it to the
 * window. Open makes the pieces in order (video, window, context, target, scene renderer) and the
 * destructor takes them down, so a half-built window cleans up too. PumpEvents records a new size
 * in width_ and height_; the next DrawFrame compares it with the target's size and rebuilds the
 * target before drawing. The scene and then the passes share one FrameView and one framebuffer,
 * which ReadLastFrame reads afterwards.
 */
#include "engine/gfx/Window.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/gfx/Image.h"
#include "engine/gfx/SceneRenderer.h"
#include "engine/render/Camera.h"
#include <SDL.h>
#include <algorithm>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {
namespace {

// SDL's video subsystem is started by the first window and stopped with it.
int gVideoUsers = 0;

// Counts one user of SDL's video subsystem and starts it for the first. A true return must be
// paired with one StopVideo; a false one leaves the count at 0 and needs none.
bool StartVideo(std::string& error) {
    if (gVideoUsers > 0) {
        ++gVideoUsers;
        return true;
    }
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool named = asked && *asked;
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset. A driver named in SDL_VIDEODRIVER skips this test, since
    // one such as offscreen needs no display server.
    if (!named && !(x11 && *x11) && !(wayland && *wayland)) {
        error = "no display to open a window on (DISPLAY is not set; run under xvfb-run for a virtual one)";
        return false;
    }
    // With only an X display, SDL need not probe for Wayland first.
    if (!named && !(wayland && *wayland)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ++gVideoUsers;
    // Ctrl+C stays the terminal's: the program ends as it does headless.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display to open a window on (") + SDL_GetError() + ")";
        gVideoUsers = 0;
        return false;
    }
    // Without a display SDL falls back to drawing nowhere; that is only
    // wanted when asked for by name (SDL_VIDEODRIVER=offscreen).
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver != "x11" && driver != "wayland" && !named) {
        error = "no display to open a window on (set DISPLAY, or run under xvfb-run)";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        gVideoUsers = 0;
        return false;
    }
    return true;
}

void StopVideo() {
    // With two windows open, closing one takes the count from 2 to 1 and SDL keeps running; a call
    // at 0 does nothing.
    if (gVideoUsers > 0 && --gVideoUsers == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Keeps the list sorted by rising order. upper_bound finds the first entry with a greater order,
// so equal orders keep the sequence they were added in: a new 0 put into 0, 0, 10 lands at index
// 2.
template <class T>
void InsertOrdered(std::vector<T>& list, T entry) {
    auto at = std::upper_bound(list.begin(), list.end(), entry, [](const T& a, const T& b) { return a.order < b.order; });
    list.insert(at, entry);
}

}  // namespace

std::unique_ptr<Window> Window::Open(const WindowOptions& o, std::string& error) {
    if (o.width <= 0 || o.height <= 0) {
        error = "the window size " + std::to_string(o.width) + "x" + std::to_string(o.height) + " is not valid";
        return nullptr;
    }
    if (!StartVideo(error)) return nullptr;
    // From here w answers for the user counted by StartVideo: an early return destroys it, and the
    // destructor calls StopVideo after releasing whatever was made.
    std::unique_ptr<Window> w(new Window());
    // SDL uses these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    if (!w->window_) {
        error = std::string("cannot open a window (") + SDL_GetError() + ")";
        return nullptr;
    }
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        error = std::string("cannot make an OpenGL 3.3 core context (") + SDL_GetError() + ")";
        return nullptr;
    }
    // epoxy reports ten times the major version plus the minor, so 3.3 is 33 and 4.5 is 45. OpenGL
    // ES is turned down whatever its number.
    const int version = epoxy_gl_version();
    const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    w->glVersion_ = text ? text : "unknown";
    if (!epoxy_is_desktop_gl() || version < 33) {
        error = "OpenGL 3.3 or later is needed, this display has " + w->glVersion_;
        return nullptr;
    }
    // Frames go out as fast as they are drawn; the app paces them.
    SDL_GL_SetSwapInterval(0);
    w->Resized();
    if (!w->MakeTarget(error)) return nullptr;
    w->scene_ = std::make_unique<SceneRenderer>();
    if (!w->scene_->Init(error)) return nullptr;
    return w;
}

Window::~Window() {
    scene_.reset();  // its GL objects go while the context lives
    // Makes no OpenGL call while the names are 0, as when Open failed before there was a context.
    FreeTarget();
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    StopVideo();
}

void Window::AddPass(DrawPass* pass, int order) {
    if (pass) InsertOrdered(passes_, Ordered<DrawPass>{pass, order});
}

void Window::RemovePass(DrawPass* pass) {
    std::erase_if(passes_, [&](const Ordered<DrawPass>& p) { return p.item == pass; });
}

// Listeners with a lower order see an event first; one that returns true from OnEvent keeps it
// from those after it.
void Window::AddEventListener(WindowEventListener* listener, int order) {
    if (listener) InsertOrdered(listeners_, Ordered<WindowEventListener>{listener, order});
}

void Window::RemoveEventListener(WindowEventListener* listener) {
    std::erase_if(listeners_, [&](const Ordered<WindowEventListener>& l) { return l.item == listener; });
}

bool Window::PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) closeRequested_ = true;
        // Done before the listeners run, so that one reading width() during this event gets the
        // new size.
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Resized();
        // A listener may remove itself (or another) while it handles one.
        for (std::size_t i = 0; i < listeners_.size(); ++i)
            if (listeners_[i].item->OnEvent(e)) break;
    }
    return !closeRequested_;
}

void Window::Resized() {
    // These are pixels, which can outnumber the window's own units on a high-DPI display. The
    // floor of 1 keeps the target from being made with a zero size.
    SDL_GL_GetDrawableSize(window_, &width_, &height_);
    width_ = std::max(width_, 1);
    height_ = std::max(height_, 1);
    // The cameras' aspect and screen projections follow the window.
    Screen::SetResolution(width_, height_);
}

bool Window::MakeTarget(std::string& error) {
    FreeTarget();
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &colour_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        error = "cannot make the frame's drawing target (OpenGL status " + std::to_string(status) + ")";
        return false;
    }
    targetWidth_ = width_;
    targetHeight_ = height_;
    // The new storage holds no picture yet, so ReadLastFrame refuses until DrawFrame has completed
    // once.
    drawn_ = false;
    return true;
}

void Window::FreeTarget() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colour_) glDeleteRenderbuffers(1, &colour_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    fbo_ = colour_ = depth_ = 0;
}

FrameView Window::ViewOf(const Camera* camera, int width, int height) {
    FrameView v;
    v.width = width;
    v.height = height;
    v.camera = camera;
    if (!camera) return v;
    const Transform& t = camera->transform();
    v.cameraPosition = t.position();
    v.cameraRotation = t.rotation();
    v.view = camera->worldToCameraMatrix();
    // 1280 by 720 gives about 1.78; a height of 0 is taken as 1 to avoid dividing by zero.
    const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    // Left-handed, with depth from -1 to 1. glm takes the vertical angle in radians, so 60 degrees
    // go in as about 1.047.
    v.projection = glm::perspectiveLH_NO(camera->fieldOfView * math::kDeg2Rad, aspect, camera->nearClipPlane,
                                         camera->farClipPlane);
    v.viewProjection = v.projection * v.view;
    return v;
}

void Window::DrawFrame(Engine& engine) {
    if (targetWidth_ != width_ || targetHeight_ != height_) {
        std::string error;
        if (!MakeTarget(error)) {
            Log::Error("Window: {}", error);
            return;
        }
    }
    view_ = ViewOf(Camera::main(), width_, height_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
    scene_->Draw(engine, view_);
    // The passes start from this state whatever the scene's drawing left set. It is set once,
    // before the loop, so what one pass changes the next one inherits.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    for (std::size_t i = 0; i < passes_.size(); ++i) passes_[i].item->Draw(engine, view_);
    // Both rectangles have the same size, so pixels are copied one to one. The copy has to come
    // before the swap, which shows framebuffer 0.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    SDL_GL_SwapWindow(window_);
    drawn_ = true;
}

bool Window::ReadLastFrame(std::vector<std::uint8_t>& rgba, int& width, int& height) {
    if (!drawn_) return false;
    // The target's size, not the window's: after a resize event width_ is already new while the
    // last picture still has the old size.
    width = targetWidth_;
    height = targetHeight_;
    rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // OpenGL's rows start at the bottom; images start at the top.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // Swaps mirrored rows up to the middle: with height 5, rows 0 and 4, then 1 and 3, while row 2
    // stays.
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                         rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                         rgba.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row));
    // The frame is shown opaque, whatever alpha the drawing left.
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return true;
}

bool Window::SaveScreenshot(const std::string& path, std::string& error) {
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    if (!ReadLastFrame(rgba, w, h)) {
        error = "no frame was drawn";
        return false;
    }
    return WritePng(path, rgba, w, h, error);
}

}  // namespace engine
