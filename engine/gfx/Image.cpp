/*
 * Moves tightly packed 8-bit RGBA pixels between memory and image files through stb.
 */
#include "engine/gfx/Image.h"

#include <stb_image.h>
#include <stb_image_write.h>

namespace engine {

bool WritePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height, std::string& error) {
    // stb reads height rows of width * 4 bytes, so the buffer must match exactly: 2 by 2 pixels
    // need 16 bytes. The factors are widened before multiplying.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        error = "the picture for " + path + " has no pixels or the wrong size";
        return false;
    }
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool ReadPng(const std::string& path, std::vector<std::uint8_t>& rgba, int& width, int& height, std::string& error) {
    int channels = 0;
    // Asking for 4 channels makes stb expand grey or RGB files, with alpha 255 where the file has
    // none.
    stbi_uc* data = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!data) {
        error = "cannot read " + path + " (" + stbi_failure_reason() + ")";
        return false;
    }
    rgba.assign(data, data + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    stbi_image_free(data);
    return true;
}

}  // namespace engine
