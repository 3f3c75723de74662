#pragma once
#include "engine/core/Types.h"
#include <cstdint>

class LayerMaskExtension {
public:
    // Whether the mask has the layer's bit; the layer wraps at 32 (33 tests bit 1).
    static bool ContainsLayer(engine::LayerMask mask, int layer) {
        const auto m = static_cast<std::uint32_t>(mask);
        return m == (m | (1u << (static_cast<std::uint32_t>(layer) & 31u)));
    }
};
