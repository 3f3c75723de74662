/*
 * Mirrors the scene's colliders, bodies and joints in a Bullet world. A solid, non-mesh collider
 * under a body becomes a child of that body's compound; others get a static object of their own,
 * which waits in pending_ until a sync puts it in the broadphase. Step runs Sync, the simulation,
 * WriteBack and CollectContacts in that order, and DispatchCollisionEvents later hands the
 * gathered events to handlers. The synced fields on each component record what was last taken
 * over, so comparing them with the transform shows what moved.
 */
#include "engine/physics/PhysicsWorld.h"
#include "engine/core/GameObject.h"
#include "engine/core/HookOrder.h"
#include "engine/core/Log.h"
#include "engine/core/Prefetch.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/BulletMemory.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/LayeredBroadphase.h"
#include "engine/physics/PairCache.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/physics/QueryFilter.h"
#include "engine/physics/Rigidbody.h"
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <algorithm>
#include <cmath>
#include <exception>

namespace engine {

using namespace phys;

namespace {

// What Bullet's pools hold. A contact manifold needs a moving body in the
// pair (a falling ragdoll, a prop, a pickup): a playthrough of Level01 peaks
// at 4. A collision algorithm is kept for every overlapping pair that is
// tested (24 at Level01's peak), so that pool stays larger.
constexpr int kManifoldPoolSize = 256;
constexpr int kAlgorithmPoolSize = 1024;

// Bullet puts the triangle number here for a mesh hit and the child number for a compound hit; -1
// means it gave neither.
int ChildOf(const btCollisionWorld::LocalShapeInfo* info) { return info ? info->m_triangleIndex : -1; }

// Keeps the nearest accepted hit of a sphere sweep. MayPass drops whole objects before the costly
// test, Accept then judges the collider that was hit. Lowering m_closestHitFraction lets Bullet
// skip what lies farther, and a refused hit returns it unchanged so that the search goes on behind
// it.
struct ClosestSweep : btCollisionWorld::ConvexResultCallback {
    QueryFilter filter;
    Vec3 origin;
    Collider* best = nullptr;
    btVector3 point{0, 0, 0}, normal{0, 0, 0};
    int triangle = -1;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.MayPass(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const btCollisionObject* o = r.m_hitCollisionObject;
        const int info = ChildOf(r.m_localShapeInfo);
        Collider* c = PhysicsWorld::ColliderOf(o, info);
        // A sphere that starts overlapping a collider does not report it.
        if (r.m_hitFraction >= m_closestHitFraction || r.m_hitFraction <= 0 || !filter.Accept(c) ||
            c->ContainsPoint(origin))
            return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        best = c;
        point = r.m_hitPointLocal;
        // Bullet says whether the normal is already in world space; if not, the object's rotation
        // turns it. The point needs no such step, as a sweep reports it in world space despite the
        // field's name.
        normal = normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // On a body's compound the number is a child index, so it counts as a triangle only on a
        // collider's own object.
        triangle = o->getUserIndex() == kTagCollider ? info : -1;
        return r.m_hitFraction;
    }
};

// Collects the colliders that touch a probe. Bullet reports contact points, several of them for
// one collider, and MarkOnce lets each collider into the list a single time.
struct OverlapCollect : btCollisionWorld::ContactResultCallback {
    QueryFilter filter;
    const btCollisionObject* probe = nullptr;
    std::vector<Collider*>* out = nullptr;
    std::uint64_t mark = 0;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != probe && filter.MayPass(o);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // The probe can arrive on either side, so the other object and its child index have to be
        // taken from the same side.
        const bool firstIsProbe = w0->getCollisionObject() == probe;
        const btCollisionObject* o = firstIsProbe ? w1->getCollisionObject() : w0->getCollisionObject();
        const int index = firstIsProbe ? index1 : index0;
        // A positive distance is a gap: Bullet also reports points that are near without touching.
        if (cp.getDistance() > 0) return 0;
        Collider* c = PhysicsWorld::ColliderOf(o, index);
        if (!filter.Accept(c) || !PhysicsWorld::MarkOnce(c, mark)) return 0;
        out->push_back(c);
        return 0;
    }
};

// Bullet damping is the fraction of speed lost per second; drag is a rate.
float DampingOf(float drag) { return drag <= 0 ? 0.0f : 1.0f - std::exp(-drag); }


}  // namespace

// ------------------------------------------------------------ life

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine) {
    InstallBulletMemory();  // done at start-up already; the call keeps it linked in
    const PhysicsSettings& s = PhysicsSettings::Get();
    // Bullet's default pools (4096 contact manifolds and 4096 collision
    // algorithms, 4.4 MB) are written through when made, which cost every
    // launch 3 ms. Past a pool's end Bullet takes from the heap, so smaller
    // pools change no result.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = kManifoldPoolSize;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = kAlgorithmPoolSize;
    config_ = std::make_unique<btDefaultCollisionConfiguration>(pools);
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    pairCache_ = std::make_unique<PairCache>();
    auto broadphase = std::make_unique<LayeredBroadphase>(pairCache_.get());
    // The cache and the broadphase refer to each other. The broadphase takes the cache in its
    // constructor, so the cache is made first and learns of the broadphase afterwards.
    pairCache_->SetBroadphase(broadphase.get());
    broadphase_ = std::move(broadphase);
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    // The world receives raw pointers to the objects made above and owns none of them, so they
    // have to outlive it.
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    // Static colliders moved by code refresh their bounds themselves.
    world_->setForceUpdateAllAabbs(false);
    world_->getSolverInfo().m_numIterations = s.solverIterations;
    // The last argument, false, makes this a post-tick callback: it sees the velocities the solver
    // has just produced. TickCallback gets this object back as the world's user info.
    world_->setInternalTickCallback(&PhysicsWorld::TickCallback, this, false);
    autoSimulation = s.autoSimulation;
    queriesHitTriggers = s.queriesHitTriggers;
    defaultMaxAngularVelocity_ = s.defaultMaxAngularVelocity;
    // Objects join with the current matrix, so the first sync has no reason to refilter them.
    syncedRevision_ = s.revision;
    SetGravity(s.gravity);
    scratchColliders_.reserve(256);
    scratchHits_.reserve(64);
    rayStack_.reserve(128);
    fixedHook_ = engine_.AddHook(Phase::FixedStep, HookOrder::PhysicsStep, [this] {
        if (autoSimulation) Step(Time::fixedDeltaTime());
    });
    // Runs whether autoSimulation is on or off, so contacts found by a manual Step are delivered
    // as well.
    afterHook_ = engine_.AddHook(Phase::AfterFixedStep, HookOrder::CollisionEvents, [this] { DispatchCollisionEvents(); });
}

PhysicsWorld::~PhysicsWorld() {
    // The hooks capture this object, so they go first. Joints then leave before the bodies they
    // connect, and bodies before colliders, because removing a body turns its colliders into
    // standalone ones that the last loop takes out. Each Remove shortens its list, which ends the
    // loops.
    engine_.RemoveHook(fixedHook_);
    engine_.RemoveHook(afterHook_);
    while (!joints_.empty()) Remove(joints_.back());
    // Objects are destroyed before services; anything left is let go here.
    while (!bodies_.empty()) Remove(bodies_.back());
    while (!colliders_.empty()) Remove(colliders_.back());
}

