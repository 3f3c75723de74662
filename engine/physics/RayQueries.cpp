// Ray casts: the broadphase tree is walked front to back with the ray cut
// at the nearest hit so far; spheres, boxes and capsules are tested exactly
// here, triangle meshes through the physics library's mesh ray test.
#include "engine/core/GameObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/QueryFilter.h"
#include "engine/physics/LayeredBroadphase.h"
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <cmath>

namespace engine {

using namespace phys;

namespace {

// --- exact ray tests in a shape's own frame; `d` is a unit vector, hits are
// accepted in (0, maxT]; a ray that starts inside reports nothing.

bool RayBox(const btVector3& o, const btVector3& d, const btVector3& half, float maxT, float& t, btVector3& n) {
    // [t0, t1] is the part of the ray inside every slab checked so far. With half 1, origin x = -5
    // and direction +x, the x slab spans 4 to 6, so the hit is at t = 4 with normal -x.
    float t0 = 0, t1 = maxT, sign = 0;
    int axis = -1;
    for (int a = 0; a < 3; ++a) {
        // A ray parallel to this pair of faces can't be divided by its direction: it either misses
        // the box outright or this axis puts no bound on the interval.
        if (std::abs(d[a]) < 1e-12f) {
            if (o[a] < -half[a] || o[a] > half[a]) return false;
            continue;
        }
        const float inv = 1.0f / d[a];
        float tn = (-half[a] - o[a]) * inv, tf = (half[a] - o[a]) * inv;
        float s = -1;  // entering through the face on the negative side
        if (tn > tf) {
            std::swap(tn, tf);
            s = 1;
        }
        // Only an entry later than the current one moves t0, so the axis left at the end is the
        // face crossed last, which is where the ray really enters the box.
        if (tn > t0) {
            t0 = tn;
            axis = a;
            sign = s;
        }
        t1 = std::min(t1, tf);
        if (t0 > t1) return false;
    }
    if (axis < 0) return false;  // inside
    t = t0;
    n = btVector3(0, 0, 0);
    n[axis] = sign;
    return true;
}

// Solves t² + 2bt + c = 0, which has no leading factor because d is a unit vector. For radius 1
// and a start 5 units before the centre, b = -5, c = 24, disc = 1, so the hit is at 4.
bool RaySphere(const btVector3& o, const btVector3& d, const btVector3& centre, float r, float maxT, float& t, btVector3& n) {
    const btVector3 m = o - centre;
    const float b = m.dot(d);
    const float c = m.dot(m) - r * r;
    if (c <= 0 || b > 0) return false;  // inside, or pointing away
    const float disc = b * b - c;
    if (disc < 0) return false;
    const float hit = -b - std::sqrt(disc);
    if (hit > maxT) return false;
    // Rounding can push a hit right at the start slightly below zero.
    t = std::max(hit, 0.0f);
    n = (m + d * t) / r;
    return true;
}

// Treats the capsule as a cylinder side plus two spheres and keeps the earliest hit; `best`
// shrinks from test to test and serves as the limit of the next.
bool RayCapsule(const btVector3& o, const btVector3& d, int axis, float half, float r, float maxT, float& t, btVector3& n) {
    // Nearest point to the origin on the capsule's core segment; being within r of it means being
    // inside the capsule.
    const float along = std::clamp(o[axis], -half, half);
    btVector3 core(0, 0, 0);
    core[axis] = along;
    if ((o - core).length2() <= r * r) return false;  // inside
    bool hit = false;
    float best = maxT;
    // The side of the cylinder between the caps.
    btVector3 op = o, dp = d;
    op[axis] = 0;
    dp[axis] = 0;
    // The same quadratic with the axis component removed. dp is shorter than 1 when the ray is
    // tilted along the axis, so A has to stay in the formula.
    const float A = dp.dot(dp), B = op.dot(dp), C = op.dot(op) - r * r;
    // A ray running along the axis never crosses the side, so only the caps can be hit.
    if (A > 1e-12f) {
        const float disc = B * B - A * C;
        if (disc >= 0) {
            const float tc = (-B - std::sqrt(disc)) / A;
            const float y = o[axis] + d[axis] * tc;
            // The quadratic describes an endless cylinder; a crossing beyond ±half is not on the
            // capsule's side and is left to the caps.
            if (tc >= 0 && tc <= best && std::abs(y) <= half) {
                best = tc;
                n = (op + dp * tc) / r;
                hit = true;
            }
        }
    }
    // The two caps (the first entry into a union of convex parts is the earliest entry into any part).
    for (float s : {-1.0f, 1.0f}) {
        btVector3 c(0, 0, 0);
        c[axis] = s * half;
        float ts;
        btVector3 ns;
        if (RaySphere(o, d, c, r, best, ts, ns)) {
            best = ts;
            n = ns;
            hit = true;
        }
    }
    if (hit) t = best;
    return hit;
}

struct MeshRay : btCollisionWorld::RayResultCallback {
    btVector3 normal{0, 0, 0};
    int triangle = -1;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // Fractions run from 0 to 1 along the ray. The nearest triangle wins, and on a tie the
        // first one reported stays.
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return r.m_hitFraction;
    }
};

// One hit in world space: t is the distance from the ray's origin, and triangle stays -1 for
// shapes tested exactly.
struct Candidate {
    Collider* collider;
    float t;
    btVector3 normal;
    int triangle;
};

// Tests one shape; on a hit nearer than maxT fills `out`.
bool TestShape(Collider* c, const btCollisionObject* owner, const btCollisionShape* shape, const btTransform& pose,
               const btVector3& from, const btVector3& dir, float length, float maxT, const Vec3& origin, Candidate& out) {
    // The ray is moved into the shape's frame instead of moving the shape. The pose only rotates
    // and shifts, so t means the same distance in both frames; the direction takes just the
    // inverse rotation, which is the transposed basis.
    const btTransform inv = pose.inverse();
    const btVector3 o = inv * from;
    const btVector3 d = pose.getBasis().transpose() * dir;
    float t = 0;
    btVector3 n;
    bool hit = false;
    switch (shape->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE:
            // The box shape stores its extents shrunk by the collision margin, so the margin has
            // to be added back to test the full box.
            hit = RayBox(o, d, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), maxT, t, n);
            break;
        case SPHERE_SHAPE_PROXYTYPE:
            hit = RaySphere(o, d, btVector3(0, 0, 0), static_cast<const btSphereShape*>(shape)->getRadius(), maxT, t, n);
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto* cap = static_cast<const btCapsuleShape*>(shape);
            hit = RayCapsule(o, d, cap->getUpAxis(), cap->getHalfHeight(), cap->getRadius(), maxT, t, n);
            break;
        }
        default: {
            // Triangle meshes (front faces only) and anything else the library can test.
            MeshRay cb;
            cb.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
            // The library measures hits as a fraction of the whole ray. With length 100 and a
            // nearest hit at 25, only fractions below 0.25 count; multiplying by length below
            // turns the result back into a distance.
            cb.m_closestHitFraction = std::min(1.0f, maxT / length);
            const btTransform rayFrom(btQuaternion::getIdentity(), from);
            const btTransform rayTo(btQuaternion::getIdentity(), from + dir * length);
            btCollisionWorld::rayTestSingle(rayFrom, rayTo, const_cast<btCollisionObject*>(owner), shape, pose, cb);
            // Keeps meshes in line with the exact tests: a collider that contains the ray's start
            // reports nothing.
            if (!cb.hasHit() || c->ContainsPoint(origin)) return false;
            out = Candidate{c, cb.m_closestHitFraction * length, cb.normal, cb.triangle};
            return true;
        }
    }
    if (!hit) return false;
    out = Candidate{c, t, pose.getBasis() * n, -1};
    return true;
}

