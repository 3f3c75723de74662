#pragma once
#include "engine/core/Transform.h"
#include "engine/core/Types.h"

class TransformExtension {
public:
    // Turns the transform toward `target` by at most speed x frame time
    // degrees, stopping exactly at the goal; called every frame while turning.
    // With ignoreY the turn stays in the horizontal plane. When there is no
    // direction to look along (target at the object's position, or straight
    // above or below it with ignoreY) the rotation is left as it is.
    static void LookAtEx(engine::Transform& transform, const engine::Vec3& target, float speed, bool ignoreY = true);
    static void LookAtEx(engine::Transform& transform, const engine::Transform& target, float speed,
                         bool ignoreY = true);
};
