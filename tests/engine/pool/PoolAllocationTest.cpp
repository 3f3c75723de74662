// Counts heap allocations around warm spawn and take-back cycles.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include "PoolTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Counting is on only around the measured cycles, which keeps set-up and warm-up allocations out
// of the total.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

// Replaces the global operator for the whole program. A size of 0 is raised to 1 because malloc(0)
// may return null, which would be mistaken for running out of memory.
void* operator new(std::size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Goes through the counted form, so an array allocation is counted once.
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using engine::GameObject;
using engine::Vec3;

using pool_test::PoolTest;

TEST_F(PoolTest, WarmSpawnAndTakeBackAllocateNothing) {
    builders["templates/Effect.json"] = [] {
        auto* g = engine::GameObject::Create("Effect");
        auto* child = engine::GameObject::Create("Sparks");
        child->transform().SetParent(&g->transform(), false);
        return g;
    };
    const engine::TemplateRef effect("templates/Effect.json");
    engine::Pool* p = pools().Create("FX");
    p->Register(effect, 8);
    GameObject* out[8];
    // A delay of 0 takes back at once. 0.01 s is shorter than one 1/60 s frame, so the single
    // Tick() brings those instances home before the next cycle.
    auto cycle = [&](float delay) {
        for (int i = 0; i < 8; ++i) out[i] = p->Spawn(effect, Vec3(i, 0, 0), engine::kIdentity);
        for (int i = 0; i < 8; ++i) p->Despawn(out[i], delay);
        Tick();
    };
    // Warm-up: every list reaches its working size.
    for (int i = 0; i < 3; ++i) cycle(0), cycle(0.01f);
    gAllocations = 0;
    gCounting = true;
    // Even rounds take back at once and odd ones by timer, so both paths are measured.
    for (int i = 0; i < 50; ++i) cycle(i % 2 ? 0.01f : 0.0f);
    gCounting = false;
    // Read after counting has stopped, so allocations made by the check itself cannot matter.
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_EQ(p->spawnedCount(), 0);
}