int PhysicsWorld::broadphasePairCount() const { return pairCache_->getNumOverlappingPairs(); }
std::uint64_t PhysicsWorld::broadphaseFullScans() const { return pairCache_->fullScans(); }
std::uint64_t PhysicsWorld::broadphasePairsTried() const { return pairCache_->pairsTried(); }
int PhysicsWorld::broadphaseDepth() const {
    int deepest = 0;
    // Each tree keeps several node sets; an empty one has no root to measure, and a world without
    // proxies gives 0.
    static_cast<LayeredBroadphase&>(*broadphase_).ForEachTree([&](btDbvtBroadphase& tree) {
        for (const btDbvt& set : tree.m_sets)
            if (set.m_root) deepest = std::max(deepest, set.maxdepth(set.m_root));
    });
    return deepest;
}

PhysicsWorld& PhysicsWorld::Of() { return Engine::Get().Service<PhysicsWorld>(); }
PhysicsWorld* PhysicsWorld::Find() { return Engine::Exists() ? Engine::Get().FindService<PhysicsWorld>() : nullptr; }

void PhysicsWorld::SetGravity(const Vec3& g) {
    if (!Finite(g)) {
        Log::Error("Physics.gravity: refused a non-finite value");
        return;
    }
    gravity_ = g;
    world_->setGravity(ToBt(g));
    // Bodies carry BT_DISABLE_WORLD_GRAVITY, so the world's own setting does not reach them. Each
    // dynamic body is set here, with zero for those that do not use gravity.
    for (Rigidbody* b : bodies_)
        if (b->body_ && !b->isKinematic_) b->body_->setGravity(b->useGravity_ ? ToBt(g) : btVector3(0, 0, 0));
}

// Finds the collider behind a Bullet hit. The user index tells which type the user pointer has.
// For a body, childIndex selects from children_, which RebuildCompound keeps in the same order as
// the compound's shapes. Without a usable index a body with one child is still unambiguous; with
// several the answer is null.
Collider* PhysicsWorld::ColliderOf(const btCollisionObject* o, int childIndex) {
    if (!o) return nullptr;
    if (o->getUserIndex() == kTagCollider) return static_cast<Collider*>(o->getUserPointer());
    if (o->getUserIndex() == kTagBody) {
        const auto* b = static_cast<const Rigidbody*>(o->getUserPointer());
        if (childIndex >= 0 && childIndex < static_cast<int>(b->children_.size())) return b->children_[childIndex];
        if (b->children_.size() == 1) return b->children_[0];
    }
    return nullptr;
}

// Replaces a set of visited colliders: with mark 7 the first call stores 7 and returns true, and a
// second call returns false. The next query uses 8, so nothing needs clearing.
bool PhysicsWorld::MarkOnce(Collider* c, std::uint64_t mark) {
    if (c->queryMark_ == mark) return false;
    c->queryMark_ = mark;
    return true;
}

// ------------------------------------------------------------ membership

Rigidbody* PhysicsWorld::FindBodyFor(Collider* c) const {
    // Only a body in this world is ever the answer.
    if (bodies_.empty()) return nullptr;
    // Searches from the collider's own object upwards and stops at the nearest body. One that has
    // not joined yet ends the search with null even if a joined body sits higher up.
    for (Transform* t = &c->transform(); t; t = t->parent()) {
        if (Rigidbody* b = t->gameObject().GetComponent<Rigidbody>()) {
            // Set while Remove reattaches the colliders of this body, so that they find the next
            // body up instead of the one that is leaving.
            if (b->removing_) continue;
            // A body that has not joined yet claims its colliders when it does.
            return b->world_ == this ? b : nullptr;
        }
    }
    return nullptr;
}

namespace {

// True when every local pose from the transform up to its root is finite (x * 0
// is 0 for a finite x, NaN for any other): the world pose made of them is
// then finite too, unless a product overflows. False can also mean a sum
// overflowed; the caller then reads the world pose itself.
bool LocalPosesFinite(const Transform& t) {
    for (const Transform* p = &t; p; p = p->parent()) {
        const Vec3& a = p->localPosition();
        const Quat& q = p->localRotation();
        const Vec3& s = p->localScale();
        // Infinity times 0 and NaN times 0 are both NaN, which compares unequal to 0. This needs
        // strict floating-point rules: a build mode that assumes there are no NaNs could drop the
        // test.
        const float zero = (a.x + a.y + a.z + q.w + q.x + q.y + q.z + s.x + s.y + s.z) * 0.0f;
        if (zero != 0.0f) return false;
    }
    return true;
}

}  // namespace

// Joins a collider in one of three ways: deferred, when it has no body and its shape follows from
// ShapeInputs; at once, with shape and object made here; or not yet, when its pose is not finite
// and it goes on the waiting list.
void PhysicsWorld::Add(Collider* c) {
    if (c->world_) return;
    Transform& t = c->transform();
    Rigidbody* body = FindBodyFor(c);
    Vec4 inputs;
    if (!body && c->ShapeInputs(inputs) && LocalPosesFinite(t)) {
        // A collider of its own joins the world now and its pose, shape and
        // object are made at the next sync, which reads the pose it has then:
        // a crowd that joins in one frame is posed by its animators after
        // joining, before any query.
        if (!c->CheckShape()) return;
        c->world_ = this;
        c->synced_ = &t;
        c->syncedLayer_ = c->layer();
        c->listIndex_ = static_cast<int>(colliders_.size());
        colliders_.push_back(c);
        c->body_ = nullptr;
        // A pendingIndex_ of 0 or more with no object_ marks a join that is still incomplete.
        // FlushPending, Leave and Add(Rigidbody*) test for that state, and CompleteJoin ends it.
        c->pendingIndex_ = static_cast<int>(pending_.size());
        pending_.push_back(c);
        return;
    }
    const Vec3 scale = t.lossyScale();
    if (!Finite(t.position()) || !Finite(t.rotation()) || !Finite(scale)) {
        WaitForFinitePose(c);
        return;
    }
    // Comes before world_ and the lists are touched, so a collider whose shape cannot be built
    // stays wholly outside.
    if (!TakeShape(c, scale)) return;
    c->world_ = this;
    c->badPoseReported_ = false;
    c->syncedPosition_ = t.position();
    c->syncedRotation_ = t.rotation();
    c->synced_ = &t;
    c->syncedChange_ = t.changeCount();
    c->syncedLayer_ = c->layer();
    c->listIndex_ = static_cast<int>(colliders_.size());
    colliders_.push_back(c);
    Watch(c);
    Attach(c, body);
}

// The flag limits the message to one until a good pose arrives. The list holds handles, so a
// collider destroyed while it waits simply reads as null in RetryWaiting.
void PhysicsWorld::WaitForFinitePose(Collider* c) {
    if (!c->badPoseReported_)
        Log::Error("Physics: collider on '{}' has a non-finite position, rotation or scale; it takes part in nothing until it gets a finite pose",
                   c->gameObject().name());
    c->badPoseReported_ = true;
    waitingColliders_.emplace_back(c);
}

// Makes sure shape_ fits the current fields and scale. Members are replaced only after BuildShape
// succeeds, so a false result leaves the former shape and its record untouched. When ShapeInputs
// returns false the shape is built anew each time.
bool PhysicsWorld::TakeShape(Collider* c, const Vec3& scale) {
    Vec4 inputs(0);
    const bool keep = c->ShapeInputs(inputs);
    // The shape of the last join when it is made from the same fields and scale.
    if (keep && c->shape_ && c->shapeKept_ && scale == c->syncedScale_ && inputs == c->shapeInputs_) return true;
    PhysicsPtr<btCollisionShape> shape = c->BuildShape(scale);
    if (!shape) return false;
    c->shape_ = std::move(shape);
    c->shapeKept_ = keep;
    c->shapeInputs_ = inputs;
    c->syncedScale_ = scale;
    return true;
}

