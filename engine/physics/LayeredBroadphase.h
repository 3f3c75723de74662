#pragma once
// The broadphase: one Bullet tree for most proxies and one tree per layer
// that ignores itself (the zombies' hit boxes and bones). A crowd standing on
// one spot overlaps every box of its own layer; in a shared tree, inserting or
// moving one of them walks all the others only for the layer rule to reject
// each pair, which grows with the square of the crowd. In a tree of their own
// that walk is never made: pairs across trees are searched in the other trees
// when a proxy is inserted or its tree re-inserts it after a move, and every
// query walks every tree.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <array>
#include <memory>
#include <vector>

namespace engine::phys {

class LayeredBroadphase final : public btBroadphaseInterface {
public:
    explicit LayeredBroadphase(btOverlappingPairCache* cache);
    ~LayeredBroadphase() override;

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                   int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const override;
    void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                 const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0)) override;
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    btOverlappingPairCache* getOverlappingPairCache() override { return cache_; }
    const btOverlappingPairCache* getOverlappingPairCache() const override { return cache_; }
    void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
    void resetPool(btDispatcher* dispatcher) override;
    void printStats() override {}

    // Proxies made between the two go into the layers' trees together at the
    // end: a tree that takes many at once against its size is rebuilt top
    // down, the rest are inserted one by one. Until the end a new proxy of a
    // layer's tree is in no tree and has no pairs.
    void BeginBatch() { batching_ = true; }
    void EndBatch();

    // The trees in use, the shared one first; `fn(btDbvtBroadphase&)`.
    template <class Fn>
    void ForEachTree(Fn&& fn) {
        for (int i = 0; i < treeCount_; ++i) fn(*trees_[i]);
    }
    // Each tree numbers its proxies from its own base (the pair cache tells
    // proxies apart by that number), which also says whose a proxy is.
    static constexpr int kIdsPerTree = 1 << 25;
    btDbvtBroadphase& TreeOf(const btBroadphaseProxy* proxy) { return *trees_[proxy->m_uniqueId / kIdsPerTree]; }

private:
    btDbvtBroadphase& TreeFor(int group, int mask);
    btDbvtBroadphase& MakeTree();
    // Adds the pairs of `proxy` with the leaves of every tree but its own.
    void CollideAcross(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax);
    // A leaf with its box's centre beside it: the build reads the centres of
    // the same leaves at every level, and reads them here, one after another.
    struct Leaf {
        float centre[3];
        btDbvtNode* node;
    };
    static Leaf LeafOf(btDbvtNode* node);
    // Builds the tree anew, top down, from its leaves and the batch's.
    void Rebuild(btDbvt& set, btDbvtBroadphase& tree);
    // Moves a large stage of still proxies into the resting set at once.
    void SettleInBulk(btDbvtBroadphase& tree);
    void GatherLeaves(btDbvt& set);
    void BuildGathered(btDbvt& set);
    btDbvtNode* Build(btDbvt& set, int lo, int hi);

    btOverlappingPairCache* cache_;
    // The shared tree, then the self-ignoring layers' trees in the order made.
    std::array<std::unique_ptr<btDbvtBroadphase>, 33> trees_;
    std::array<btDbvtBroadphase*, 32> layerTree_{};
    int treeCount_ = 0;
    bool batching_ = false;
    // The batch's proxies in the order made, and the leaves kept out of a tree.
    btAlignedObjectArray<btBroadphaseProxy*> batch_;
    btAlignedObjectArray<btDbvtNode*> loose_;
    std::vector<Leaf> leaves_;  // a rebuild's scratch
    std::vector<btDbvtNode*> inner_, stack_;
};

}  // namespace engine::phys
