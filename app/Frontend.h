#pragma once
// What a run's frame loop asks of the program's front end, the window; a
// headless run has none.
#include <string>

namespace engine {
class Engine;
}

namespace shamble_app {

class Frontend {
public:
    virtual ~Frontend() = default;
    // Before the engine's tick; false once the person closed the window.
    virtual bool BeforeTick(engine::Engine& engine) = 0;
    // After the tick: the frame is drawn and shown.
    virtual void AfterTick(engine::Engine& engine) = 0;
    // At the end of the run; false with a sentence in `error`.
    virtual bool Finish(std::string& error) = 0;
};

}  // namespace shamble_app