// Does the second half of a deferred join: shape, object and watch. On false the collider has
// already left the world, so callers must skip it. A non-finite pose puts it on the waiting list;
// a shape that cannot be built does not.
bool PhysicsWorld::CompleteJoin(Collider* c, const Vec3& p, const Quat& r, const Vec3& s) {
    // Its own pose is finite; a world pose can still overflow.
    if (!Finite(p) || !Finite(r) || !Finite(s)) {
        Remove(c);
        WaitForFinitePose(c);
        return false;
    }
    c->badPoseReported_ = false;
    if (!TakeShape(c, s)) {
        Remove(c);
        return false;
    }
    const Transform& t = *c->synced_;
    MakeObject(c, TakePose(c, t, p, r, s));
    Watch(c);
    return true;
}

// movedIndex_ serves as both position and flag, so a collider that moves many times between syncs
// is listed once.
void PhysicsWorld::Moved(Collider* c) {
    if (c->movedIndex_ >= 0) return;
    c->movedIndex_ = static_cast<int>(moved_.size());
    moved_.push_back(c);
}

// Here rather than in Collider.cpp so that the listing inlines: every moved
// hit box comes through once a frame.
void Collider::PoseStale(Transform&) {
    // A transform holds a single watcher, so the colliders on one object form a chain through
    // nextWatching_ and are all listed here.
    for (Collider* c = this; c; c = c->nextWatching_) world_->Moved(c);
}

// Puts the collider at the head of its transform's chain. synced_ must be set before this call.
void PhysicsWorld::Watch(Collider* c) {
    Transform& t = *c->synced_;
    c->nextWatching_ = static_cast<Collider*>(t.watcher());
    t.SetWatcher(c);
    c->watching_ = true;
}

void PhysicsWorld::Unwatch(Collider* c) {
    if (c->movedIndex_ >= 0) {
        // The slot is blanked and not erased, because the entries after it remember their own
        // positions. Loops over moved_ skip nulls.
        moved_[c->movedIndex_] = nullptr;
        c->movedIndex_ = -1;
    }
    if (!c->watching_) return;  // it left before its first sync
    c->watching_ = false;
    Transform& t = *c->synced_;
    if (t.watcher() == c) {
        // The rest stay listed if they were; a move from now on lists them again.
        t.SetWatcher(c->nextWatching_);
    } else {
        for (Collider* p = static_cast<Collider*>(t.watcher()); p; p = p->nextWatching_)
            if (p->nextWatching_ == c) {
                p->nextWatching_ = c->nextWatching_;
                break;
            }
    }
    c->nextWatching_ = nullptr;
}

// Takes the collider out of the chain, Bullet and the contact list, then fills its slot with the
// last entry: removing 1 of 0 to 4 moves entry 4 to place 1. listIndex_ is reset after the swap,
// since the collider may be the last entry itself.
void PhysicsWorld::Remove(Collider* c) {
    if (c->world_ != this) return;
    Unwatch(c);
    Detach(c);
    ForgetPairs(c);
    const int i = c->listIndex_;
    colliders_[i] = colliders_.back();
    colliders_[i]->listIndex_ = i;
    colliders_.pop_back();
    c->listIndex_ = -1;
    c->world_ = nullptr;
    // A pooled collider comes back with the same shape; a mesh's refers to arrays that may change.
    if (!c->shapeKept_) c->shape_.reset();
}

// A collider that leaves before its first sync has neither shape nor object made for that stay.
// Both are prepared here, so the next join finds a shape it may reuse and a spare object.
void PhysicsWorld::Leave(Collider* c) {
    if (c->world_ == this && !c->object_ && c->pendingIndex_ >= 0) {
        const Vec3 s = c->synced_->lossyScale();
        if (Finite(s) && TakeShape(c, s) && !c->spare_) c->spare_ = MakePhysics<btCollisionObject>();
    }
    Remove(c);
}

// Triggers and meshes under a body get a static object of their own, since they cannot be part of
// its solid compound. body_ is set for them too, so they follow the body's detectCollisions_ and
// count as its colliders.
void PhysicsWorld::Attach(Collider* c, Rigidbody* b) {
    c->body_ = b;
    if (b) b->colliders_.push_back(c);
    if (b && !c->isTrigger_ && !IsMesh(c)) {
        b->children_.push_back(c);
        RebuildCompound(b);
    } else {
        AddStandaloneObject(c);
    }
}

// Undoes Attach but leaves world_ and the collider list alone, so Add and Remove for bodies can
// move a collider between owners with Detach followed by Attach.
void PhysicsWorld::Detach(Collider* c) {
    Rigidbody* b = c->body_;
    if (c->pendingIndex_ >= 0) {
        // Never reached the broadphase; its place in the queue is left empty.
        pending_[c->pendingIndex_] = nullptr;
        c->pendingIndex_ = -1;
    } else if (c->object_) {
        world_->removeCollisionObject(c->object_.get());
    }
    // Kept for MakeObject to reuse. By now the object is out of the Bullet world, which holds a
    // plain pointer to it.
    if (c->object_) c->spare_ = std::move(c->object_);
    if (b) {
        auto& cs = b->colliders_;
        cs.erase(std::remove(cs.begin(), cs.end(), c), cs.end());
        if (c->childIndex_ >= 0) {
            auto& ch = b->children_;
            ch.erase(std::remove(ch.begin(), ch.end(), c), ch.end());
            c->childIndex_ = -1;
            // The children behind the removed one move down a place, so the compound and their
            // childIndex_ values are made again.
            RebuildCompound(b);
        }
    }
    c->body_ = nullptr;
}

void PhysicsWorld::MakeObject(Collider* c, const btTransform& pose) {
    PhysicsPtr<btCollisionObject> o = c->spare_ ? std::move(c->spare_) : MakePhysics<btCollisionObject>();
    o->setCollisionShape(c->shape_.get());
    o->setWorldTransform(pose);
    o->setUserPointer(c);
    o->setUserIndex(kTagCollider);
    // The flags are built from scratch, so a reused spare does not keep the trigger flag of its
    // last stay. A trigger is still found by overlap tests but pushes nothing.
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (c->isTrigger_) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o->setCollisionFlags(flags);
    c->object_ = std::move(o);
}

void PhysicsWorld::AddStandaloneObject(Collider* c) {
    Vec3 p;
    Quat r;
    c->ShapeWorldPose(p, r);
    MakeObject(c, ToBt(p, r));
    // The broadphase takes it at the next sync: a crowd that joins in one
    // frame goes into the tree as one batch, and an object moved right after
    // joining is placed once.
    c->pendingIndex_ = static_cast<int>(pending_.size());
    pending_.push_back(c);
}

