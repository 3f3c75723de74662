#pragma once
// The shot's hit cache: the transform the last pellet hit and its root.
// Static: one per application.
#include "engine/core/Object.h"
#include "framework/messages/CombatMessages.h"

namespace engine {
class Transform;
}

class HitCache {
public:
    HitCache() = delete;

    inline static engine::Ref<engine::Transform> hit_transform;
    inline static engine::Ref<engine::Transform> hit_transform_root;
    inline static ProjectileShotData shot_data;  // kept for the shot; nothing fills it yet

    // After-load start-up hook (registered in RaycastSystem.cpp): forgets both transforms.
    static void Clear();
};
