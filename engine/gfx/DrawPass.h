#pragma once
// What the window hands to code that draws on top of the scene (the UI, the
// developer overlay) and to code that wants the window's events first. Kept
// free of SDL and OpenGL headers: the window and its context are opaque here
// (Window.h gives them to code that needs them).
#include "engine/core/Types.h"

union SDL_Event;

namespace engine {

class Camera;
class Engine;

// The camera a frame is drawn from. With no camera in the scenes, `camera`
// is null and the matrices are identities.
struct FrameView {
    const Camera* camera = nullptr;
    Mat4 view{1};            // world to camera space (+Z forward, left-handed)
    Mat4 projection{1};      // camera space to OpenGL clip space (depth -1..1)
    Mat4 viewProjection{1};  // projection * view
    Vec3 cameraPosition{0};
    Quat cameraRotation = kIdentity;
    int width = 0;  // the viewport in pixels
    int height = 0;
};

// A pass drawn after the scene and before the frame is shown, in ascending
// order. On entry the frame's target is bound with its full viewport, depth
// test and writes on, blending off, back faces culled; a pass leaves the
// state as it found it, apart from the bound program, buffers and textures.
class DrawPass {
public:
    virtual ~DrawPass() = default;
    virtual void Draw(Engine& engine, const FrameView& view) = 0;
};

// Gets every window event before the game's desktop input does, in
// ascending order. Returning true consumes the event: later listeners and
// the game do not see it (an overlay under the mouse takes its clicks).
class WindowEventListener {
public:
    virtual ~WindowEventListener() = default;
    virtual bool OnEvent(const SDL_Event& event) = 0;
};

}  // namespace engine
