#pragma once
// Navigation mesh files end in a checksum of everything before it
// (FNV-1a, 64 bits, as engine/nav/NavMeshData.cpp writes it). The navmesh
// target's inputs are the bytes before it; the target appends the sum, so
// that mutations reach the parser behind the check instead of stopping at it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace shamble_fuzz {

inline std::vector<std::uint8_t> WithChecksum(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    std::vector<std::uint8_t> out(data, data + size);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&h);
    out.insert(out.end(), p, p + sizeof h);
    return out;
}

}  // namespace shamble_fuzz
