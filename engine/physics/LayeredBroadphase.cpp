#include "engine/physics/LayeredBroadphase.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

namespace engine::phys {

namespace {

struct AddAcross : btDbvt::ICollide {
    btOverlappingPairCache* cache = nullptr;
    btBroadphaseProxy* self = nullptr;
    void Process(const btDbvtNode* leaf) override {
        auto* other = static_cast<btBroadphaseProxy*>(leaf->data);
        if (other != self) cache->addOverlappingPair(self, other);
    }
};

int SingleLayer(int group) {
    if (group == 0 || (group & (group - 1)) != 0) return -1;
    return __builtin_ctz(static_cast<unsigned>(group));
}

}  // namespace

LayeredBroadphase::LayeredBroadphase(btOverlappingPairCache* cache) : cache_(cache) { MakeTree(); }

LayeredBroadphase::~LayeredBroadphase() = default;

btDbvtBroadphase& LayeredBroadphase::MakeTree() {
    auto tree = std::make_unique<btDbvtBroadphase>(cache_);
    // A moving object's tree box reaches half its size ahead along its
    // motion, so that a walking crowd re-inserts (and looks for new pairs)
    // every few dozen moves rather than every few.
    tree->m_prediction = 1;
    tree->m_gid = treeCount_ * kIdsPerTree;
    // A layer's tree never searches itself: its proxies' pairs are all
    // rejected. Bullet searches a tree on insertion and re-insertion unless
    // its pair search is deferred to the step; it is, and the step's search
    // is switched off around the step (calculateOverlappingPairs).
    if (treeCount_ > 0) tree->m_deferedcollide = true;
    trees_[treeCount_] = std::move(tree);
    return *trees_[treeCount_++];
}

btDbvtBroadphase& LayeredBroadphase::TreeFor(int group, int mask) {
    const int layer = SingleLayer(group);
    if (layer < 0 || (mask & group) != 0) return *trees_[0];
    if (!layerTree_[layer]) layerTree_[layer] = &MakeTree();
    return *layerTree_[layer];
}

void LayeredBroadphase::CollideAcross(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax) {
    btDbvtBroadphase& own = TreeOf(proxy);
    const btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
    AddAcross add;
    add.cache = cache_;
    add.self = proxy;
    for (int i = 0; i < treeCount_; ++i) {
        btDbvtBroadphase& tree = *trees_[i];
        if (&tree == &own) continue;
        for (btDbvt& set : tree.m_sets)
            if (set.m_root) set.collideTV(set.m_root, box, add);
    }
}

btBroadphaseProxy* LayeredBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                                  void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                                  btDispatcher* dispatcher) {
    btDbvtBroadphase& tree = TreeFor(collisionFilterGroup, collisionFilterMask);
    btBroadphaseProxy* proxy =
        tree.createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup, collisionFilterMask, dispatcher);
    if (treeCount_ > 1) CollideAcross(proxy, aabbMin, aabbMax);
    return proxy;
}

void LayeredBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    TreeOf(proxy).destroyProxy(proxy, dispatcher);
}

void LayeredBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                                btDispatcher* dispatcher) {
    auto* p = static_cast<btDbvtProxy*>(proxy);
    const btDbvtNode* leaf = p->leaf;
    const btDbvtVolume before = leaf->volume;
    TreeOf(proxy).setAabb(proxy, aabbMin, aabbMax, dispatcher);
    // The tree searched its own leaves only when it re-inserted this one.
    if (treeCount_ > 1 && (p->leaf != leaf || NotEqual(p->leaf->volume, before)))
        CollideAcross(proxy, aabbMin, aabbMax);
}

void LayeredBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const {
    aabbMin = proxy->m_aabbMin;
    aabbMax = proxy->m_aabbMax;
}

void LayeredBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                                const btVector3& aabbMin, const btVector3& aabbMax) {
    for (int i = 0; i < treeCount_; ++i) trees_[i]->rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
}

void LayeredBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) {
    for (int i = 0; i < treeCount_; ++i) trees_[i]->aabbTest(aabbMin, aabbMax, callback);
}

void LayeredBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    trees_[0]->calculateOverlappingPairs(dispatcher);
    // The layers' trees still balance themselves and drop pairs whose boxes
    // parted.
    for (int i = 1; i < treeCount_; ++i) {
        trees_[i]->m_deferedcollide = false;
        trees_[i]->calculateOverlappingPairs(dispatcher);
        trees_[i]->m_deferedcollide = true;
    }
}

void LayeredBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
    trees_[0]->getBroadphaseAabb(aabbMin, aabbMax);
    for (int i = 1; i < treeCount_; ++i) {
        btVector3 mn, mx;
        trees_[i]->getBroadphaseAabb(mn, mx);
        aabbMin.setMin(mn);
        aabbMax.setMax(mx);
    }
}

void LayeredBroadphase::resetPool(btDispatcher* dispatcher) {
    for (int i = 0; i < treeCount_; ++i) trees_[i]->resetPool(dispatcher);
}

}  // namespace engine::phys
