#pragma once
// Replaces the global allocator of a benchmark program with one that counts
// every heap allocation, so that runs can report allocations per frame or
// per send. Link the program with shamble_bench_alloc.
#include <cstddef>

namespace shamble_bench {
// Allocations made through operator new since the program started (add to
// it from other allocation hooks, such as a library's own allocator).
extern std::size_t allocations;
}  // namespace shamble_bench
