#pragma once
// Draws the UI (UiDrawList) over the scene: world-space widgets from the
// frame's camera, tested against the scene's depth but not writing it (a
// health bar behind a pillar is hidden), then the screen-space ones in
// pixels on top. Texts use the default font; without it they are left out
// after one error.
#include "engine/gfx/DrawPass.h"
#include "engine/gfx/Font.h"
#include "engine/gfx/UiDrawList.h"
#include <memory>
#include <string>

namespace engine {

class UiPass : public DrawPass {
public:
    UiPass();
    ~UiPass() override;
    // Compiles its program and uploads the font; needs the current context.
    // False with a sentence in `error` when the program does not build (a
    // missing font is only logged: the UI is still drawn without texts).
    bool Init(std::string& error);
    void Draw(Engine& engine, const FrameView& view) override;

    const UiDrawList& drawList() const { return list_; }

private:
    struct Gl;
    std::unique_ptr<Gl> gl_;
    std::unique_ptr<Font> font_;
    UiDrawList list_;
};

}  // namespace engine