// Puts the waiting objects into the broadphase as one batch, finishing deferred joins on the way.
// Entries blanked by Detach are skipped.
void PhysicsWorld::FlushPending() {
    if (pending_.empty()) return;
    auto& broadphase = static_cast<LayeredBroadphase&>(*broadphase_);
    broadphase.BeginBatch();
    // The mask is looked up again only when the layer differs from the previous collider's; -1
    // equals no layer, so the first one looks it up.
    int maskLayer = -1;
    LayerMask mask = 0;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        PrefetchAhead(pending_, i);
        Collider* c = pending_[i];
        if (!c) continue;
        c->pendingIndex_ = -1;
        // The pose of now, unless the sync must refuse it or rebuild the shape.
        const Transform& t = *c->synced_;
        const Vec3 p = t.position();
        const Quat r = t.rotation();
        const Vec3 sc = t.lossyScale();
        if (!c->object_) {
            if (!CompleteJoin(c, p, r, sc)) continue;
        } else if (sc == c->syncedScale_ && Finite(p) && Finite(r)) {
            c->object_->setWorldTransform(TakePose(c, t, p, r, sc));
        }
        const bool detect = !c->body_ || c->body_->detectCollisions_;
        const int layer = c->layer() & 31;
        c->syncedLayer_ = c->layer();
        if (layer != maskLayer) {
            maskLayer = layer;
            mask = Layers::CollisionMask(layer);
        }
        // Layer 8 gives group 1 << 8, or 256. With detection off both group and mask are 0, which
        // matches no other object while this one stays in the world.
        world_->addCollisionObject(c->object_.get(), detect ? static_cast<int>(1u << layer) : 0,
                                   detect ? static_cast<int>(mask) : 0);
        // Static shapes need no bounds refresh each step (moves refresh them); a
        // sleeping static still meets every awake body.
        c->object_->setActivationState(ISLAND_SLEEPING);
    }
    pending_.clear();
    broadphase.EndBatch();
}

// Bullet takes group and mask when an object is added, so a new layer or detection setting means
// removing it and adding it again.
void PhysicsWorld::Refilter(Collider* c) {
    c->syncedLayer_ = c->layer();
    if (!c->object_ || c->pendingIndex_ >= 0) return;  // a waiting one joins on its current layer
    world_->removeCollisionObject(c->object_.get());
    const bool detect = !c->body_ || c->body_->detectCollisions_;
    const int layer = c->layer() & 31;
    world_->addCollisionObject(c->object_.get(), detect ? static_cast<int>(1u << layer) : 0,
                               detect ? static_cast<int>(Layers::CollisionMask(layer)) : 0);
    c->object_->setActivationState(ISLAND_SLEEPING);
}

void PhysicsWorld::RebuildCompound(Rigidbody* b) {
    // Children are placed against the body's current pose, not a stale one.
    if (b->body_ && b->transform().changeCount() != b->syncedChange_ && Finite(b->transform().position()) &&
        Finite(b->transform().rotation()))
        TeleportBody(b);
    btCompoundShape& cs = *b->compound_;
    while (cs.getNumChildShapes() > 0) cs.removeChildShapeByIndex(cs.getNumChildShapes() - 1);
    // Children are placed relative to the pose Bullet has for the body: with the body at (10, 0,
    // 0) unrotated and a shape at (10, 1, 0), the local place is (0, 1, 0).
    const btTransform bodyPose = ToBt(b->syncedPosition_, b->syncedRotation_);
    const btTransform inv = bodyPose.inverse();
    for (std::size_t i = 0; i < b->children_.size(); ++i) {
        Collider* c = b->children_[i];
        Vec3 p;
        Quat r;
        c->ShapeWorldPose(p, r);
        const btTransform local = inv * ToBt(p, r);
        cs.addChildShape(local, c->shape_.get());
        // The index must equal the place in children_, because ColliderOf turns Bullet's child
        // number back into a collider through it.
        c->childIndex_ = static_cast<int>(i);
        c->childLocalPosition_ = ToVec(local.getOrigin());
        c->childLocalRotation_ = ToQuat(local.getRotation());
    }
    cs.recalculateLocalAabb();
    if (b->body_) {
        // Inertia and sweep sizes depend on the shapes, so the body is set up again after each
        // change of children.
        ApplyBody(b);
    }
}

void PhysicsWorld::Add(Rigidbody* b) {
    if (b->world_) return;
    Transform& t = b->transform();
    if (!Finite(t.position()) || !Finite(t.rotation())) {
        if (!b->badPoseReported_)
            Log::Error("Physics: rigid body on '{}' has a non-finite position or rotation; it is left out of the simulation until it gets a finite pose",
                       b->gameObject().name());
        b->badPoseReported_ = true;
        waitingBodies_.emplace_back(b);
        return;
    }
    // Scene data bypasses the setters; catch what they would have refused.
    if (!(b->mass_ > 0) || !std::isfinite(b->mass_)) {
        Log::Error("Rigidbody on '{}': the mass must be a finite number above 0 (got {}); using 1", b->gameObject().name(), b->mass_);
        b->mass_ = 1;
    }
    // Bad drag values are replaced without a message: 0 for drag, 0.05 for angular drag.
    if (!(b->drag_ >= 0) || !std::isfinite(b->drag_)) b->drag_ = 0;
    if (!(b->angularDrag_ >= 0) || !std::isfinite(b->angularDrag_)) b->angularDrag_ = 0.05f;
    b->world_ = this;
    b->syncedPosition_ = t.position();
    b->syncedRotation_ = t.rotation();
    b->syncedChange_ = t.changeCount();
    b->syncedLayer_ = b->gameObject().layer();
    // No child tree: bodies have few colliders, and the tree costs an allocation per ray.
    b->compound_ = MakePhysics<btCompoundShape>(false, 0);
    // There is no motion state (the null), so Bullet reports no poses by itself; WriteBack copies
    // them after the step.
    btRigidBody::btRigidBodyConstructionInfo ci(b->mass_, nullptr, b->compound_.get(), btVector3(0, 0, 0));
    ci.m_startWorldTransform = ToBt(b->syncedPosition_, b->syncedRotation_);
    b->body_ = MakePhysics<btRigidBody>(ci);
    b->body_->setUserPointer(b);
    b->body_->setUserIndex(kTagBody);
    b->body_->setFlags(b->body_->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b->body_->setSleepingThresholds(0.05f, 0.05f);
    // The number of ancestors, 0 for a root object. SortBodies orders by it so that parents come
    // before children.
    int depth = 0;
    for (Transform* p = t.parent(); p; p = p->parent()) ++depth;
    b->depth_ = depth;
    b->listIndex_ = static_cast<int>(bodies_.size());
    bodies_.push_back(b);
    bodiesSorted_ = false;
    ApplyBody(b);
    // Remove saved these velocities, so a dynamic body that leaves and joins again keeps its
    // motion.
    if (!b->isKinematic_) {
        b->body_->setLinearVelocity(ToBt(b->velocity_));
        b->body_->setAngularVelocity(ToBt(b->angularVelocity_));
    }
    const bool sleep = b->sleepOnJoin_;
    b->sleepOnJoin_ = false;
    // Claim the colliders below that now belong to this body.
    scratchColliders_.clear();
    b->gameObject().GetComponentsInChildren<Collider>(scratchColliders_, false);
    rebuild_.assign(scratchColliders_.begin(), scratchColliders_.end());
    for (Collider* c : rebuild_) {
        if (c->world_ != this || c->body_ == b) continue;
        // A collider whose nearest body is another one further down stays with that one.
        if (FindBodyFor(c) != b) continue;
        // One that joined alone since the last sync gets its shape and pose first.
        if (!c->object_ && c->pendingIndex_ >= 0) {
            const Transform& t = *c->synced_;
            if (!CompleteJoin(c, t.position(), t.rotation(), t.lossyScale())) continue;
        }
        Detach(c);
        Attach(c, b);
    }
    rebuild_.clear();
    // Left to the end, after the claimed colliders have finished rebuilding the body.
    if (sleep) b->Sleep();
    JointsTryAttach();
}

// ------------------------------------------------------------ joints

void PhysicsWorld::Add(CharacterJoint* j) {
    if (j->world_) return;
    j->world_ = this;
    j->listIndex_ = static_cast<int>(joints_.size());
    joints_.push_back(j);
    // This may find a body that has not joined yet. The joint stays listed either way, and each
    // joining body makes JointsTryAttach try the unattached ones again.
    j->Attach(*this);
}

void PhysicsWorld::Remove(CharacterJoint* j) {
    if (j->world_ != this) return;
    j->Detach();
    const int i = j->listIndex_;
    joints_[i] = joints_.back();
    joints_[i]->listIndex_ = i;
    joints_.pop_back();
    j->listIndex_ = -1;
    j->world_ = nullptr;
}

// A Bullet constraint refers to its bodies directly, so it has to go before the body is deleted.
// The joint stays in the list and can attach again later.
void PhysicsWorld::JointsOfBodyLeaving(const Rigidbody* b) {
    for (CharacterJoint* j : joints_)
        if (j->attachedA_ == b || j->attachedB_ == b) j->Detach();
}

void PhysicsWorld::JointsTryAttach() {
    for (CharacterJoint* j : joints_)
        if (!j->attached()) j->Attach(*this);
}

void PhysicsWorld::Remove(Rigidbody* b) {
    if (b->world_ != this) return;
    JointsOfBodyLeaving(b);
    b->removing_ = true;
    // Saved before body_ is deleted, for Add to restore.
    b->velocity_ = ToVec(b->body_->getLinearVelocity());
    b->angularVelocity_ = ToVec(b->body_->getAngularVelocity());
    // A copy, because Detach erases from b->colliders_ while the loop runs.
    std::vector<Collider*> attached = b->colliders_;
    for (Collider* c : attached) Detach(c);
    world_->removeRigidBody(b->body_.get());
    b->body_.reset();
    b->compound_.reset();
    // Erased in order, not swapped with the last as colliders are, so a list sorted by depth stays
    // sorted.
    bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), b), bodies_.end());
    for (std::size_t i = 0; i < bodies_.size(); ++i) bodies_[i]->listIndex_ = static_cast<int>(i);
    b->listIndex_ = -1;
    b->world_ = nullptr;
    // The colliders stay; they now stand alone or join a body further up.
    for (Collider* c : attached)
        if (c->world_ == this) Attach(c, FindBodyFor(c));
    b->removing_ = false;
}

