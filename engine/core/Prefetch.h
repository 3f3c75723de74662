#pragma once
// Software prefetch for the per-frame loops over many objects scattered in
// memory (a thousand zombies' agents and animators). Such a loop waits on one
// cache miss after another; asking for the lines of the objects a few
// iterations ahead lets those misses overlap. A prefetch never faults and
// changes no value, so a wrong guess costs only bandwidth.
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// Asks for the cache lines holding `bytes` bytes from p (null is fine).
// Inlined by force: a call that only prefetches has no effect the compiler
// must keep, and GCC was seen dropping it.
[[gnu::always_inline]] inline void Prefetch(const void* p, std::size_t bytes = 1) {
    if (!p || !bytes) return;
    // Addresses as integers: the lines may run past the object's end. From
    // the line the first byte is on to the one the last byte is on.
    const auto from = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t end = from + bytes;
    for (std::uintptr_t a = from & ~std::uintptr_t{63}; a < end; a += 64) __builtin_prefetch(reinterpret_cast<const void*>(a));
}

// One level of a pipelined warm-up of a transform and everything below it:
// level 0 asks for the transform, 1 for its list of children, 2 for the
// children, 3 for their lists, and so on. A loop calls it for the object k
// iterations ahead with level K - k, so that each level reads only lines an
// earlier iteration asked for, and the next level's misses are in flight
// while the loop works on other objects.
inline void PrefetchHierarchy(const Transform& t, int level) {
    if (level == 0) {
        Prefetch(&t, sizeof(Transform));
        return;
    }
    const auto& children = t.children();
    if (level == 1) {
        Prefetch(children.data(), children.size() * sizeof(Transform*));
        return;
    }
    for (const Transform* c : children) PrefetchHierarchy(*c, level - 2);
}

// What an object tree takes in memory, as a flat list: every object, its
// component list, each component in full and its transform's list of
// children. Kept for a tree that waits to wake (a pool's free instance), so
// that it can be asked for ahead without walking it: a walk would wait on
// each level's pointers in turn, where the list's lines all arrive at once.
struct MemorySpan {
    const void* at;
    std::size_t bytes;
};

namespace detail {
inline void RecordObjects(const GameObject& g, std::vector<MemorySpan>& out) {
    out.push_back({&g, sizeof(GameObject)});
    out.push_back({g.components().data(), g.components().size() * sizeof(g.components()[0])});
    for (const auto& c : g.components()) out.push_back({c.get(), c->footprint()});
    const auto& children = g.transform().children();
    if (children.empty()) return;
    out.push_back({children.data(), children.size() * sizeof(Transform*)});
    for (const Transform* child : children) RecordObjects(child->gameObject(), out);
}

// Every Ref to the tree's objects tests their handle slots, which lie close
// together for a tree made in one go: neighbouring slots share a span.
inline void RecordSlot(const Object& o, std::vector<MemorySpan>& out, std::size_t first) {
    const void* slot = HandleTable::SlotAddress(o.handle());
    if (!slot) return;
    const auto at = reinterpret_cast<std::uintptr_t>(slot);
    if (out.size() > first) {
        MemorySpan& last = out.back();
        const auto from = reinterpret_cast<std::uintptr_t>(last.at);
        if (at >= from && at <= from + last.bytes + 64) {
            last.bytes = std::max<std::size_t>(last.bytes, at - from + HandleTable::kSlotBytes);
            return;
        }
    }
    out.push_back({slot, HandleTable::kSlotBytes});
}

inline void RecordSlots(const GameObject& g, std::vector<MemorySpan>& out, std::size_t first) {
    RecordSlot(g, out, first);
    for (const auto& c : g.components()) RecordSlot(*c, out, first);
    for (const Transform* child : g.transform().children()) RecordSlots(child->gameObject(), out, first);
}
}  // namespace detail

inline void RecordSpans(const GameObject& g, std::vector<MemorySpan>& out) {
    detail::RecordObjects(g, out);
    detail::RecordSlots(g, out, out.size());
}

// The spans may name memory freed since (the tree changed): a prefetch
// never faults, so a stale list costs only bandwidth.
inline void PrefetchSpans(const std::vector<MemorySpan>& spans) {
    for (const MemorySpan& s : spans) Prefetch(s.at, s.bytes);
}

}  // namespace engine
