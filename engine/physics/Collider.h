#pragma once
// Base of every collision shape. A collider sits on its object's layer and is
// attached to the nearest Rigidbody on its own object or an ancestor (the
// body's shape is then the compound of its colliders). While the collider is
// disabled or its object is inactive it takes part in no query and no contact.
#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"
#include <cstdint>
#include "engine/physics/PhysicsPtr.h"
#include <memory>
#include <vector>

class btCollisionShape;
class btCollisionObject;

namespace engine {

class Rigidbody;
class PhysicsWorld;
template <class T>
struct Reflector;  // engine/data: registration of private fields

class Collider : public Component, private TransformWatcher {
public:
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void SetTrigger(bool on);
    // Marks static geometry that the navigation mesh is built from.
    bool walkable() const { return walkable_; }
    void SetWalkable(bool on) { walkable_ = on; }
    int layer() const;

    // The body this collider moves with; null when it has none.
    Rigidbody* attachedRigidbody() const;
    // True while the collider takes part in queries and contacts (active,
    // enabled, and with a valid shape).
    bool inWorld() const { return world_ != nullptr; }

    // World-space bounds of the shape (zero-size at the transform's position
    // while the collider is not in the world).
    void GetBounds(Vec3& min, Vec3& max) const;
    // True when the world-space point lies inside (or on) the shape. Mesh
    // colliders have no inside.
    virtual bool ContainsPoint(const Vec3& worldPoint) const = 0;
    // Appends the shape's world-space triangles, each (a, b, c) with
    // (b - a) x (c - a) pointing outward (the render meshes' winding);
    // indices are offsets into `vertices`.
    virtual void AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const = 0;

protected:
    Collider() = default;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;

    // Makes the physics shape for the transform's world scale, or null (after
    // logging why) when the collider's data cannot make one.
    virtual PhysicsPtr<btCollisionShape> BuildShape(const Vec3& scale) const = 0;
    // The checks BuildShape makes of the collider's own data (not its pose):
    // logs why and returns false when it cannot make a shape.
    virtual bool CheckShape() const { return true; }
    // The fields the shape is made from (size, radius...), for a kind whose
    // shape depends on these and the scale alone; false for the others. A
    // shape kept from the last join serves again while both stay the same.
    virtual bool ShapeInputs(Vec4& inputs) const {
        (void)inputs;
        return false;
    }
    // Position and rotation of the shape in the collider's own space, before
    // scaling (centre offsets, the capsule's axis).
    virtual Vec3 ShapeOffset() const { return Vec3(0); }
    virtual Quat ShapeRotation() const { return Quat(1, 0, 0, 0); }
    // Call after a field that shapes the collider changed.
    void ShapeChanged();
    // Takes the collider out of the world now (ShapeChanged brings it back).
    void LeaveWorld();
    // The shape's world pose: the transform's pose with the scaled offset.
    void ShapeWorldPose(Vec3& position, Quat& rotation) const;
    // The same from the transform's world pose, already read.
    void ShapeWorldPose(const Vec3& p, const Quat& r, const Vec3& s, Vec3& position, Quat& rotation) const {
        position = p + r * (ShapeOffset() * s);
        rotation = r * ShapeRotation();
    }
    // A world point in the shape's own unscaled frame divided by the scale.
    Vec3 ToShapeSpace(const Vec3& worldPoint) const;
    // The transform moved: every collider in the world on it waits for the next sync.
    void PoseStale(Transform& t) override;

    bool isTrigger_ = false;
    bool walkable_ = false;

private:
    friend struct Reflector<Collider>;
    friend class PhysicsWorld;
    friend class Rigidbody;

    // Physics state, owned by the world while the collider is in it.
    PhysicsWorld* world_ = nullptr;
    PhysicsPtr<btCollisionShape> shape_;
    PhysicsPtr<btCollisionObject> object_;  // when it is not a child of a body's compound
    PhysicsPtr<btCollisionObject> spare_;   // the last one, kept for the next join (pooled objects come back)
    Rigidbody* body_ = nullptr;                  // attached body (compound child or a trigger following it)
    int childIndex_ = -1;                        // index in the body's compound, -1 when not a child
    int listIndex_ = -1;                         // index in the world's collider list
    int syncedLayer_ = -1;
    Transform* synced_ = nullptr;     // the transform mirrored (kept: the look-up is a pointer chase)
    std::uint32_t syncedChange_ = 0;  // its change count when last mirrored
    int pendingIndex_ = -1;           // index in the world's colliders waiting for the broadphase
    int movedIndex_ = -1;             // index in the world's colliders to sync, -1 when not listed
    Collider* nextWatching_ = nullptr;  // the next collider in the world on the same transform
    Vec3 syncedPosition_{0}, syncedScale_{1};
    Quat syncedRotation_{1, 0, 0, 0};
    Vec3 childLocalPosition_{0};
    Quat childLocalRotation_{1, 0, 0, 0};
    std::uint64_t queryMark_ = 0;
    Vec4 shapeInputs_{0};  // what shape_ was made from, with syncedScale_
    bool shapeKept_ = false;  // shape_ stays when the collider leaves
    bool watching_ = false;   // on its transform's list of watchers
    bool badPoseReported_ = false;
};

}  // namespace engine