// Brings the Bullet body in line with the component's settings. It is taken out of the world and
// added again, which drops its cached pairs and applies the current group and mask. b->body_ and
// b->compound_ must exist.
void PhysicsWorld::ApplyBody(Rigidbody* b) {
    btRigidBody& rb = *b->body_;
    if (rb.isInWorld()) world_->removeRigidBody(&rb);
    // Drop cached pair state: the shape or the flags may have changed.
    const btVector3 zero(0, 0, 0);
    if (b->isKinematic_) {
        rb.setCollisionFlags((rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                             ~btCollisionObject::CF_STATIC_OBJECT);
        // Mass 0 gives an infinite mass to the solver, so contacts and forces do not move a
        // kinematic body.
        rb.setMassProps(0, zero);
        rb.setCollisionFlags(rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // A kinematic body is kept from falling asleep, as it moves by code and not by forces
        // Bullet could watch.
        rb.setActivationState(DISABLE_DEACTIVATION);
        rb.setGravity(zero);
    } else {
        const bool wasKinematic = (rb.getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT) != 0;
        rb.setCollisionFlags(rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        btVector3 inertia(0, 0, 0);
        // An empty compound has no size to compute from, so a solid cube of side 1 stands in: its
        // inertia is mass * (1 + 1) / 12, or mass / 6. A mass of 3 gives 0.5 on each axis.
        if (b->compound_->getNumChildShapes() > 0)
            b->compound_->calculateLocalInertia(b->mass_, inertia);
        else
            inertia = btVector3(1, 1, 1) * (b->mass_ / 6.0f);
        rb.setMassProps(b->mass_, inertia);
        rb.updateInertiaTensor();
        // A body that was kinematic until now starts at rest and does not carry over the speed of
        // its scripted movement.
        if (wasKinematic) {
            rb.setLinearVelocity(zero);
            rb.setAngularVelocity(zero);
        }
        // Forced, because Bullet's plain setActivationState refuses to leave DISABLE_DEACTIVATION.
        if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
        rb.setGravity(b->useGravity_ ? ToBt(gravity_) : zero);
    }
    // Bullet scales speed by (1 - damping) to the power of the step, which with this conversion is
    // exp(-drag * step). A drag of 1 becomes a damping of about 0.632.
    rb.setDamping(DampingOf(b->drag_), DampingOf(b->angularDrag_));
    if (b->collisionMode_ != CollisionDetectionMode::Discrete && b->compound_->getNumChildShapes() > 0) {
        btVector3 mn, mx;
        b->compound_->getAabb(btTransform::getIdentity(), mn, mx);
        // The thinnest half extent sets the sweep: bounds of 1 by 2 by 0.4 give 0.2, so moving
        // more than 0.1 in a step triggers a sweep with a sphere of radius 0.16. The floor of
        // 0.001 keeps flat shapes from giving 0, which would switch sweeping off.
        const btVector3 ext = (mx - mn) * 0.5f;
        const float r = std::max(0.001f, std::min({ext.x(), ext.y(), ext.z()}));
        rb.setCcdMotionThreshold(r * 0.5f);
        rb.setCcdSweptSphereRadius(r * 0.8f);
    } else {
        rb.setCcdMotionThreshold(0);
        rb.setCcdSweptSphereRadius(0);
    }
    const int layer = b->gameObject().layer() & 31;
    b->syncedLayer_ = b->gameObject().layer();
    const bool detect = b->detectCollisions_;
    world_->addRigidBody(&rb, detect ? static_cast<int>(1u << layer) : 0,
                         detect ? static_cast<int>(Layers::CollisionMask(layer)) : 0);
    if (!b->isKinematic_) rb.setGravity(b->useGravity_ ? ToBt(gravity_) : zero);
}

void PhysicsWorld::BodyChanged(Rigidbody* b) {
    if (b->world_ != this) return;
    ApplyBody(b);
    // Triggers and meshes have objects of their own that ApplyBody does not reach, yet they take
    // their detection setting from the body.
    for (Collider* c : b->colliders_)
        if (c->object_) Refilter(c);
}

// Moves the Bullet body to its transform's pose and records that pose as synced. A dynamic body
// also gets its interpolation pose moved and is woken, so that it reacts to its new surroundings.
void PhysicsWorld::TeleportBody(Rigidbody* b) {
    if (b->world_ != this) return;
    Transform& t = b->transform();
    b->syncedPosition_ = t.position();
    b->syncedRotation_ = t.rotation();
    b->syncedChange_ = t.changeCount();
    const btTransform pose = ToBt(b->syncedPosition_, b->syncedRotation_);
    b->body_->setWorldTransform(pose);
    if (!b->isKinematic_) {
        b->body_->setInterpolationWorldTransform(pose);
        b->body_->activate(true);
    }
    // The bounds live in the broadphase, so they can be refreshed only while the body has a proxy
    // there.
    if (b->body_->getBroadphaseHandle()) world_->updateSingleAabb(b->body_.get());
}

void PhysicsWorld::SortBodies() {
    if (bodiesSorted_) return;
    // Stable, so bodies of equal depth keep their relative order. listIndex_ is written again
    // afterwards because positions changed.
    std::stable_sort(bodies_.begin(), bodies_.end(), [](const Rigidbody* x, const Rigidbody* y) { return x->depth_ < y->depth_; });
    for (std::size_t i = 0; i < bodies_.size(); ++i) bodies_[i]->listIndex_ = static_cast<int>(i);
    bodiesSorted_ = true;
}

// ------------------------------------------------------------ sync and step

[[gnu::always_inline]] inline void PhysicsWorld::PrefetchAhead(const std::vector<Collider*>& list, std::size_t i) {
    // A crowd's moved or joining colliders lie all over the heap, and syncing
    // one reads its collider, its transform, its collision object, that one's
    // shape and broadphase proxy, and the proxy's tree leaf, each found
    // through the one before: a chain of cache misses that leaves the core
    // waiting. The colliders a few places ahead have their chain fetched one
    // link per place, so that each link has arrived by the time the next is
    // read. A joining one has no proxy yet, and its object may wait as the
    // spare its last stay left.
    constexpr std::size_t kCollider = 16, kPose = 12, kBounds = 8, kLeaf = 4;
    // The collider at place 16 is fetched at i = 0, its pose and object at i = 4, its shape and
    // proxy at i = 8, its tree leaf at i = 12, and it is synced at i = 16. Blanked entries are
    // skipped; a listed collider has synced_ set, which the later links rely on.
    const std::size_t n = list.size();
    if (i + kCollider < n)
        if (const Collider* c = list[i + kCollider]) {
            Prefetch(c, 64);  // the vtable pointer: ShapeOffset is virtual
            // The sync's fields, and the shape's own (centre, size) after them.
            Prefetch(&c->world_, static_cast<std::size_t>(reinterpret_cast<const char*>(&c->queryMark_) -
                                                          reinterpret_cast<const char*>(&c->world_)) + 64);
        }
    if (i + kPose < n)
        if (const Collider* c = list[i + kPose]) {
            Prefetch(c->synced_, sizeof(Transform));
            Prefetch(c->object_ ? c->object_.get() : c->spare_.get(), sizeof(btCollisionObject));
        }
    if (i + kBounds < n)
        if (const Collider* c = list[i + kBounds]) {
            // A stale pose is worked out from the parent's.
            if (const Transform* parent = c->synced_->parent()) Prefetch(parent, sizeof(Transform));
            Prefetch(c->shape_.get(), 128);
            if (c->object_)
                if (const btBroadphaseProxy* proxy = c->object_->getBroadphaseHandle())
                    Prefetch(proxy, sizeof(btDbvtProxy));
        }
    if (i + kLeaf < n)
        if (const Collider* c = list[i + kLeaf]) {
            if (const Transform* parent = c->synced_->parent(); parent && parent->parent())
                Prefetch(parent->parent(), sizeof(Transform));
            if (c->object_)
                if (const btBroadphaseProxy* proxy = c->object_->getBroadphaseHandle())
                    Prefetch(static_cast<const btDbvtProxy*>(proxy)->leaf, sizeof(btDbvtNode));
        }
}

void PhysicsWorld::Sync(bool full) {
    const std::uint64_t stamp = Transform::changeStamp();
    const std::uint64_t revision = PhysicsSettings::Get().revision;
    // With the stamp unchanged no transform has moved, so a light sync only has to let in what
    // joined since.
    if (!full && stamp == syncedStamp_) {
        FlushPending();
        return;
    }
    syncedStamp_ = stamp;
    // Done before the loops below, so that anything which can join now is handled in this same
    // sync.
    if (!waitingColliders_.empty() || !waitingBodies_.empty()) RetryWaiting();
    const bool refilterAll = revision != syncedRevision_;
    syncedRevision_ = revision;

    // Bodies go before colliders, because SyncCollider places a child against the synced pose of
    // its body.
    for (Rigidbody* b : bodies_) {
        if (full && (refilterAll || b->gameObject().layer() != b->syncedLayer_)) BodyChanged(b);
        Transform& t = b->transform();
        if (t.changeCount() == b->syncedChange_) continue;
        const Vec3 p = t.position();
        const Quat r = t.rotation();
        // The count rose but the pose is the same. Only the count is noted, since a teleport would
        // wake a sleeping body.
        if (p == b->syncedPosition_ && r == b->syncedRotation_) {
            b->syncedChange_ = t.changeCount();
            continue;
        }
        // syncedChange_ is left as it was, so later passes look at this body again; the flag
        // limits the message to one.
        if (!Finite(p) || !Finite(r)) {
            if (!b->badPoseReported_)
                Log::Error("Physics: refused the non-finite pose of the rigid body on '{}'; it stays where it was",
                           b->gameObject().name());
            b->badPoseReported_ = true;
            continue;
        }
        b->badPoseReported_ = false;
        TeleportBody(b);
    }

    // Joined since the last sync: into the broadphase at their pose of now.
    FlushPending();
    const std::uint64_t layers = GameObject::layerStamp();
    if (full && (refilterAll || layers != syncedLayers_)) {
        syncedLayers_ = layers;
        for (Collider* c : colliders_)
            if (refilterAll || c->layer() != c->syncedLayer_) Refilter(c);
    }
    // Only the colliders whose transform told them it moved.
    rebuild_.clear();
    for (std::size_t i = 0; i < moved_.size(); ++i) {
        PrefetchAhead(moved_, i);
        Collider* c = moved_[i];
        if (!c) continue;
        // Cleared before the collider is handled, so that a later move can list it again.
        c->movedIndex_ = -1;
        ++syncVisits_;
        if (c->synced_->changeCount() != c->syncedChange_) SyncCollider(c);
        // Arms the watch once the pose has been read, so that the next move reports the collider
        // anew.
        c->synced_->ArmWatch();
    }
    moved_.clear();
    // Scale changes rebuild the shape.
    for (Collider* c : rebuild_) {
        // SyncCollider only collected these; leaving and joining again builds a shape for the new
        // scale and, for a child, rebuilds the body's compound.
        Remove(c);
        Add(c);
    }
    rebuild_.clear();
    // The rebuilt colliders are waiting in pending_ again, and the step or query that follows has
    // to find them.
    FlushPending();
}

// Two poses are involved: the transform's own is stored for later comparison, and the shape's, as
// given by ShapeWorldPose, is returned for Bullet.
btTransform PhysicsWorld::TakePose(Collider* c, const Transform& t, const Vec3& p, const Quat& r, const Vec3& s) {
    c->syncedPosition_ = p;
    c->syncedRotation_ = r;
    c->syncedChange_ = t.changeCount();
    Vec3 sp;
    Quat sr;
    c->ShapeWorldPose(p, r, s, sp, sr);
    return ToBt(sp, sr);
}

// Takes over the new pose of one moved collider. An equal pose only updates the count, a
// non-finite one is refused, a new scale goes to rebuild_, and anything else moves either the
// collider's own object or its place in the body's compound.
void PhysicsWorld::SyncCollider(Collider* c) {
    const Transform& t = *c->synced_;
    const Vec3 p = t.position();
    const Quat r = t.rotation();
    const Vec3 s = t.lossyScale();
    if (p == c->syncedPosition_ && r == c->syncedRotation_ && s == c->syncedScale_) {
        c->syncedChange_ = t.changeCount();
        return;
    }
    if (!Finite(p) || !Finite(r) || !Finite(s)) {
        // A collider on the body's own object is the body's problem, reported once there.
        const bool bodysOwn = c->body_ && &c->body_->transform() == &t;
        if (!c->badPoseReported_ && !bodysOwn)
            Log::Error("Physics: refused the non-finite pose of the collider on '{}'; it stays where it was",
                       c->gameObject().name());
        c->badPoseReported_ = true;
        return;
    }
    c->badPoseReported_ = false;
    if (s != c->syncedScale_) {
        rebuild_.push_back(c);
        return;
    }
    const btTransform pose = TakePose(c, t, p, r, s);
    if (c->object_) {
        c->object_->setWorldTransform(pose);
        // Static objects are left out of the per-step bounds refresh, so the broadphase learns of
        // the move here.
        world_->updateSingleAabb(c->object_.get());
    } else if (c->body_ && c->childIndex_ >= 0) {
        // A child moved against its body (or with it): refresh its place in the compound.
        Rigidbody* b = c->body_;
        // A child that moved along with its body keeps its local place: body from (10, 0, 0) to
        // (12, 0, 0) and shape from (10, 1, 0) to (12, 1, 0) both give (0, 1, 0).
        const btTransform local = ToBt(b->syncedPosition_, b->syncedRotation_).inverse() * pose;
        const Vec3 lp = ToVec(local.getOrigin());
        const Quat lr = ToQuat(local.getRotation());
        // The tolerances keep rounding noise from updating the compound for each body that merely
        // moves. The absolute value is needed because q and -q are the same rotation.
        if (glm::length(lp - c->childLocalPosition_) > 1e-4f || std::abs(glm::dot(lr, c->childLocalRotation_)) < 1 - 1e-6f) {
            c->childLocalPosition_ = lp;
            c->childLocalRotation_ = lr;
            b->compound_->updateChildTransform(c->childIndex_, local, true);
            world_->updateSingleAabb(b->body_.get());
        }
    }
}

void PhysicsWorld::RetryWaiting() {
    // Bodies first, so that the colliders below them join as their children.
    std::vector<Ref<Rigidbody>> bodies;
    // Swapped out first, because Add puts a body whose pose is still bad back on waitingBodies_,
    // and the loop must not run over a list that grows.
    bodies.swap(waitingBodies_);
    for (auto& r : bodies)
        if (Rigidbody* b = r.Get(); b && b->isActiveAndEnabled() && !b->world_) Add(b);
    std::vector<Ref<Collider>> colliders;
    colliders.swap(waitingColliders_);
    for (auto& r : colliders)
        if (Collider* c = r.Get(); c && c->isActiveAndEnabled() && !c->world_) Add(c);
}

bool PhysicsWorld::Step(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) {
        Log::Error("Physics.Simulate: the step must be a finite time above 0 (got {})", dt);
        return false;
    }
    // The order matters: bodies need their current poses before simulating, WriteBack relies on
    // the depth order, and contacts are read from what the step has just produced.
    Sync(true);
    SortBodies();
    // With 0 as the maximum of substeps Bullet makes one tick of exactly dt, with no leftover time
    // and no interpolated poses.
    world_->stepSimulation(dt, 0, dt);
    WriteBack();
    CollectContacts();
    return true;
}

// Caps the spin of each awake dynamic body after the tick. Scaling the whole vector keeps the
// axis: a speed of 14 with a limit of 7 is multiplied by 0.5.
void PhysicsWorld::TickCallback(btDynamicsWorld* world, float) {
    auto* self = static_cast<PhysicsWorld*>(world->getWorldUserInfo());
    for (Rigidbody* b : self->bodies_) {
        if (b->isKinematic_ || !b->body_->isActive()) continue;
        const float maxW = b->maxAngularVelocity();
        const btVector3 w = b->body_->getAngularVelocity();
        const float len = w.length();
        if (len > maxW && len > 0) b->body_->setAngularVelocity(w * (maxW / len));
    }
}

void PhysicsWorld::WriteBack() {
    // Parents first, so that a child body's pose is not moved again by its parent's.
    bool any = false;
    for (Rigidbody* b : bodies_) {
        if (b->isKinematic_ || !b->body_->isActive()) continue;
        const btTransform& pose = b->body_->getWorldTransform();
        b->transform().SetPositionAndRotation(ToVec(pose.getOrigin()), ToQuat(pose.getRotation()));
        any = true;
    }
    if (!any) return;
    // A second pass, since writing a parent also changes the transforms below it. Recording the
    // final poses keeps the next Sync from taking them for moves by code. A sleeping or kinematic
    // body carried by its parent is not recorded, so that Sync teleports it.
    for (Rigidbody* b : bodies_) {
        if (b->isKinematic_ || !b->body_->isActive()) continue;
        b->syncedPosition_ = b->transform().position();
        b->syncedRotation_ = b->transform().rotation();
        b->syncedChange_ = b->transform().changeCount();
    }
}

// Turns Bullet's contact points into one entry event for each pair of colliders that was not
// touching after the previous step. Points are gathered, sorted by pair, then compared with
// touching_.
void PhysicsWorld::CollectContacts() {
    contacts_.clear();
    const int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() > kTouchDistance) continue;
            Collider* a = ColliderOf(o0, pt.m_index0);
            Collider* b = ColliderOf(o1, pt.m_index1);
            // Triggers raise no collision events, and a point that cannot be traced to two
            // different colliders is dropped.
            if (!a || !b || a == b || a->isTrigger_ || b->isTrigger_) continue;
            Contact c;
            // The lower id goes first, so ids 12 and 5 give {5, 12} whichever side Bullet had them
            // on. a and b keep Bullet's sides, because the normal and the velocities belong to
            // those.
            c.key = a->instanceId() < b->instanceId() ? PairKey{a->instanceId(), b->instanceId()}
                                                       : PairKey{b->instanceId(), a->instanceId()};
            c.a = a;
            c.b = b;
            c.point = ToVec(pt.getPositionWorldOnB());
            c.normalOnB = ToVec(pt.m_normalWorldOnB);
            const btRigidBody* ra = btRigidBody::upcast(o0);
            const btRigidBody* rb = btRigidBody::upcast(o1);
            // The velocity at the contact point, spin included, as it is after the solver has run.
            // A standalone collider is no rigid body, so upcast gives null and its velocity is 0.
            c.velocityA = ra ? ToVec(ra->getVelocityInLocalPoint(pt.getPositionWorldOnA() - ra->getWorldTransform().getOrigin()))
                             : Vec3(0);
            c.velocityB = rb ? ToVec(rb->getVelocityInLocalPoint(pt.getPositionWorldOnB() - rb->getWorldTransform().getOrigin()))
                             : Vec3(0);
            contacts_.push_back(c);
        }
    }
    // std::sort, not stable_sort: the stable one takes a scratch buffer from the heap every step.
    std::sort(contacts_.begin(), contacts_.end(), [](const Contact& x, const Contact& y) { return x.key < y.key; });
    touchingNow_.clear();
    for (std::size_t i = 0; i < contacts_.size(); ++i) {
        // Equal pairs are neighbours after the sort, so this leaves one point per pair. Which of a
        // pair's points comes first is not specified.
        if (i > 0 && contacts_[i].key == contacts_[i - 1].key) continue;
        const Contact& c = contacts_[i];
        touchingNow_.push_back(c.key);
        // touching_ is sorted, as the search requires: it was filled in key order and ForgetPairs
        // keeps that order. A pair touching in steps 5 to 7 and again in step 9 gives events in 5
        // and 9.
        if (!std::binary_search(touching_.begin(), touching_.end(), c.key))
            events_.push_back(Event{Ref<Collider>(c.a), Ref<Collider>(c.b), c.point, c.normalOnB, c.velocityA, c.velocityB});
    }
    // Swapped, not copied, so both lists keep their storage for the next step.
    touching_.swap(touchingNow_);
}

