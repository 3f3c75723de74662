#include "engine/physics/BulletMemory.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <LinearMath/btAlignedAllocator.h>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <mutex>
#include <new>

namespace engine::phys {

namespace {

// Each block has a header in front: where its heap block starts, and which
// free list it goes back to (tree nodes' and proxies' blocks have one each).
struct Header {
    void* heap;
    std::size_t kind;
};
constexpr std::size_t kHeader = sizeof(Header);
static_assert(kHeader == 16 && __STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16,
              "a block right after the header of a new'd one is 16-aligned");

struct FreeList {
    std::size_t size;
    std::size_t mark;  // the header's kind; anything else means "no list"
    // A world of 2,000 zombies has tens of thousands of nodes; keeping them
    // all after it is gone would hold megabytes. Steady churn needs a handful,
    // and a pool's colliders that leave and come back one proxy each.
    std::size_t max;
    // Linked through each block's first word; changed under the lock only,
    // and read without it to skip the lock while the list is empty (a
    // crowd's first spawn, when every block comes from the heap).
    std::atomic<void*> first{nullptr};
    std::size_t count = 0;
};
static_assert(sizeof(btDbvtNode) != sizeof(btDbvtProxy));
FreeList gLists[] = {{sizeof(btDbvtNode), 0x6e6f6465, 1 << 14}, {sizeof(btDbvtProxy), 0x70726f78, 1 << 12}};

FreeList* ListFor(std::size_t size, int alignment) {
    if (alignment > 16) return nullptr;
    for (FreeList& l : gLists)
        if (l.size == size) return &l;
    return nullptr;
}

// Bullet runs on one thread, but a background job may make or drop a shape.
std::mutex gLock;
bool gInstalled = false;

void* Allocate(std::size_t size, int alignment) {
    FreeList* list = ListFor(size, alignment);
    if (list && list->first.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(gLock);
        if (void* p = list->first.load(std::memory_order_relaxed)) {
            list->first.store(*static_cast<void**>(p), std::memory_order_relaxed);
            --list->count;
            return p;
        }
    }
    const std::size_t align = alignment > 16 ? static_cast<std::size_t>(alignment) : 16;
    char* heap = static_cast<char*>(::operator new(size + kHeader + (align - 16)));
    const std::uintptr_t user = (reinterpret_cast<std::uintptr_t>(heap) + kHeader + (align - 1)) & ~(align - 1);
    Header* h = reinterpret_cast<Header*>(user) - 1;
    h->heap = heap;
    h->kind = list ? list->mark : 0;
    return reinterpret_cast<void*>(user);
}

void Free(void* p) {
    if (!p) return;
    Header* h = static_cast<Header*>(p) - 1;
    for (FreeList& l : gLists)
        if (h->kind == l.mark) {
            std::lock_guard<std::mutex> lock(gLock);
            if (l.count < l.max) {
                *static_cast<void**>(p) = l.first.load(std::memory_order_relaxed);
                l.first.store(p, std::memory_order_relaxed);
                ++l.count;
                return;
            }
            break;
        }
    ::operator delete(h->heap);
}

// Before main, and before the other start-up code of this program.
struct InstallAtStart {
    InstallAtStart() { InstallBulletMemory(); }
};
__attribute__((init_priority(101))) const InstallAtStart gInstallAtStart;

}  // namespace

void InstallBulletMemory() {
    if (gInstalled) return;
    gInstalled = true;
    btAlignedAllocSetCustomAligned(&Allocate, &Free);
}

std::size_t SpareTreeNodes() {
    std::lock_guard<std::mutex> lock(gLock);
    return gLists[0].count;
}

}  // namespace engine::phys
