#pragma once
// The settings asset "FastPoolManagerSetting": which templates the ring pool
// holds and how many instances each ring has.
#include "engine/data/TemplateRef.h"
#include <cstdint>
#include <vector>

struct PrefabToPoolCount {
    engine::TemplateRef prefab;
    // At least 1; a row below that is refused when the rings are built.
    std::int32_t max = 0;
};

struct FastPoolManagerSetting {
    static constexpr const char* RES = "FastPoolManagerSetting";
    std::vector<PrefabToPoolCount> prefabList;
};
