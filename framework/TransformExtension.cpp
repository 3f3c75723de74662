/*
 * Turns a transform by a bounded step per call; the overload taking a target transform only
 * forwards its position.
 */
#include "framework/TransformExtension.h"

#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include <cmath>

void TransformExtension::LookAtEx(engine::Transform& transform, const engine::Vec3& target, float speed,
                                  bool ignoreY) {
    engine::Vec3 direction = target - transform.position();
    // Flattened before measuring, so a target 5 units straight above gives length 0 and is caught
    // below.
    if (ignoreY) direction.y = 0;
    const float length = engine::math::Magnitude(direction);
    // No direction: keep the rotation rather than snapping toward an arbitrary one.
    if (!(length > 1e-6f)) return;
    direction /= length;
    const engine::Quat wanted = engine::math::LookRotation(direction, engine::kUp);
    // At speed 90 and a 0.02 s frame, the turn is at most 1.8 degrees.
    transform.SetRotation(engine::math::RotateTowards(transform.rotation(), wanted, speed * engine::Time::deltaTime()));
}

void TransformExtension::LookAtEx(engine::Transform& transform, const engine::Transform& target, float speed,
                                  bool ignoreY) {
    LookAtEx(transform, target.position(), speed, ignoreY);
}
