#pragma once
// Bit-flag object tags for the hit logic: what a collider's object is
// (zombie flesh, head, metal, wood...). A tag test is one component lookup on
// the hit object and integer operations: no strings, no allocation.
#include "engine/core/Component.h"
#include <cstdint>

class FastTag : public engine::Component {
public:
    // Stored in level data and keyed by the impact-effect settings: the
    // numbers never change.
    enum class TAGS : std::uint32_t {
        NONE = 0,
        ZOMBIE = 1,
        GUN = 2,
        DIRT = 4,
        METAL = 8,
        WOOD = 16,
        CONCRETE = 32,
        ZOMBIE_HEAD = 64,
        PICKUP = 128,
        TOXIC = 256,
        WOOD_NO_BULLET_HOLE = 512,
        METAL_NO_BULLET_HOLE = 1024,
        BRICK = 2048,
    };

    TAGS tag = TAGS::NONE;

    // Start-up warm-up: runs every tag test once on a throw-away object.
    static void Preload();
};

constexpr FastTag::TAGS operator|(FastTag::TAGS a, FastTag::TAGS b) {
    return static_cast<FastTag::TAGS>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr FastTag::TAGS operator&(FastTag::TAGS a, FastTag::TAGS b) {
    return static_cast<FastTag::TAGS>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
constexpr FastTag::TAGS operator~(FastTag::TAGS a) { return static_cast<FastTag::TAGS>(~static_cast<std::uint32_t>(a)); }
constexpr FastTag::TAGS& operator|=(FastTag::TAGS& a, FastTag::TAGS b) { return a = a | b; }
constexpr FastTag::TAGS& operator&=(FastTag::TAGS& a, FastTag::TAGS b) { return a = a & b; }

// Reads the FastTag of the object that a component (a collider or a
// transform) sits on; parents and children are not looked at.
class FastTagExtension {
public:
    // The object's tag bits, NONE when it has no FastTag.
    static FastTag::TAGS GetFastTag(const engine::Component& c) {
        const FastTag* t = c.GetComponent<FastTag>();
        return t ? t->tag : FastTag::TAGS::NONE;
    }
    // True when the object carries a tag other than NONE and every queried
    // bit is set in it (a NONE query asks for no bits).
    static bool CompareFastTag(const engine::Component& c, FastTag::TAGS query) {
        const FastTag* t = c.GetComponent<FastTag>();
        return t && t->tag != FastTag::TAGS::NONE && (t->tag & query) == query;
    }
};
