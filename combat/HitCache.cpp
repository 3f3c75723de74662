/*
 * Drops both static transform references; shot_data keeps its contents.
 */
#include "combat/HitCache.h"

#include "engine/core/Transform.h"

void HitCache::Clear() {
    hit_transform.Reset();
    hit_transform_root.Reset();
}
