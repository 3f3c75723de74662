#include "engine/physics/LayeredBroadphase.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <algorithm>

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

// Below this many new leaves a tree takes them one by one.
constexpr int kRebuildAtLeast = 32;

btDbvtNode* NewNode(btDbvt& tree) {
    // As btDbvt makes its nodes: from its one spare, else the aligned heap.
    if (btDbvtNode* spare = tree.m_free) {
        tree.m_free = nullptr;
        return spare;
    }
    return new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
}

// A leaf standing alone, not yet in the tree, holding `proxy` with its box.
btDbvtNode* NewLeaf(btDbvt& tree, btDbvtProxy* proxy) {
    btDbvtNode* leaf = NewNode(tree);
    leaf->volume = btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax);
    leaf->parent = nullptr;
    leaf->data = proxy;
    leaf->childs[1] = nullptr;
    proxy->leaf = leaf;
    return leaf;
}

// The tree's lists of the proxies moved in each stage, as it keeps them.
void ListAppend(btDbvtProxy* item, btDbvtProxy*& list) {
    item->links[0] = nullptr;
    item->links[1] = list;
    if (list) list->links[0] = item;
    list = item;
}

void ListRemove(btDbvtProxy* item, btDbvtProxy*& list) {
    if (item->links[0])
        item->links[0]->links[1] = item->links[1];
    else
        list = item->links[1];
    if (item->links[1]) item->links[1]->links[0] = item->links[0];
}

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
    if (!batching_) {
        btBroadphaseProxy* proxy =
            tree.createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup, collisionFilterMask, dispatcher);
        if (treeCount_ > 1) CollideAcross(proxy, aabbMin, aabbMax);
        return proxy;
    }
    btBroadphaseProxy* proxy;
    if (&tree == trees_[0].get()) {
        // The shared tree searches itself on insertion; only the search
        // across trees waits for the batch's end.
        proxy = tree.createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup, collisionFilterMask, dispatcher);
    } else {
        // Made as the tree makes a proxy (its number, stage and place on the
        // stage's list) but with a leaf that stands alone until the end; the
        // layer's tree would search nothing on insertion.
        auto* p = new (btAlignedAlloc(sizeof(btDbvtProxy), 16))
            btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
        p->stage = tree.m_stageCurrent;
        p->m_uniqueId = ++tree.m_gid;
        btDbvtNode* leaf = NewLeaf(tree.m_sets[0], p);
        ListAppend(p, tree.m_stageRoots[tree.m_stageCurrent]);
        loose_.push_back(leaf);
        proxy = p;
    }
    batch_.push_back(proxy);
    return proxy;
}

void LayeredBroadphase::GatherLeaves(btDbvt& set) {
    // The tree's leaves, and its inner nodes to use again.
    leaves_.clear();
    inner_.clear();
    if (!set.m_root) return;
    stack_.clear();
    stack_.push_back(set.m_root);
    while (!stack_.empty()) {
        btDbvtNode* n = stack_.back();
        stack_.pop_back();
        if (n->isleaf()) {
            leaves_.push_back(LeafOf(n));
        } else {
            inner_.push_back(n);
            stack_.push_back(n->childs[0]);
            stack_.push_back(n->childs[1]);
        }
    }
}

void LayeredBroadphase::BuildGathered(btDbvt& set) {
    set.m_root = leaves_.empty() ? nullptr : Build(set, 0, static_cast<int>(leaves_.size()));
    if (set.m_root) set.m_root->parent = nullptr;
    set.m_leaves = static_cast<int>(leaves_.size());
    for (btDbvtNode* n : inner_) btAlignedFree(n);  // none: a tree of n leaves has n - 1 inner nodes
    inner_.clear();
}

void LayeredBroadphase::Rebuild(btDbvt& set, btDbvtBroadphase& tree) {
    GatherLeaves(set);
    for (int k = 0; k < loose_.size(); ++k)
        if (&TreeOf(static_cast<btBroadphaseProxy*>(loose_[k]->data)) == &tree) leaves_.push_back(LeafOf(loose_[k]));
    BuildGathered(set);
}

void LayeredBroadphase::SettleInBulk(btDbvtBroadphase& tree) {
    // The step moves the proxies that did not move for a whole stage cycle
    // into the resting set, one insertion each. A crowd that joined on one
    // spot and stood still arrives there at once, with identical boxes that
    // one-by-one insertion stacks into a chain as deep as the crowd: such a
    // stage is moved here, in the step's order, and the resting set built
    // top down.
    const int next = (tree.m_stageCurrent + 1) % btDbvtBroadphase::STAGECOUNT;
    int count = 0;
    for (btDbvtProxy* p = tree.m_stageRoots[next]; p; p = p->links[1]) ++count;
    btDbvt& resting = tree.m_sets[1];
    if (count < kRebuildAtLeast || count * 4 < resting.m_leaves + count) return;
    GatherLeaves(resting);
    for (btDbvtProxy* p = tree.m_stageRoots[next]; p;) {
        btDbvtProxy* after = p->links[1];
        ListRemove(p, tree.m_stageRoots[next]);
        ListAppend(p, tree.m_stageRoots[btDbvtBroadphase::STAGECOUNT]);
        tree.m_sets[0].remove(p->leaf);
        btDbvtNode* leaf = NewLeaf(resting, p);
        p->stage = btDbvtBroadphase::STAGECOUNT;
        leaves_.push_back(LeafOf(leaf));
        p = after;
    }
    BuildGathered(resting);
    tree.m_fixedleft = resting.m_leaves;
    tree.m_needcleanup = true;
}