// Without this, a collider that leaves and comes back while touching would count as still in
// contact and raise no event.
void PhysicsWorld::ForgetPairs(const Collider* c) {
    const std::uint64_t id = c->instanceId();
    touching_.erase(std::remove_if(touching_.begin(), touching_.end(), [id](const PairKey& k) { return k.a == id || k.b == id; }),
                    touching_.end());
}

void PhysicsWorld::DispatchCollisionEvents() {
    if (events_.empty()) return;
    // Handlers may run a step of their own; its events then go to events_ and not into the list
    // being walked.
    dispatching_.swap(events_);
    events_.clear();
    auto deliver = [this](Collider* self, Collider* other, const Event& e, const Vec3& normal, const Vec3& relVel) {
        Rigidbody* body = self->attachedRigidbody();
        // A collider under a body reports to the body's object, so handlers there hear of contacts
        // on all of its parts.
        GameObject& receiver = body ? body->gameObject() : self->gameObject();
        if (!receiver.activeInHierarchy()) return;
        Collision col;
        col.collider = other;
        col.rigidbody = other->attachedRigidbody();
        col.gameObject = &other->gameObject();
        col.layer = other->gameObject().layer();
        col.thisCollider = self;
        col.point = e.point;
        col.normal = normal;
        col.relativeVelocity = relVel;
        // A snapshot of handles, since handlers may add, disable or destroy components. It is a
        // shared member to spare an allocation for each event.
        handlers_.clear();
        for (auto& comp : receiver.components())
            if (comp->isActiveAndEnabled() && dynamic_cast<ICollisionEnterHandler*>(comp.get()))
                handlers_.push_back(Ref<Component>(comp.get()));
        Ref<Collider> selfRef(self), otherRef(other);
        for (std::size_t i = 0; i < handlers_.size(); ++i) {
            Component* h = handlers_[i].Get();
            // Checked before each handler, because col holds plain pointers to both colliders and
            // an earlier handler may have destroyed one.
            if (!selfRef || !otherRef) return;
            if (!h || !h->isActiveAndEnabled()) continue;
            try {
                dynamic_cast<ICollisionEnterHandler*>(h)->OnCollisionEnter(col);
            } catch (const std::exception& ex) {
                Log::Exception(ex);
            }
        }
    };
    for (const Event& e : dispatching_) {
        Collider* a = e.a.Get();
        Collider* b = e.b.Get();
        if (!a || !b) continue;
        // Bullet's normal points from b towards a, that is, towards the receiver; the second
        // delivery negates it. In both, the relative velocity is the receiver's minus the other's.
        deliver(a, b, e, e.normalOnB, e.velocityA - e.velocityB);
        // Resolved again, as the handlers of the first side may have destroyed either collider.
        a = e.a.Get();
        b = e.b.Get();
        if (!a || !b) continue;
        deliver(b, a, e, -e.normalOnB, e.velocityB - e.velocityA);
    }
    dispatching_.clear();
}

