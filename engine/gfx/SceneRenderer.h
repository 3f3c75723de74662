#pragma once
// The scene pass: everything engine/render and engine/fx describe, drawn
// from one camera with a simple forward pass.
#include "engine/gfx/DrawPass.h"
#include <memory>
#include <string>

namespace engine {

class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    // Compiles the programs; needs the current OpenGL context.
    bool Init(std::string& error);
    void Draw(Engine& engine, const FrameView& view);

    // The colour an object without a model of its own is drawn in, from its
    // colliders: one colour per physics layer.
    static Color StandInColor(int layer);

    // What the last Draw drew, for the overlay and the benchmark.
    struct Stats {
        int drawn = 0;      // meshes and stand-ins drawn
        int culled = 0;     // left out by the camera's frustum
        int standIns = 0;   // objects drawn from their colliders
        int particles = 0;  // particle quads
        int lines = 0;      // line renderers
        double cpuMs = 0;   // CPU time of the pass
    };
    const Stats& stats() const { return stats_; }

private:
    struct Gl;
    std::unique_ptr<Gl> gl_;
    Stats stats_;
};

}  // namespace engine