// Visits every collider shape whose broadphase box the ray crosses before
// `maxT`, nearest boxes first; `visit` may lower maxT.
template <class Visit>
void WalkRay(btBroadphaseInterface* broadphase, std::vector<const btDbvtNode*>& stack, const btVector3& from,
             const btVector3& dir, float& maxT, Visit&& visit) {
    auto* bp = static_cast<LayeredBroadphase*>(broadphase);
    btVector3 inv;
    // A huge finite value replaces infinity, because an origin exactly on a box plane would give 0
    // * infinity, a NaN that breaks the comparisons below.
    for (int a = 0; a < 3; ++a) inv[a] = std::abs(dir[a]) > 1e-12f ? 1.0f / dir[a] : std::copysign(1e30f, dir[a]);
    auto entry = [&](const btDbvtNode* node, float limit, float& tEnter) {
        const btVector3& mn = node->volume.Mins();
        const btVector3& mx = node->volume.Maxs();
        float t0 = 0, t1 = limit;
        for (int a = 0; a < 3; ++a) {
            float tn = (mn[a] - from[a]) * inv[a], tf = (mx[a] - from[a]) * inv[a];
            if (tn > tf) std::swap(tn, tf);
            t0 = std::max(t0, tn);
            t1 = std::min(t1, tf);
            if (t0 > t1) return false;
        }
        tEnter = t0;
        return true;
    };
    bp->ForEachTree([&](btDbvtBroadphase& tree) {
    for (const btDbvt& set : tree.m_sets) {
        if (!set.m_root) continue;
        stack.clear();
        stack.push_back(set.m_root);
        while (!stack.empty()) {
            const btDbvtNode* node = stack.back();
            stack.pop_back();
            float tn;
            // Tested again on leaving the stack, since a hit found after the push may have lowered
            // maxT enough to skip this whole subtree.
            if (!entry(node, maxT, tn)) continue;
            if (node->isleaf()) {
                const auto* proxy = static_cast<const btBroadphaseProxy*>(node->data);
                visit(static_cast<const btCollisionObject*>(proxy->m_clientObject), maxT);
                continue;
            }
            float t0 = 0, t1 = 0;
            const bool h0 = entry(node->childs[0], maxT, t0);
            const bool h1 = entry(node->childs[1], maxT, t1);
            // Push the farther child first so the nearer is visited first.
            if (h0 && h1) {
                stack.push_back(t0 <= t1 ? node->childs[1] : node->childs[0]);
                stack.push_back(t0 <= t1 ? node->childs[0] : node->childs[1]);
            } else if (h0) {
                stack.push_back(node->childs[0]);
            } else if (h1) {
                stack.push_back(node->childs[1]);
            }
        }
    }
    });
}