// ------------------------------------------------------------ queries

bool PhysicsWorld::HitsTriggers(QueryTriggerInteraction t) const {
    // Collide gives true and Ignore false whatever the setting; UseGlobal follows
    // queriesHitTriggers.
    return t == QueryTriggerInteraction::Collide || (t == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
}


bool PhysicsWorld::SphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit& hit, float maxDistance,
                              LayerMask mask, QueryTriggerInteraction triggers) {
    // Cleared first, so a call that returns false leaves an empty hit and not one from an earlier
    // query.
    hit = RaycastHit{};
    float length;
    Vec3 dir;
    if (!CheckRay("SphereCast", origin, direction, maxDistance, length, dir)) return false;
    if (!(radius > 0) || !std::isfinite(radius)) {
        Log::Error("Physics.SphereCast: the radius must be a finite number above 0 (got {})", radius);
        return false;
    }
    Sync(false);
    btSphereShape sphere(radius);
    ClosestSweep cb;
    cb.filter = QueryFilter{static_cast<std::uint32_t>(mask), HitsTriggers(triggers)};
    cb.origin = origin;
    const btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    const btTransform to(btQuaternion::getIdentity(), ToBt(origin + dir * length));
    world_->convexSweepTest(&sphere, from, to, cb, 0);
    if (!cb.best) return false;
    // The fraction runs from 0 to 1 along the sweep: 0.25 of a length of 40 is a distance of 10.
    FillHit(hit, cb.best, ToVec(cb.point), ToVec(cb.normal), cb.m_closestHitFraction * length, cb.triangle);
    return true;
}

