/*
 * Keeps a local pose for each transform and derives the world pose from it on demand. Writes
 * change the local fields and go through MarkDirty, which flags this transform and its descendants
 * as stale; world reads go through UpdateWorld, which rebuilds stale caches from the top of the
 * parent chain down. World-space setters convert their input into the parent's space and end in
 * the local setters. SetParent wraps the bare relinking of SetParentRaw with the scene's root
 * list, pose conversion and active state, so the two are not interchangeable.
 */
#include "engine/core/Transform.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include <algorithm>
#include <iterator>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

Transform::Transform() {}

// The stamp and count rise on every call, even when the pose was stale already: two moves with no
// read between them add 2 to changeCount_.
void Transform::MarkDirty() {
    hasChanged = true;
    ++changeStamp_;
    ++changeCount_;
    // Armed implies a clean cache, because ArmWatch updates the pose first. The watch is disarmed
    // before the call, so one arming gives at most one call. worldDirty_ is not set yet at this
    // point, so world getters used inside PoseStale still see the old cache.
    if (watchArmed_) {
        watchArmed_ = false;
        watcher_->PoseStale(*this);
    }
    if (worldDirty_) {
        // Children of a dirty transform are dirty already, except after a
        // re-parent, which marks them itself.
        return;
    }
    worldDirty_ = true;
    // Each child is a cache miss of its own; ask for all of them before the first.
    for (Transform* c : children_) __builtin_prefetch(&c->hasChanged, 1);
    for (Transform* c : children_) c->MarkDirty();
}

// Const, yet it fills the mutable caches. The parent is updated first, recursively, so a read
// costs one step for each stale ancestor and nothing once the flag is clear.
void Transform::UpdateWorld() const {
    if (!worldDirty_) return;
    // T * R * S written down from its parts, and the parent's product taken
    // as the affine one it is (the last row is always 0, 0, 0, 1): the same
    // values as the full matrix products, for a fraction of their work, on a
    // path every moved object takes each frame.
    const glm::mat3 r = glm::mat3_cast(localRotation_);
    // glm matrices are built from columns: each rotation axis is scaled by its own factor, and the
    // position is the fourth column.
    const Mat4 local(Vec4(r[0] * localScale_.x, 0), Vec4(r[1] * localScale_.y, 0), Vec4(r[2] * localScale_.z, 0),
                     Vec4(localPosition_, 1));
    if (parent_) {
        parent_->UpdateWorld();
        const Mat4& p = parent_->localToWorld_;
        for (int c = 0; c < 3; ++c) localToWorld_[c] = p[0] * local[c][0] + p[1] * local[c][1] + p[2] * local[c][2];
        // Only the translation column adds p[3], as its w is 1 where the three axis columns have
        // 0.
        localToWorld_[3] = p[0] * local[3][0] + p[1] * local[3][1] + p[2] * local[3][2] + p[3];
        worldPosition_ = Vec3(localToWorld_[3]);
        worldRotation_ = parent_->worldRotation_ * localRotation_;
        // Scales multiply per axis and ignore rotation between parent and child. Under a parent
        // scaled (2, 1, 1), a child turned 90 degrees about Z still reports (2, 1, 1), while the
        // matrix stretches the child's Y axis instead.
        worldScale_ = parent_->worldScale_ * localScale_;
    } else {
        localToWorld_ = local;
        worldPosition_ = localPosition_;
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
    }
    worldDirty_ = false;
}

void Transform::SetLocalPosition(const Vec3& p) {
    localPosition_ = p;
    // With the flag cleared, MarkDirty does not stop at its early return, so the children are
    // visited even if this pose was stale already. The other local setters do the same.
    worldDirty_ = false;
    MarkDirty();
}

void Transform::SetLocalRotation(const Quat& r) {
    localRotation_ = r;
    worldDirty_ = false;
    MarkDirty();
}

void Transform::SetLocalScale(const Vec3& s) {
    localScale_ = s;
    worldDirty_ = false;
    MarkDirty();
}

