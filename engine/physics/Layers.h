#pragma once
// Named physics layers and the layer collision matrix. engine::LayerMask is a
// plain 32-bit set of layers; these helpers turn names into layers and masks.
#include "engine/core/Types.h"
#include <initializer_list>
#include <string_view>

namespace engine {

class Layers {
public:
    static constexpr int kCount = 32;
    static constexpr int kDefault = 0;
    static constexpr int kIgnoreRaycast = 2;
    static constexpr LayerMask kAll = -1;
    // Every layer except "Ignore Raycast": the mask a query uses unless told otherwise.
    static constexpr LayerMask kDefaultRaycastLayers = ~(1 << kIgnoreRaycast);

    // The layer of a name, or -1 when no layer has it.
    static int NameToLayer(std::string_view name);
    // The name of a layer; empty for an unnamed layer or a number outside 0 to 31.
    static std::string_view LayerToName(int layer);
    // The mask of the named layers. An unknown name adds nothing and logs an error.
    static LayerMask GetMask(std::initializer_list<std::string_view> names);
    static bool Contains(LayerMask mask, int layer) { return layer >= 0 && layer < kCount && (mask & (1u << layer)) != 0; }

    // Layer collision matrix (symmetric).
    static bool GetIgnoreCollision(int a, int b);
    static void IgnoreCollision(int a, int b, bool ignore = true);
    // The layers that collide with `layer`.
    static LayerMask CollisionMask(int layer);
};

}  // namespace engine