// Calls `hit(candidate, maxT)` for each collider the ray hits.
template <class OnHit>
void CastRay(btBroadphaseInterface* broadphase, std::vector<const btDbvtNode*>& stack, const QueryFilter& filter,
             const Vec3& origin, const Vec3& direction, float length, OnHit&& onHit) {
    const btVector3 from = ToBt(origin), dir = ToBt(direction);
    float maxT = length;
    WalkRay(broadphase, stack, from, dir, maxT, [&](const btCollisionObject* o, float& limit) {
        if (!filter.MayPass(o)) return;
        Candidate cand;
        if (o->getUserIndex() == kTagCollider) {
            auto* c = static_cast<Collider*>(o->getUserPointer());
            if (TestShape(c, o, o->getCollisionShape(), o->getWorldTransform(), from, dir, length, limit, origin, cand))
                onHit(cand, limit);
            return;
        }
        // MayPass lets through only collider and body objects, so this is a body, and its shape
        // must be a compound.
        const auto* compound = static_cast<const btCompoundShape*>(o->getCollisionShape());
        const int n = compound->getNumChildShapes();
        for (int i = 0; i < n; ++i) {
            Collider* c = PhysicsWorld::ColliderOf(o, i);
            // MayPass judged the body as a whole; its colliders can still differ in layer and
            // trigger setting, so each is checked here.
            if (!filter.Accept(c)) continue;
            const btTransform pose = o->getWorldTransform() * compound->getChildTransform(i);
            if (TestShape(c, o, compound->getChildShape(i), pose, from, dir, length, limit, origin, cand)) onHit(cand, limit);
        }
    });
}

}  // namespace

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit* hit, float maxDistance, LayerMask mask,
                           QueryTriggerInteraction triggers) {
    // Cleared before any early return, so a caller that gets false never reads an old hit.
    if (hit) *hit = RaycastHit{};
    float length;
    Vec3 dir;
    if (!CheckRay("Raycast", origin, direction, maxDistance, length, dir)) return false;
    // Brings moved colliders up to date before the tree is read; a ray rejected above skips that
    // cost.
    Sync(false);
    const QueryFilter filter{static_cast<std::uint32_t>(mask), HitsTriggers(triggers)};
    Candidate best{nullptr, 0, btVector3(0, 0, 0), -1};
    CastRay(broadphase_.get(), rayStack_, filter, origin, dir, length, [&](const Candidate& c, float& limit) {
        // The shape tests accept a hit exactly at the limit, so an equal distance can arrive here;
        // the first one found is kept.
        if (best.collider && c.t >= best.t) return;
        best = c;
        limit = c.t;  // nothing farther can win
    });
    if (!best.collider) return false;
    if (hit) FillHit(*hit, best.collider, origin + dir * best.t, ToVec(best.normal), best.t, best.triangle);
    return true;
}

int PhysicsWorld::RaycastAll(const Vec3& origin, const Vec3& direction, std::span<RaycastHit> results, float maxDistance,
                             LayerMask mask, QueryTriggerInteraction triggers) {
    float length;
    Vec3 dir;
    if (!CheckRay("RaycastAll", origin, direction, maxDistance, length, dir)) return 0;
    Sync(false);
    const QueryFilter filter{static_cast<std::uint32_t>(mask), HitsTriggers(triggers)};
    scratchHits_.clear();
    // The limit is left alone, so the walk reports hits along the full length and not just the
    // nearest.
    CastRay(broadphase_.get(), rayStack_, filter, origin, dir, length, [&](const Candidate& c, float&) {
        RaycastHit h;
        h.distance = c.t;
        h.point = origin + dir * c.t;
        h.normal = ToVec(c.normal.normalized());
        h.triangleIndex = c.triangle;
        h.SetCollider(c.collider);
        scratchHits_.push_back(h);
    });
    // Equal distances fall back to the instance id, so the order doesn't depend on how the trees
    // were walked.
    std::sort(scratchHits_.begin(), scratchHits_.end(), [](const RaycastHit& x, const RaycastHit& y) {
        if (x.distance != y.distance) return x.distance < y.distance;
        return x.collider()->instanceId() < y.collider()->instanceId();
    });
    // One hit per collider: its nearest.
    const std::uint64_t mark = ++queryMark_;
    int n = 0;
    for (const RaycastHit& h : scratchHits_) {
        Collider* c = h.collider();
        if (!MarkOnce(c, mark)) continue;
        // The list is sorted, so a full span holds the nearest colliders: with five hit and room
        // for three, the nearest three are written and 3 is returned.
        if (n >= static_cast<int>(results.size())) break;
        // Mesh coordinates are worked out here, only for hits that are actually handed back.
        FillHit(results[n++], c, h.point, h.normal, h.distance, h.triangleIndex);
    }
    scratchHits_.clear();
    return n;
}

}  // namespace engine