// Writes both parts before one MarkDirty, so the subtree is walked once instead of twice.
void Transform::SetLocalPositionAndRotation(const Vec3& p, const Quat& r) {
    localPosition_ = p;
    localRotation_ = r;
    worldDirty_ = false;
    MarkDirty();
}

Vec3 Transform::localEulerAngles() const { return math::ToEuler(localRotation_); }
void Transform::SetLocalEulerAngles(const Vec3& e) { SetLocalRotation(math::Euler(e)); }

Vec3 Transform::position() const {
    UpdateWorld();
    return worldPosition_;
}

Quat Transform::rotation() const {
    UpdateWorld();
    return worldRotation_;
}

Vec3 Transform::lossyScale() const {
    UpdateWorld();
    return worldScale_;
}

// With an unrotated parent at (10, 0, 0) and scale 2, a world position of (14, 0, 0) is stored as
// the local position (2, 0, 0).
void Transform::SetPosition(const Vec3& p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

// World rotation is parent * local, so the local one is the parent's inverse times the wanted
// rotation, in that order.
void Transform::SetRotation(const Quat& r) {
    SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * r : r);
}

void Transform::SetPositionAndRotation(const Vec3& p, const Quat& r) {
    if (parent_)
        SetLocalPositionAndRotation(parent_->InverseTransformPoint(p), glm::inverse(parent_->rotation()) * r);
    else
        SetLocalPositionAndRotation(p, r);
}

Vec3 Transform::eulerAngles() const { return math::ToEuler(rotation()); }
void Transform::SetEulerAngles(const Vec3& e) { SetRotation(math::Euler(e)); }

Vec3 Transform::forward() const { return rotation() * kForward; }
Vec3 Transform::right() const { return rotation() * kRight; }
Vec3 Transform::up() const { return rotation() * kUp; }
void Transform::SetForward(const Vec3& f) { SetRotation(math::LookRotation(f, kUp)); }

const Mat4& Transform::localToWorldMatrix() const {
    UpdateWorld();
    return localToWorld_;
}

// Inverted anew on each call, not cached. A zero scale makes the matrix singular;
// InverseTransformPoint handles that case.
Mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

Vec3 Transform::TransformPoint(const Vec3& p) const { return Vec3(localToWorldMatrix() * Vec4(p, 1)); }

Vec3 Transform::InverseTransformPoint(const Vec3& p) const {
    // Inverse of T*R*S without inverting a matrix, so that scale 0 gives 0
    // rather than NaN.
    UpdateWorld();
    // Undoes the parts in the reverse order of T * R * S: translation here, then rotation, then
    // the division by scale below.
    Vec3 local = glm::inverse(worldRotation_) * (p - worldPosition_);
    if (!parent_) {
        Vec3 s = localScale_;
        return {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0};
    }
    Vec3 s = worldScale_;
    return {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0};
}

Vec3 Transform::TransformDirection(const Vec3& d) const { return rotation() * d; }
Vec3 Transform::InverseTransformDirection(const Vec3& d) const { return glm::inverse(rotation()) * d; }
// The w of 0 drops the translation column, where TransformPoint passes 1 to include it.
Vec3 Transform::TransformVector(const Vec3& v) const { return Vec3(localToWorldMatrix() * Vec4(v, 0)); }

// A local delta is turned by this transform's rotation but not scaled: if the rotation carries +Z
// to +X, a delta of (0, 0, 1) moves it one world unit along +X.
void Transform::Translate(const Vec3& delta, bool worldSpace) {
    if (worldSpace)
        SetPosition(position() + delta);
    else
        SetPosition(position() + TransformDirection(delta));
}

// The side of the product picks the axes: q on the left turns about the world axes, q on the right
// about the transform's own.
void Transform::Rotate(const Vec3& eulerDegrees, bool worldSpace) {
    Quat q = math::Euler(eulerDegrees);
    if (worldSpace)
        SetRotation(q * rotation());
    else
        SetLocalRotation(localRotation_ * q);
}

