#pragma once
// Position, rotation and scale of a GameObject, local to its parent, with
// the world pose derived and cached. Children keep their order.
#include "engine/core/Component.h"
#include "engine/core/Types.h"
#include <string_view>
#include <vector>

namespace engine {

class Transform;

// Hears that a watched transform's world pose changed: a module that keeps a
// copy of it (physics) is called once, on the first change after it armed the
// watch again, so it revisits only what moved.
class TransformWatcher {
public:
    virtual void PoseStale(Transform& t) = 0;

protected:
    ~TransformWatcher() = default;
};

class Transform final : public Component {
public:
    Transform();

    // Local pose, relative to the parent.
    const Vec3& localPosition() const { return localPosition_; }
    const Quat& localRotation() const { return localRotation_; }
    const Vec3& localScale() const { return localScale_; }
    void SetLocalPosition(const Vec3& p);
    void SetLocalRotation(const Quat& r);
    void SetLocalScale(const Vec3& s);
    void SetLocalPositionAndRotation(const Vec3& p, const Quat& r);
    Vec3 localEulerAngles() const;
    void SetLocalEulerAngles(const Vec3& e);

    // World pose.
    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    void SetPosition(const Vec3& p);
    void SetRotation(const Quat& r);
    void SetPositionAndRotation(const Vec3& p, const Quat& r);
    Vec3 eulerAngles() const;
    void SetEulerAngles(const Vec3& e);

    Vec3 forward() const;
    Vec3 right() const;
    Vec3 up() const;
    void SetForward(const Vec3& f);

    const Mat4& localToWorldMatrix() const;
    Mat4 worldToLocalMatrix() const;
    Vec3 TransformPoint(const Vec3& p) const;
    Vec3 InverseTransformPoint(const Vec3& p) const;
    Vec3 TransformDirection(const Vec3& d) const;  // rotation only
    Vec3 InverseTransformDirection(const Vec3& d) const;
    Vec3 TransformVector(const Vec3& v) const;  // rotation and scale

    void Translate(const Vec3& delta, bool worldSpace = false);
    void Rotate(const Vec3& eulerDegrees, bool worldSpace = false);
    void RotateAround(const Vec3& point, const Vec3& axis, float degrees);
    void LookAt(const Vec3& worldTarget, const Vec3& worldUp = kUp);

    // Hierarchy.
    Transform* parent() const { return parent_; }
    // Re-parents; with worldPositionStays the world pose is kept, otherwise the
    // local pose is kept. A null parent moves the object to the top level of
    // its scene. Refused (with an error) when it would make a cycle.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    Transform* root();
    bool IsChildOf(const Transform* ancestor) const;  // true for itself too
    // The direct child with this name; "a/b" walks down.
    Transform* Find(std::string_view path) const;
    void DetachChildren();

    // Set whenever the world pose changes (own or an ancestor's); cleared by
    // whoever consumes it (physics syncs colliders from it).
    bool hasChanged = true;

    // Counts world-pose changes of every transform in the process; a module
    // that mirrors poses (physics) skips its scan while the count stands still.
    static std::uint64_t changeStamp() { return changeStamp_; }
    // Counts this transform's own world-pose changes (its ancestors' included).
    std::uint32_t changeCount() const { return changeCount_; }

    // One watcher per transform (null for none). Setting one arms it. Every
    // change of the world pose after the watch was armed (an ancestor's move,
    // a re-parent, a write by anyone) calls it once and disarms it; ArmWatch
    // arms it again. Both bring the world pose up to date first: a change
    // walks down only as far as a transform whose pose is already stale.
    TransformWatcher* watcher() const { return watcher_; }
    void SetWatcher(TransformWatcher* w) {
        watcher_ = w;
        ArmWatch();
    }
    void ArmWatch() {
        UpdateWorld();
        watchArmed_ = watcher_ != nullptr;
    }

private:
    friend class GameObject;
    friend class Engine;
    void MarkDirty();
    void UpdateWorld() const;
    void SetParentRaw(Transform* parent);

    // What a change walking down the hierarchy reads and writes comes first,
    // beside hasChanged: a crowd's moves visit every bone below each mover.
    mutable bool worldDirty_ = true;
    bool watchArmed_ = false;
    std::uint32_t changeCount_ = 0;
    TransformWatcher* watcher_ = nullptr;
    std::vector<Transform*> children_;
    Transform* parent_ = nullptr;

    Vec3 localPosition_{0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1};
    mutable Vec3 worldPosition_{0};
    mutable Quat worldRotation_{1, 0, 0, 0};
    mutable Vec3 worldScale_{1};
    mutable Mat4 localToWorld_{1};
    inline static std::uint64_t changeStamp_ = 0;
};

}  // namespace engine
