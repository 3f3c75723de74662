#pragma once
// The settings asset "ExplosionSetting": which layers a blast reaches and the
// visual effect it spawns from the ring pool.
#include "engine/core/Types.h"
#include "engine/data/TemplateRef.h"

struct ExplosionSetting {
    static constexpr const char* RES = "ExplosionSetting";
    engine::LayerMask explosionLayerMask = 0;
    engine::TemplateRef explodeFxPrefab;
};
