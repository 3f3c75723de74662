/*
 * Inline overloads copy components one by one, and the finiteness tests let colliders and joints
 * refuse NaN or infinity before it reaches a shape or constraint.
 */
#pragma once
// Conversions between the engine's maths types and the physics library's.
// Internal to engine/physics.
#include "engine/core/Types.h"
#include <btBulletDynamicsCommon.h>
#include <cmath>

namespace engine::phys {

inline btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 ToVec(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
// Bullet takes w last while Quat's constructor takes it first, so the identity Quat(1, 0, 0, 0)
// becomes btQuaternion(0, 0, 0, 1).
inline btQuaternion ToBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat ToQuat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform ToBt(const Vec3& p, const Quat& r) { return btTransform(ToBt(r), ToBt(p)); }

inline bool Finite(float f) { return std::isfinite(f); }
inline bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool Finite(const Quat& q) {
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

}  // namespace engine::phys
