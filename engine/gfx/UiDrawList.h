#pragma once
// The UI of the loaded scenes as coloured, textured triangles: images,
// texts, sliders and button plates, in hierarchy order so that a label drawn
// after its plate sits on it. Built on the CPU each frame (no OpenGL here),
// so tests can read what would be drawn; UiPass uploads and draws it.
//
// A widget's alpha is multiplied by the `alpha` of every UIElement above it
// (the fades of menus and popups). World-space widgets come first, then the
// screen-space ones, whose positions are pixels.
#include "engine/core/Types.h"
#include "engine/gfx/Font.h"
#include <cstdint>
#include <vector>

namespace engine {

class Engine;
class GameObject;

struct UiVertex {
    Vec3 position;
    Vec2 uv;
    Color color;
};

class UiDrawList {
public:
    enum class Texture : std::uint8_t { White, Font };
    // A run of triangles sharing a space and a texture.
    struct Batch {
        bool screenSpace = false;
        Texture texture = Texture::White;
        int first = 0;  // vertex index
        int count = 0;  // vertices
    };
    // What one widget added, for tests and the overlay.
    struct Item {
        const GameObject* object = nullptr;
        Vec3 min, max;  // the bounds of its quads (world units or pixels)
        Color color;    // of its last quad, alpha included
        int quads = 0;
    };

    // Plates of buttons with no image of their own.
    static constexpr Color kButtonPlate{0.16f, 0.24f, 0.38f, 0.92f};
    static constexpr Color kButtonPlateOff{0.3f, 0.3f, 0.3f, 0.6f};
    static constexpr Color kSliderBack{0.08f, 0.08f, 0.08f, 0.75f};
    static constexpr Color kSliderFill{0.95f, 0.72f, 0.2f, 0.95f};

    UiDrawList();
    // `font` may be null: texts are then left out.
    void Build(const Engine& engine, const Font* font);

    const std::vector<UiVertex>& vertices() const { return vertices_; }
    const std::vector<Batch>& batches() const { return batches_; }
    const std::vector<Item>& items() const { return items_; }
    // The item of an object, or null.
    const Item* Find(const GameObject* object) const;

private:
    void Widget(GameObject& go, bool screenSpace);
    void Quad(const Mat4& m, Vec2 min, Vec2 max, Vec2 uv0, Vec2 uv1, Color c, bool screenSpace, Texture tex);
    void BeginItem(const GameObject* go);

    const Font* font_ = nullptr;
    std::vector<UiVertex> vertices_;
    std::vector<Batch> batches_;
    std::vector<Item> items_;
    std::vector<GameObject*> objects_;
    std::vector<Font::Glyph> glyphs_;
};

}  // namespace engine