int PhysicsWorld::OverlapSphere(const Vec3& position, float radius, std::span<Collider*> results, LayerMask mask,
                                QueryTriggerInteraction triggers) {
    if (!Finite(position) || !std::isfinite(radius) || radius < 0) {
        Log::Error("Physics.OverlapSphere: position and radius must be finite, radius at least 0 (got ({}, {}, {}), {})",
                   position.x, position.y, position.z, radius);
        return 0;
    }
    if (results.empty()) return 0;
    Sync(false);
    // A radius of 0 is allowed and asks about a point; it is raised to 0.0001 so that Bullet has a
    // sphere to test.
    btSphereShape sphere(std::max(radius, 1e-4f));
    // The probe is never added to the world; contactTest works from its shape and pose, so both
    // can live on the stack.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(position)));
    scratchColliders_.clear();
    OverlapCollect cb;
    cb.filter = QueryFilter{static_cast<std::uint32_t>(mask), HitsTriggers(triggers)};
    cb.probe = &probe;
    cb.out = &scratchColliders_;
    // A fresh number for each query is what lets MarkOnce tell this search from earlier ones.
    cb.mark = ++queryMark_;
    world_->contactTest(&probe, cb);
    // Creation order, whatever order the broadphase found them in.
    std::sort(scratchColliders_.begin(), scratchColliders_.end(),
              [](const Collider* x, const Collider* y) { return x->instanceId() < y->instanceId(); });
    // With 5 overlaps and 3 slots the 3 lowest ids are written and 3 is returned.
    const int n = static_cast<int>(std::min(results.size(), scratchColliders_.size()));
    std::copy_n(scratchColliders_.begin(), n, results.begin());
    scratchColliders_.clear();
    return n;
}

void PhysicsWorld::GatherWalkableGeometry(std::vector<Vec3>& vertices, std::vector<int>& indices) const {
    // body_ is also set for triggers and meshes under a body, kinematic ones included, so nothing
    // that belongs to a joined body reaches the navigation geometry.
    for (const Collider* c : colliders_)
        if (c->walkable_ && !c->body_) c->AppendTriangles(vertices, indices);
}

}  // namespace engine
