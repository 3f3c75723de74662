#pragma once
// The physics world of one engine: the Bullet world with every active
// collider and body, the pose sync between transforms and bodies, stepping,
// contact tracking and the queries behind engine::Physics. Internal to
// engine/physics; game code uses Physics, Collider and Rigidbody.
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/physics/Physics.h"
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btBroadphaseInterface;
class btSequentialImpulseConstraintSolver;
class btDiscreteDynamicsWorld;
class btCollisionObject;
class btTransform;
class btDynamicsWorld;
struct btDbvtNode;

namespace engine::phys {
class PairCache;
}

namespace engine {

class Collider;
class Rigidbody;
class CharacterJoint;

class PhysicsWorld final : public EngineService {
public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;

    // The running engine's world (made on first use), or null when there is none yet.
    static PhysicsWorld& Of();
    static PhysicsWorld* Find();

    bool autoSimulation = true;
    bool queriesHitTriggers = true;
    Vec3 gravity() const { return gravity_; }
    void SetGravity(const Vec3& g);
    float defaultMaxAngularVelocity() const { return defaultMaxAngularVelocity_; }

    // Membership. Add fails quietly (the collider logged why) when the
    // collider cannot make a shape.
    void Add(Collider* c);
    void Remove(Collider* c);
    // Remove for a collider whose object is switched off: one that leaves
    // before its first sync (a pool's preload) makes its shape and collision
    // object first, kept for when it comes back.
    void Leave(Collider* c);
    void Add(Rigidbody* b);
    void Remove(Rigidbody* b);
    void Add(CharacterJoint* j);
    void Remove(CharacterJoint* j);
    btDiscreteDynamicsWorld* dynamicsWorld() { return world_.get(); }
    // Rebuilds the body's filter, mass and flags after a setting changed.
    void BodyChanged(Rigidbody* b);
    // Teleports a body to its transform's pose now.
    void TeleportBody(Rigidbody* b);

    void Sync(bool full);
    // Lists a collider whose transform moved for the next sync.
    void Moved(Collider* c);
    bool Step(float dt);
    void DispatchCollisionEvents();

    // Queries (see Physics).
    bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit* hit, float maxDistance, LayerMask mask,
                 QueryTriggerInteraction triggers);
    int RaycastAll(const Vec3& origin, const Vec3& direction, std::span<RaycastHit> results, float maxDistance,
                   LayerMask mask, QueryTriggerInteraction triggers);
    bool SphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit& hit, float maxDistance,
                    LayerMask mask, QueryTriggerInteraction triggers);
    int OverlapSphere(const Vec3& position, float radius, std::span<Collider*> results, LayerMask mask,
                      QueryTriggerInteraction triggers);
    void GatherWalkableGeometry(std::vector<Vec3>& vertices, std::vector<int>& indices) const;

    std::size_t colliderCount() const { return colliders_.size(); }
    std::size_t bodyCount() const { return bodies_.size(); }
    // Pairs of overlapping bounds the broadphase holds, and the walks of all
    // of them it made to take one object out (a removal finds its own pairs).
    int broadphasePairCount() const;
    std::uint64_t broadphaseFullScans() const;
    // Pairs the broadphase's tree walks offered so far, those a layer rule
    // rejects included.
    std::uint64_t broadphasePairsTried() const;
    // Colliders the syncs looked at so far (each one whose pose can have changed).
    std::uint64_t syncVisits() const { return syncVisits_; }
    // Levels of the deepest broadphase tree.
    int broadphaseDepth() const;
    // Resolves a physics-library object (and compound child index) to its collider.
    static Collider* ColliderOf(const btCollisionObject* o, int childIndex);
    // True the first time a collider is seen by the query with this mark.
    static bool MarkOnce(Collider* c, std::uint64_t mark);

private:
    struct PairKey {
        std::uint64_t a, b;
        friend bool operator<(const PairKey& x, const PairKey& y) { return x.a < y.a || (x.a == y.a && x.b < y.b); }
        friend bool operator==(const PairKey& x, const PairKey& y) { return x.a == y.a && x.b == y.b; }
    };
    struct Contact {
        PairKey key;
        Collider* a;
        Collider* b;
        Vec3 point, normalOnB, velocityA, velocityB;
    };
    struct Event {
        Ref<Collider> a, b;
        Vec3 point, normalOnB, velocityA, velocityB;
    };

    void Watch(Collider* c);
    void Unwatch(Collider* c);
    Rigidbody* FindBodyFor(Collider* c) const;
    void Attach(Collider* c, Rigidbody* b);
    void Detach(Collider* c);
    void RebuildCompound(Rigidbody* b);
    void AddStandaloneObject(Collider* c);
    void MakeObject(Collider* c, const btTransform& pose);
    // The collider's shape for this scale: the one it has when that was made
    // from the same fields and scale, else a new one. False when it cannot be made.
    bool TakeShape(Collider* c, const Vec3& scale);
    // Gives a collider that joined alone its shape, pose and object, from its
    // transform's pose (p, r, s) read now; takes it out again when it cannot.
    bool CompleteJoin(Collider* c, const Vec3& p, const Quat& r, const Vec3& s);
    void WaitForFinitePose(Collider* c);
    // Puts the colliders that joined since the last sync into the broadphase,
    // at their current pose and in one batch.
    void FlushPending();
    void SyncCollider(Collider* c);
    // Starts fetching what syncing the colliders after moved_[i] will read.
    static void PrefetchAhead(const std::vector<Collider*>& list, std::size_t i);
    // Records the transform's pose as the collider's synced one; the shape's pose in the world.
    static btTransform TakePose(Collider* c, const Transform& t, const Vec3& p, const Quat& r, const Vec3& s);
    void Refilter(Collider* c);
    void ApplyBody(Rigidbody* b);
    void SortBodies();
    void CollectContacts();
    void WriteBack();
    void ForgetPairs(const Collider* c);
    void RetryWaiting();
    void JointsOfBodyLeaving(const Rigidbody* b);
    void JointsTryAttach();
    bool HitsTriggers(QueryTriggerInteraction t) const;
    static void TickCallback(btDynamicsWorld* world, float step);

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<phys::PairCache> pairCache_;  // outlives the broadphase that uses it
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;

    Engine& engine_;
    int fixedHook_ = 0, afterHook_ = 0;
    Vec3 gravity_{0, -9.81f, 0};
    float defaultMaxAngularVelocity_ = 7;
    std::vector<Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    std::vector<CharacterJoint*> joints_;
    bool bodiesSorted_ = true;
    std::uint64_t syncedStamp_ = ~0ull;
    std::uint64_t syncedRevision_ = 0;
    std::uint64_t syncedLayers_ = ~0ull;
    std::uint64_t queryMark_ = 0;
    std::uint64_t syncVisits_ = 0;

    // Reused buffers: steady-state queries and steps allocate nothing.
    std::vector<Collider*> scratchColliders_;
    std::vector<Contact> contacts_;
    std::vector<PairKey> touching_, touchingNow_;
    std::vector<Event> events_, dispatching_;
    std::vector<RaycastHit> scratchHits_;
    std::vector<const btDbvtNode*> rayStack_;
    std::vector<Collider*> rebuild_;
    // Colliders whose transform moved since the last sync (null where one left).
    std::vector<Collider*> moved_;
    // Colliders that joined but wait for the broadphase (null where one left again).
    std::vector<Collider*> pending_;
    // Joined once their transform is finite again.
    std::vector<Ref<Collider>> waitingColliders_;
    std::vector<Ref<Rigidbody>> waitingBodies_;
    std::vector<Ref<Component>> handlers_;
};

}  // namespace engine
