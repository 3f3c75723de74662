#pragma once
// Bullet's aligned allocations, for the whole process. Broadphase tree nodes
// go back to a free list rather than to the heap: a tree keeps a single spare
// node, and a collider that comes to rest, or moves on again, changes sets in
// its tree, which frees one node and takes another each time. Broadphase
// proxies have a list of their own: a pooled collider that leaves the world
// drops one and takes one when it comes back. The blocks
// themselves come from operator new, so a program that counts heap
// allocations still sees every one the list cannot serve.
//
// Installed once at start-up, before any Bullet object can exist (a block
// must go back to the allocator that made it); the physics world calls
// InstallBulletMemory too, which keeps this file linked in.
#include <cstddef>

namespace engine::phys {

void InstallBulletMemory();
// Node-sized blocks waiting on the free list.
std::size_t SpareTreeNodes();

}  // namespace engine::phys
