#include "engine/physics/BulletMemory.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <LinearMath/btAlignedAllocator.h>
#include <cassert>
#include <cstdint>
#include <mutex>
#include <new>

namespace engine::phys {

namespace {

// Each block has a header in front: where its heap block starts, and whether
// it is a tree node's (those go on the free list).
struct Header {
    void* heap;
    std::size_t node;
};
constexpr std::size_t kHeader = sizeof(Header);
static_assert(kHeader == 16 && __STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16,
              "a block right after the header of a new'd one is 16-aligned");
constexpr std::size_t kNodeSize = sizeof(btDbvtNode);
constexpr std::size_t kNodeMark = 0x6e6f6465;  // anything else means "not a node"
// A world of 2,000 zombies has tens of thousands of nodes; keeping them all
// after it is gone would hold megabytes. Steady churn needs a handful.
constexpr std::size_t kMaxSpare = 1 << 14;

// Bullet runs on one thread, but a background job may make or drop a shape.
std::mutex gLock;
void* gSpare = nullptr;  // linked through each block's first word
std::size_t gSpareCount = 0;
bool gInstalled = false;

void* Allocate(std::size_t size, int alignment) {
    const bool node = size == kNodeSize && alignment <= 16;
    if (node) {
        std::lock_guard<std::mutex> lock(gLock);
        if (void* p = gSpare) {
            gSpare = *static_cast<void**>(p);
            --gSpareCount;
            return p;
        }
    }
    const std::size_t align = alignment > 16 ? static_cast<std::size_t>(alignment) : 16;
    char* heap = static_cast<char*>(::operator new(size + kHeader + (align - 16)));
    const std::uintptr_t user = (reinterpret_cast<std::uintptr_t>(heap) + kHeader + (align - 1)) & ~(align - 1);
    Header* h = reinterpret_cast<Header*>(user) - 1;
    h->heap = heap;
    h->node = node ? kNodeMark : 0;
    return reinterpret_cast<void*>(user);
}

void Free(void* p) {
    if (!p) return;
    Header* h = static_cast<Header*>(p) - 1;
    if (h->node == kNodeMark) {
        std::lock_guard<std::mutex> lock(gLock);
        if (gSpareCount < kMaxSpare) {
            *static_cast<void**>(p) = gSpare;
            gSpare = p;
            ++gSpareCount;
            return;
        }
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
    return gSpareCount;
}

}  // namespace engine::phys
