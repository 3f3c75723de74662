#pragma once
// The broadphase's pair cache. Bullet's hashed cache finds the pairs of a
// proxy that leaves the world by walking every pair in the cache, which makes
// each removal cost the whole cache. This one keeps the number of pairs of
// each collision object (in its third user index) and finds a leaving
// proxy's pairs through the broadphase tree around its bounds; it walks the
// cache only when the tree did not account for all of them (a pair whose
// bounds drifted apart since the last step), and counts those walks.
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <cstdint>

struct btDbvtNode;

namespace engine::phys {

class LayeredBroadphase;

class PairCache final : public btHashedOverlappingPairCache {
public:
    // The broadphase whose trees hold the proxies of this cache.
    void SetBroadphase(LayeredBroadphase* broadphase) { broadphase_ = broadphase; }

    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) override;
    void* removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1, btDispatcher* dispatcher) override;
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;

    // The pairs a proxy is in.
    static int PairsOf(const btBroadphaseProxy* proxy);
    // Walks of the whole cache made for one proxy so far.
    std::uint64_t fullScans() const { return fullScans_; }
    // Pairs offered by the broadphase so far, those the layer rule rejects
    // included: the tree walks' work.
    std::uint64_t pairsTried() const { return pairsTried_; }

private:
    template <class Fn>
    int ForEachPairNear(btBroadphaseProxy* proxy, Fn&& fn);

    LayeredBroadphase* broadphase_ = nullptr;
    btAlignedObjectArray<const btDbvtNode*> stack_;
    btAlignedObjectArray<btBroadphaseProxy*> found_;
    std::uint64_t fullScans_ = 0;
    std::uint64_t pairsTried_ = 0;
};

}  // namespace engine::phys
