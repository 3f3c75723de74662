#pragma once
// The settings-database target's input: writes over a valid settings file.
// An input is a list of patches, each
//   page (1 byte, taken modulo the page count + 1: one past the end grows the file)
//   offset in the page (2 bytes, little-endian, modulo the page size)
//   length (1 byte), then that many bytes (fewer at the end of the input)
// applied in turn to the valid file. The seed writer and the target share it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace shamble_fuzz {

inline std::vector<std::uint8_t> ApplyPatches(std::vector<std::uint8_t> image, std::size_t pageSize, const std::uint8_t* data,
                                              std::size_t size) {
    std::size_t i = 0;
    while (i + 4 <= size) {
        const std::size_t pages = image.size() / pageSize;
        const std::size_t page = data[i] % (pages + 1);
        const std::size_t offset = (data[i + 1] | (data[i + 2] << 8)) % pageSize;
        std::size_t length = data[i + 3];
        i += 4;
        if (length > size - i) length = size - i;
        const std::size_t at = page * pageSize + offset;
        if (image.size() < at + length) image.resize(at + length);
        for (std::size_t k = 0; k < length; ++k) image[at + k] = data[i + k];
        i += length;
    }
    return image;
}

// The keys the valid file holds: the game's own (a checkpoint, bus volumes)
// and enough filler that the table spans several pages and has an index.
struct SettingsKey {
    std::string key;
    int kind;  // 0 int, 1 float, 2 string
};
inline std::vector<SettingsKey> SettingsKeys() {
    std::vector<SettingsKey> keys = {{"Level01_checkpoint", 0}, {"audio.bus.master", 1}, {"audio.bus.game", 1},
                                     {"audio.bus.music", 1}, {"playerName", 2}};
    for (int i = 0; i < 60; ++i) keys.push_back({"filler_" + std::to_string(i), i % 3});
    return keys;
}

}  // namespace shamble_fuzz
