/*
 * Keeps a pair count on each collision object, so that removing or cleaning one proxy's pairs need
 * not walk the whole cache. Adding and removing keep the count; the two per-proxy methods first
 * look up pairs among the proxies near the box, then compare with the count. If some pairs were
 * not found there, the base class's full scan finishes the work.
 */
#include "engine/physics/PairCache.h"

#include "engine/physics/LayeredBroadphase.h"
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

namespace engine::phys {

namespace {

// The count lives in the object's third user index, which starts at -1.
btCollisionObject* ObjectOf(const btBroadphaseProxy* p) { return static_cast<btCollisionObject*>(p->m_clientObject); }
// Works on the raw index, one below the count: a new object holds -1 for no pairs, and its first
// pair makes it 0. The proxy's client object must be a btCollisionObject.
void AddPairs(btBroadphaseProxy* p, int n) {
    btCollisionObject* o = ObjectOf(p);
    o->setUserIndex3(o->getUserIndex3() + n);
}

// The proxies whose tree bounds meet a box.
struct Near : btDbvt::ICollide {
    btBroadphaseProxy* self;
    btAlignedObjectArray<btBroadphaseProxy*>* out;
    void Process(const btDbvtNode* leaf) override {
        auto* p = static_cast<btBroadphaseProxy*>(leaf->data);
        // The proxy's own leaf meets the box as well, and it has no pair with itself.
        if (p != self) out->push_back(p);
    }
};

}  // namespace

int PairCache::PairsOf(const btBroadphaseProxy* proxy) { return ObjectOf(proxy)->getUserIndex3() + 1; }

btBroadphasePair* PairCache::addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) {
    ++pairsTried_;
    const int before = getNumOverlappingPairs();
    btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(proxy0, proxy1);
    // The base returns an existing pair for a duplicate and null for a filtered one, so the
    // cache's size is what tells that a pair was really added.
    if (getNumOverlappingPairs() != before) {
        AddPairs(proxy0, 1);
        AddPairs(proxy1, 1);
    }
    return pair;
}

void* PairCache::removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1, btDispatcher* dispatcher) {
    const int before = getNumOverlappingPairs();
    void* info = btHashedOverlappingPairCache::removeOverlappingPair(proxy0, proxy1, dispatcher);
    // The returned pointer can be null for a removed pair too, so the size decides here as well.
    if (getNumOverlappingPairs() != before) {
        AddPairs(proxy0, -1);
        AddPairs(proxy1, -1);
    }
    return info;
}

// Gathers the neighbours first and calls fn afterwards, looking each pair up just before its call.
// Removal in the hashed cache moves the last pair into the gap, so a pair pointer must not be kept
// across calls. Returns how many pairs were visited.
template <class Fn>
int PairCache::ForEachPairNear(btBroadphaseProxy* proxy, Fn&& fn) {
    if (!broadphase_) return 0;
    // Tree leaves are the bounds grown by a margin and the motion; a pair
    // exists where two grown leaves meet, so look a little beyond the bounds.
    const btVector3 grow(1, 1, 1);
    const btDbvtVolume box = btDbvtVolume::FromMM(proxy->m_aabbMin - grow, proxy->m_aabbMax + grow);
    found_.resize(0);
    Near near;
    near.self = proxy;
    near.out = &found_;
    broadphase_->ForEachTree([&](btDbvtBroadphase& tree) {
        for (btDbvt& set : tree.m_sets)
            if (set.m_root) set.collideTVNoStackAlloc(set.m_root, box, stack_, near);
    });
    int done = 0;
    for (int i = 0; i < found_.size(); ++i)
        if (btBroadphasePair* pair = findPair(proxy, found_[i])) {
            fn(*pair, found_[i]);
            ++done;
        }
    return done;
}

void PairCache::removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    if (PairsOf(proxy) <= 0) return;
    ForEachPairNear(proxy, [&](btBroadphasePair&, btBroadphaseProxy* other) { removeOverlappingPair(proxy, other, dispatcher); });
    // Each removal lowered the count, so zero means nothing is left, while a pair whose boxes have
    // since moved far apart still shows here. The full scan removes through removeOverlappingPair,
    // which keeps the other proxies' counts right.
    if (PairsOf(proxy) <= 0) return;
    ++fullScans_;
    btHashedOverlappingPairCache::removeOverlappingPairsContainingProxy(proxy, dispatcher);
}

void PairCache::cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    const int pairs = PairsOf(proxy);
    if (pairs <= 0) return;
    const int cleaned =
        ForEachPairNear(proxy, [&](btBroadphasePair& pair, btBroadphaseProxy*) { cleanOverlappingPair(pair, dispatcher); });
    // Cleaning leaves the pairs in the cache, so the visits are compared with the count: 4 visited
    // of 5 needs the full scan. Pairs already cleaned have no algorithm left, and cleaning them
    // again does nothing.
    if (cleaned >= pairs) return;
    ++fullScans_;
    btHashedOverlappingPairCache::cleanProxyFromPairs(proxy, dispatcher);
}

}  // namespace engine::phys
