/*
 * Reads a font file, bakes its glyphs into one atlas with stb_truetype and lays text out from the
 * baked table. Load fills the atlas and the table before it hands the font out, and LayoutImpl
 * then walks the text once for both callers: Layout wants quads, Measure only the size. Baked
 * pixel measures are divided by kPixelHeight to give em units and by the atlas size to give
 * texture coordinates.
 */
#include "engine/gfx/Font.h"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

// Private to this file: Dear ImGui carries its own copy of the same library.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace engine {

std::string Font::DefaultPath() {
    if (const char* p = std::getenv("SHAMBLE_FONT"); p && *p) return p;
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

std::unique_ptr<Font> Font::Load(const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = fmt::format("cannot read the font file {}", path);
        return nullptr;
    }
    std::vector<unsigned char> data;
    unsigned char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) data.insert(data.end(), buf, buf + n);
    std::fclose(f);

    stbtt_fontinfo info;
    // An empty file gets offset -1 here, so stb never reads from an empty buffer.
    const int offset = data.empty() ? -1 : stbtt_GetFontOffsetForIndex(data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&info, data.data(), offset)) {
        error = fmt::format("{} is not a TrueType font", path);
        return nullptr;
    }
    std::unique_ptr<Font> font(new Font());
    font->atlas_.assign(static_cast<std::size_t>(font->atlasSize_) * font->atlasSize_, 0);
    stbtt_bakedchar chars[kCount];
    const int rows = stbtt_BakeFontBitmap(data.data(), offset, kPixelHeight, font->atlas_.data(), font->atlasSize_,
                                          font->atlasSize_, kFirst, kCount, chars);
    if (rows == 0) {
        error = fmt::format("{}: no glyph could be baked", path);
        return nullptr;
    }
    for (int i = 0; i < kCount; ++i) {
        const stbtt_bakedchar& c = chars[i];
        font->baked_[i] = {float(c.x0), float(c.y0), float(c.x1), float(c.y1), c.xoff, c.yoff, c.xadvance};
    }
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    // stb reports descent as a negative number, so the difference is the full height: 800 and -200
    // give 800 / 1000 = 0.8. A height of zero or less keeps the default.
    if (ascent - descent > 0) font->ascent_ = float(ascent) / float(ascent - descent);
    return font;
}

Vec2 Font::LayoutImpl(std::string_view text, std::vector<Glyph>* out) const {
    const float inv = 1.0f / kPixelHeight;
    const float invAtlas = 1.0f / float(atlasSize_);
    float x = 0, widest = 0;
    // Empty text has no lines, while "a" has one and "a\n" has two.
    int lines = text.empty() ? 0 : 1;
    for (char ch : text) {
        if (ch == '\n') {
            widest = std::max(widest, x);
            x = 0;
            ++lines;
            continue;
        }
        // The unsigned cast keeps bytes above 127 from turning negative. Each byte is looked up
        // alone, so a two-byte UTF-8 character becomes two '?' glyphs.
        int i = static_cast<unsigned char>(ch) - kFirst;
        if (i < 0 || i >= kCount) i = '?' - kFirst;
        const Baked& b = baked_[i];
        if (out) {
            // The first line's baseline is 0 and the second's is -1.
            const float baseline = -float(lines - 1);
            Glyph g;
            // Baked offsets are y down from the baseline; layout is y up.
            g.min = {x + b.xoff * inv, baseline - (b.yoff + (b.y1 - b.y0)) * inv};
            g.max = {x + (b.xoff + (b.x1 - b.x0)) * inv, baseline - b.yoff * inv};
            g.uvMin = {b.x0 * invAtlas, b.y0 * invAtlas};
            g.uvMax = {b.x1 * invAtlas, b.y1 * invAtlas};
            out->push_back(g);
        }
        x += b.advance * inv;
    }
    // The last line has no '\n' to record its width, so it is compared here.
    return {std::max(widest, x), float(lines)};
}

Vec2 Font::Layout(std::string_view text, std::vector<Glyph>& out) const { return LayoutImpl(text, &out); }
Vec2 Font::Measure(std::string_view text) const { return LayoutImpl(text, nullptr); }

}  // namespace engine