// Swings the offset from the point and turns the object by the same rotation. Half a turn about Y
// around (1, 0, 0) takes (3, 0, 0) to (-1, 0, 0).
void Transform::RotateAround(const Vec3& point, const Vec3& axis, float degrees) {
    Quat q = math::AngleAxis(degrees, axis);
    Vec3 p = position();
    SetPositionAndRotation(point + q * (p - point), q * rotation());
}

void Transform::LookAt(const Vec3& worldTarget, const Vec3& worldUp) {
    Vec3 d = worldTarget - position();
    // A squared length below 1e-12 is a distance under 1e-6, too short to give a direction; the
    // rotation is left as it was.
    if (glm::dot(d, d) < 1e-12f) return;
    SetRotation(math::LookRotation(d, worldUp));
}

bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == ancestor) return true;
    return false;
}

// Changes the links only. The caller must mark the pose dirty and keep the scene's root list and
// the active state in step.
void Transform::SetParentRaw(Transform* newParent) {
    if (parent_) {
        // Searched from the back: a pool hands out its newest instance
        // first, the last of its many children.
        auto& sib = parent_->children_;
        auto it = std::find(sib.rbegin(), sib.rend(), this);
        // A reverse iterator's base() is one past its element, hence the step: in A, B, C with B
        // found, it.base() is C and std::next(it).base() is B.
        if (it != sib.rend()) sib.erase(std::next(it).base());
    }
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    // IsChildOf is true for the transform itself, so this also refuses making it its own parent.
    if (newParent && newParent->IsChildOf(this)) {
        Log::Error("Cannot make \"{}\" a child of its own descendant \"{}\"", name(), newParent->name());
        return;
    }
    // Read before relinking, since a stale pose would otherwise be computed from the new parent.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    GameObject& go = gameObject();
    bool wasRoot = parent_ == nullptr;
    SetParentRaw(newParent);
    // Keep the scene's list of top-level objects in step.
    if (wasRoot && newParent) go.scene()->RemoveRoot(&go);
    if (newParent && newParent->gameObject().scene() != go.scene()) go.MoveToSceneRecursive(newParent->gameObject().scene());
    if (!newParent) go.scene()->AddRoot(&go);
    if (worldPositionStays) {
        // The fields are written directly, leaving one MarkDirty at the end to cover them all.
        if (newParent) {
            localPosition_ = newParent->InverseTransformPoint(wp);
            localRotation_ = glm::inverse(newParent->rotation()) * wr;
            Vec3 ps = newParent->lossyScale();
            // A world scale of 3 under a parent scale of 2 becomes 1.5; an axis on which the
            // parent is 0 gets 0 instead of a division by zero.
            localScale_ = {ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0};
        } else {
            localPosition_ = wp;
            localRotation_ = wr;
            localScale_ = ws;
        }
    }
    worldDirty_ = false;
    MarkDirty();
    go.UpdateActiveInHierarchy();
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

// A top-level object takes its index from the scene's root list, or 0 when it has no scene.
int Transform::GetSiblingIndex() const {
    if (!parent_) return gameObject().scene() ? gameObject().scene()->RootIndex(&gameObject()) : 0;
    auto& sib = parent_->children_;
    return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

// Does nothing for a top-level object. The index counts positions after this child is taken out:
// in A, B, C, moving A to 2 gives B, C, A. The pose is unaffected, so nothing is marked dirty.
void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, this);
}

// The huge index is clamped to the end of the list.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

// Takes the first child in order whose name matches each part. An empty path returns this
// transform, and a failed part returns null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        // The last part has no slash. Going on would wrap npos + 1 to 0, remove nothing and search
        // for the same name again.
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

// SetParent takes the child out of children_, which ends the loop. Going from the back matches the
// search direction in SetParentRaw, so each child is found at once.
void Transform::DetachChildren() {
    while (!children_.empty()) children_.back()->SetParent(nullptr, true);
}

}  // namespace engine