LayeredBroadphase::Leaf LayeredBroadphase::LeafOf(btDbvtNode* node) {
    const btVector3 c = node->volume.Center();
    return Leaf{{c.x(), c.y(), c.z()}, node};
}

btDbvtNode* LayeredBroadphase::Build(btDbvt& set, int lo, int hi) {
    if (hi - lo == 1) return leaves_[lo].node;
    // Halves by the middle of the centres along their widest spread; equal
    // centres split by count, so identical boxes still make a balanced tree.
    const auto centre = [](const Leaf& l) { return btVector3(l.centre[0], l.centre[1], l.centre[2]); };
    btVector3 mn = centre(leaves_[lo]), mx = mn;
    for (int i = lo + 1; i < hi; ++i) {
        const btVector3 c = centre(leaves_[i]);
        mn.setMin(c);
        mx.setMax(c);
    }
    const int axis = (mx - mn).maxAxis();
    const int mid = lo + (hi - lo) / 2;
    std::nth_element(leaves_.begin() + lo, leaves_.begin() + mid, leaves_.begin() + hi,
                     [axis](const Leaf& x, const Leaf& y) { return x.centre[axis] < y.centre[axis]; });
    btDbvtNode* node;
    if (!inner_.empty()) {
        node = inner_.back();
        inner_.pop_back();
    } else {
        node = NewNode(set);
    }
    btDbvtNode* a = Build(set, lo, mid);
    btDbvtNode* b = Build(set, mid, hi);
    node->childs[0] = a;
    node->childs[1] = b;
    a->parent = node;
    b->parent = node;
    Merge(a->volume, b->volume, node->volume);
    return node;
}

void LayeredBroadphase::EndBatch() {
    batching_ = false;
    if (batch_.size() == 0) return;
    for (int i = 1; i < treeCount_; ++i) {
        btDbvtBroadphase& tree = *trees_[i];
        btDbvt& set = tree.m_sets[0];
        int count = 0;
        for (int k = 0; k < loose_.size(); ++k)
            if (&TreeOf(static_cast<btBroadphaseProxy*>(loose_[k]->data)) == &tree) ++count;
        if (count == 0) continue;
        // A crowd joining on one spot makes identical boxes, which one-by-one
        // insertion stacks into a chain as deep as the crowd; a top-down
        // build splits them evenly.
        const bool rebuild = count >= kRebuildAtLeast && count * 4 >= set.m_leaves;
        if (rebuild) {
            Rebuild(set, tree);
            continue;
        }
        for (int k = 0; k < loose_.size(); ++k) {
            btDbvtNode* leaf = loose_[k];
            auto* proxy = static_cast<btDbvtProxy*>(leaf->data);
            if (&TreeOf(proxy) != &tree) continue;
            // Handed back as the tree's spare, the same node is taken again.
            const btDbvtVolume box = leaf->volume;
            btAlignedFree(set.m_free);
            set.m_free = leaf;
            proxy->leaf = set.insert(box, proxy);
        }
    }
    loose_.resize(0);
    if (treeCount_ > 1)
        for (int k = 0; k < batch_.size(); ++k) CollideAcross(batch_[k], batch_[k]->m_aabbMin, batch_[k]->m_aabbMax);
    batch_.resize(0);
}

void LayeredBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    TreeOf(proxy).destroyProxy(proxy, dispatcher);
}

void LayeredBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                                btDispatcher* dispatcher) {
    auto* p = static_cast<btDbvtProxy*>(proxy);
    const btDbvtNode* leaf = p->leaf;
    btDbvtBroadphase& tree = TreeOf(proxy);
    if (p->stage != btDbvtBroadphase::STAGECOUNT && leaf->volume.Contain(btDbvtVolume::FromMM(aabbMin, aabbMax))) {
        // Still inside its grown box: no tree work and no pair search, only
        // the bookkeeping the tree itself does then (the new bounds, and the
        // proxy to the front of this stage's moved list, which keeps it out
        // of the tree of resting ones).
        p->m_aabbMin = aabbMin;
        p->m_aabbMax = aabbMax;
        ++tree.m_updates_call;
        // Already on this stage's list (moved since the tree's last step): the
        // order inside a list means nothing, and relinking touches two more proxies.
        if (p->stage == tree.m_stageCurrent) return;
        ListRemove(p, tree.m_stageRoots[p->stage]);
        p->stage = tree.m_stageCurrent;
        ListAppend(p, tree.m_stageRoots[p->stage]);
        return;
    }
    const btDbvtVolume before = leaf->volume;
    tree.setAabb(proxy, aabbMin, aabbMax, dispatcher);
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
        SettleInBulk(*trees_[i]);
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
