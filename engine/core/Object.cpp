/*
 * Hands out and retires the slots that let handles detect destroyed objects. An Object acquires
 * its slot on construction and releases it at the latest on destruction; freed slots form a linked
 * list that Acquire reuses first.
 */
#include "engine/core/Object.h"

namespace engine {

std::vector<HandleTable::Slot>& HandleTable::slots() {
    static std::vector<Slot> s(1);
    return s;
}

std::uint32_t& HandleTable::freeHead() {
    static std::uint32_t head = 0;
    return head;
}

HandleTable::Handle HandleTable::Acquire(Object* object) {
    auto& s = slots();
    std::uint32_t index;
    if (freeHead() != 0) {
        index = freeHead();
        freeHead() = s[index].nextFree;
    } else {
        index = static_cast<std::uint32_t>(s.size());
        s.emplace_back();
        // Growth may move the storage, so the view that IsLive reads must be refreshed here.
        view_ = s.data();
        viewSize_ = s.size();
    }
    s[index].object = object;
    s[index].nextFree = 0;
    return {index, s[index].generation};
}

void HandleTable::Release(Handle h) {
    // A second release, such as the destructor's after an earlier ReleaseHandle, stops here.
    if (!IsLive(h)) return;
    auto& s = slots();
    s[h.index].object = nullptr;
    // The new generation makes old handles fail even after the slot is reused.
    ++s[h.index].generation;
    s[h.index].nextFree = freeHead();
    freeHead() = h.index;
}

std::size_t HandleTable::LiveCount() {
    std::size_t n = 0;
    for (auto& s : slots())
        if (s.object) ++n;
    return n;
}

namespace {
std::uint64_t NextInstanceId() {
    static std::uint64_t next = 1;
    return next++;
}
}  // namespace

Object::Object() : handle_(HandleTable::Acquire(this)), instanceId_(NextInstanceId()) {}

Object::~Object() { ReleaseHandle(); }

void Object::ReleaseHandle() {
    HandleTable::Release(handle_);
}

}  // namespace engine
