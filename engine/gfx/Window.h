#pragma once
// The desktop window: an SDL2 window with an OpenGL 3.3 core context (through
// libepoxy), the scene pass drawn from the main camera, the extra passes
// drawn after it, and the window's events handed to listeners. One frame is
// PumpEvents, the engine's Tick, then DrawFrame.
//
// Frames are drawn into an off-screen target and copied to the window, so
// the last frame can be read back (a screenshot) after it has been shown.
#include "engine/gfx/DrawPass.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace engine {

class SceneRenderer;

struct WindowOptions {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    std::string title = "shamble";
};

class Window {
public:
    // Opens the window and its context. Null, with one sentence in `error`,
    // when there is no display, no OpenGL 3.3 core context, or the version
    // found is older.
    static std::unique_ptr<Window> Open(const WindowOptions& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdlWindow() const { return window_; }
    // The SDL_GLContext (a void*), current on the main thread.
    void* glContext() const { return context_; }
    // The drawable size in pixels (also Screen::width()/height()).
    int width() const { return width_; }
    int height() const { return height_; }
    // "4.5 (Core Profile) Mesa 22.3.6" and the like.
    const std::string& glVersion() const { return glVersion_; }

    // Not owned; a pass or listener removes itself before it goes.
    void AddPass(DrawPass* pass, int order = 0);
    void RemovePass(DrawPass* pass);
    void AddEventListener(WindowEventListener* listener, int order = 0);
    void RemoveEventListener(WindowEventListener* listener);

    // Hands the queued events to the listeners; false once the window was
    // asked to close.
    bool PumpEvents();
    bool closeRequested() const { return closeRequested_; }

    // Draws the frame from the main camera (the scene, then the passes) and
    // shows it.
    void DrawFrame(Engine& engine);
    // The view of the last drawn frame.
    const FrameView& lastView() const { return view_; }
    SceneRenderer& sceneRenderer() { return *scene_; }

    // The last drawn frame as RGBA rows, top row first.
    bool ReadLastFrame(std::vector<std::uint8_t>& rgba, int& width, int& height);
    // Writes the last drawn frame as PNG; false with a sentence in `error`.
    bool SaveScreenshot(const std::string& path, std::string& error);

    // The view of a camera for a viewport of this size (the camera's own
    // field of view and clip planes; OpenGL's depth range).
    static FrameView ViewOf(const Camera* camera, int width, int height);

private:
    Window() = default;
    bool MakeTarget(std::string& error);
    void FreeTarget();
    void Resized();

    template <class T>
    struct Ordered {
        T* item;
        int order;
    };
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::string glVersion_;
    bool closeRequested_ = false;
    bool drawn_ = false;
    unsigned fbo_ = 0, colour_ = 0, depth_ = 0;
    int targetWidth_ = 0, targetHeight_ = 0;
    std::vector<Ordered<DrawPass>> passes_;
    std::vector<Ordered<WindowEventListener>> listeners_;
    std::unique_ptr<SceneRenderer> scene_;
    FrameView view_;
};

}  // namespace engine
