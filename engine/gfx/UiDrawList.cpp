/*
 * Build turns the UI of the loaded scenes into one vertex array plus two indexes over it: batches
 * for drawing and items for inspection. It collects each object with a widget component, then
 * passes the world-space and screen-space ones in turn to Widget, which emits their parts back to
 * front through Quad. Quad extends the last batch and the last item, so BeginItem has to run
 * before it. The arrays are emptied but not freed on each Build, so pointers and references into
 * them hold only until the next one.
 */
#include "engine/gfx/UiDrawList.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIElement.h"
#include <algorithm>

namespace engine {

namespace {

// Walks from the object itself up to the root. Each alpha is clamped before it is multiplied, so a
// value above 1 cannot undo a parent's fade: 0.5 under 0.5 gives 0.25, and 3 under 0.5 gives 0.5.
float FadeOf(const GameObject& go) {
    float a = 1;
    for (const Transform* t = &go.transform(); t; t = t->parent())
        if (const UIElement* e = t->gameObject().GetComponent<UIElement>()) a *= std::clamp(e->alpha, 0.0f, 1.0f);
    return a;
}

Color WithAlpha(Color c, float a) {
    c.a *= a;
    return c;
}

}  // namespace

UiDrawList::UiDrawList() {
    vertices_.reserve(6 * 256);
    batches_.reserve(32);
    items_.reserve(64);
    objects_.reserve(256);
    glyphs_.reserve(256);
}

const UiDrawList::Item* UiDrawList::Find(const GameObject* object) const {
    for (const Item& i : items_)
        if (i.object == object) return &i;
    return nullptr;
}

void UiDrawList::Build(const Engine& engine, const Font* font) {
    font_ = font;
    vertices_.clear();
    batches_.clear();
    items_.clear();
    objects_.clear();
    engine.ForEachObject(
        [this](GameObject* go) {
            // Stops at the first match, so an object holding both a Button and an Image is queued
            // once.
            for (const auto& c : go->components())
                if (dynamic_cast<const Graphic*>(c.get()) || dynamic_cast<const Slider*>(c.get()) ||
                    dynamic_cast<const Button*>(c.get())) {
                    objects_.push_back(go);
                    return;
                }
        },
        false);
    // World space first so that the screen-space UI lies over the picture.
    for (int pass = 0; pass < 2; ++pass)
        for (GameObject* go : objects_) {
            const Canvas* canvas = go->GetComponentInParent<Canvas>();
            // An object without a canvas counts as world space. The comparison lets each object
            // through in exactly one of the two passes.
            if ((canvas && canvas->isScreenSpace()) == (pass == 1)) Widget(*go, pass == 1);
        }
}

void UiDrawList::BeginItem(const GameObject* go) {
    // Parts of one widget, such as an image and its text, share an item.
    if (!items_.empty() && items_.back().object == go) return;
    Item item;
    item.object = go;
    // Inverted bounds, so the first corner added sets both min and max.
    item.min = Vec3(1e30f);
    item.max = Vec3(-1e30f);
    items_.push_back(item);
}

void UiDrawList::Widget(GameObject& go, bool screenSpace) {
    const float fade = FadeOf(go);
    // A fully faded widget adds no item either, so Find returns null for it.
    if (fade <= 0) return;
    const RectTransform* rect = go.GetComponent<RectTransform>();
    const Mat4& m = go.transform().localToWorldMatrix();
    const Vec2 rmin = rect ? rect->localMin() : Vec2(0);
    const Vec2 rmax = rect ? rect->localMax() : Vec2(0);
    const Image* image = go.GetComponent<Image>();

    if (image && image->isShown() && rect) {
        const float fill = std::clamp(image->fillAmount, 0.0f, 1.0f);
        // Fills from the left edge: with x from 10 to 110 and a fill of 0.25, the quad ends at 35.
        const Vec2 max{rmin.x + (rmax.x - rmin.x) * fill, rmax.y};
        BeginItem(&go);
        Quad(m, rmin, max, {0, 0}, {1, 1}, WithAlpha(image->color, fade), screenSpace, Texture::White);
    }
    // An Image component suppresses the plate even while it is not shown.
    if (const Button* button = go.GetComponent<Button>(); button && !image && rect && button->isActiveAndEnabled()) {
        BeginItem(&go);
        Quad(m, rmin, rmax, {0, 0}, {1, 1}, WithAlpha(button->interactable ? kButtonPlate : kButtonPlateOff, fade),
             screenSpace, Texture::White);
    }
    if (const Slider* slider = go.GetComponent<Slider>(); slider && rect && slider->isActiveAndEnabled()) {
        BeginItem(&go);
        Quad(m, rmin, rmax, {0, 0}, {1, 1}, WithAlpha(kSliderBack, fade), screenSpace, Texture::White);
        const float t = std::clamp(slider->normalizedValue(), 0.0f, 1.0f);
        if (t > 0) {
            // The fill sits inside the background with a small margin.
            const float inset = std::min(rmax.x - rmin.x, rmax.y - rmin.y) * 0.1f;
            // For a 200 by 20 slider at 0.5 the inset is 2, and the fill is 98 wide (half of 196)
            // and 16 high.
            const Vec2 a{rmin.x + inset, rmin.y + inset};
            const Vec2 b{a.x + (rmax.x - rmin.x - 2 * inset) * t, rmax.y - inset};
            Quad(m, a, b, {0, 0}, {1, 1}, WithAlpha(kSliderFill, fade), screenSpace, Texture::White);
        }
    }
    const Text* text = go.GetComponent<Text>();
    if (text && font_ && text->isShown() && !text->text.empty() && text->fontSize > 0) {
        glyphs_.clear();
        const Vec2 block = font_->Layout(text->text, glyphs_);
        const float scale = float(text->fontSize);
        // Centred in its rectangle (on its position when it has none).
        const Vec2 centre = (rmin + rmax) * 0.5f;
        // The first baseline: half the block up from the centre, then down by the ascent. With a
        // block of 4 by 1.2, an ascent of 0.9 and size 10, it lies 20 left of the centre and 3
        // below it.
        const Vec2 origin{centre.x - block.x * scale * 0.5f,
                          centre.y + block.y * scale * 0.5f - font_->ascent() * scale};
        BeginItem(&go);
        const Color c = WithAlpha(text->color, fade);
        for (const Font::Glyph& g : glyphs_)
            Quad(m, origin + g.min * scale, origin + g.max * scale, g.uvMin, g.uvMax, c, screenSpace, Texture::Font);
    }
}

void UiDrawList::Quad(const Mat4& m, Vec2 min, Vec2 max, Vec2 uv0, Vec2 uv1, Color c, bool screenSpace,
                      Texture tex) {
    // Only neighbouring quads are merged, since gathering all quads of one texture would break the
    // stacking order. Two plates with labels, drawn in turn, make four batches.
    if (batches_.empty() || batches_.back().screenSpace != screenSpace || batches_.back().texture != tex)
        batches_.push_back({screenSpace, tex, int(vertices_.size()), 0});
    // uv0 is the atlas's top left, drawn at the quad's top left.
    const Vec3 p00 = Vec3(m * Vec4(min.x, min.y, 0, 1));
    const Vec3 p10 = Vec3(m * Vec4(max.x, min.y, 0, 1));
    const Vec3 p11 = Vec3(m * Vec4(max.x, max.y, 0, 1));
    const Vec3 p01 = Vec3(m * Vec4(min.x, max.y, 0, 1));
    const UiVertex v00{p00, {uv0.x, uv1.y}, c}, v10{p10, {uv1.x, uv1.y}, c};
    const UiVertex v11{p11, {uv1.x, uv0.y}, c}, v01{p01, {uv0.x, uv0.y}, c};
    // Two triangles sharing the v00 to v11 diagonal, written out in full because the list has no
    // index array.
    vertices_.insert(vertices_.end(), {v00, v10, v11, v00, v11, v01});
    batches_.back().count += 6;
    Item& item = items_.back();
    // All four corners are needed, as the matrix may rotate the rectangle.
    for (const Vec3& p : {p00, p10, p11, p01}) {
        item.min = glm::min(item.min, p);
        item.max = glm::max(item.max, p);
    }
    item.color = c;
    ++item.quads;
}

}  // namespace engine
