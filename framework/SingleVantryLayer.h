#pragma once
// One physics layer, set in the level editor.
#include "engine/core/Types.h"
#include <cstdint>

namespace engine {
template <class T>
struct Reflector;
}

class SingleVantryLayer {
public:
    int LayerIndex() const { return m_LayerIndex; }
    // Only layers 1 to 31 are taken; 0 and out-of-range values keep the old one.
    void Set(int _layerIndex) {
        if (_layerIndex > 0 && _layerIndex < 32) m_LayerIndex = _layerIndex;
    }
    // The layer's bit; layer 31 is the sign bit alone.
    engine::LayerMask Mask() const {
        return static_cast<engine::LayerMask>(1u << (static_cast<std::uint32_t>(m_LayerIndex) & 31u));
    }

private:
    friend struct ::engine::Reflector<SingleVantryLayer>;  // the level editor sets the private field
    int m_LayerIndex = 0;
};
