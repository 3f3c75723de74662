#pragma once
// The id of an animator parameter or state name (32-bit FNV-1a), which every
// Animator *ById call takes. A constant expression, so that code naming a
// parameter in its source hashes the name once, when it is compiled; this
// header is light enough for headers that only name parameters.
#include <cstdint>
#include <string_view>

namespace engine {

constexpr int AnimatorHash(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (char c : name) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

}  // namespace engine
