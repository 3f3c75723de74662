#pragma once
// A TrueType font baked once into a single-channel atlas for the printable
// ASCII range. Layout works in "em" units: a line is 1 high, so a Text of
// font size S is laid out at S units per em. Characters outside the range
// are drawn as '?'.
#include "engine/core/Types.h"
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Font {
public:
    struct Glyph {
        Vec2 min, max;      // the quad, em units, y up, origin at the first line's baseline
        Vec2 uvMin, uvMax;  // in the atlas, v down
    };

    // The bundled system font (DejaVu Sans, from the fonts-dejavu-core
    // package), or the file named by SHAMBLE_FONT.
    static std::string DefaultPath();
    // Null with one sentence in `error` when the file cannot be read or is
    // not a font.
    static std::unique_ptr<Font> Load(const std::string& path, std::string& error);

    // Appends the glyph quads of `text`; lines break at '\n'. Returns the
    // laid-out block's size in em (widest line, line count).
    Vec2 Layout(std::string_view text, std::vector<Glyph>& out) const;
    Vec2 Measure(std::string_view text) const;
    // Ascent of a line in em (the baseline's distance below the line's top).
    float ascent() const { return ascent_; }

    int atlasSize() const { return atlasSize_; }
    const std::vector<std::uint8_t>& atlas() const { return atlas_; }

private:
    struct Baked {
        float x0, y0, x1, y1;  // atlas pixels
        float xoff, yoff, advance;
    };
    Font() = default;
    Vec2 LayoutImpl(std::string_view text, std::vector<Glyph>* out) const;

    static constexpr int kFirst = 32;
    static constexpr int kCount = 95;
    static constexpr float kPixelHeight = 48;
    int atlasSize_ = 512;
    float ascent_ = 0.8f;
    Baked baked_[kCount]{};
    std::vector<std::uint8_t> atlas_;
};

}  // namespace engine
