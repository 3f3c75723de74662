#pragma once
// The settings asset "FastPoolManagerSetting": which templates the ring pool
// holds and how many instances each ring has.
#include "engine/data/TemplateRef.h"
#include <cstdint>
#include <vector>

struct PrefabToPoolCount {
    // The most instances one ring may have.
    static constexpr std::int32_t kMaxRing = 10'000;
    engine::TemplateRef prefab;
    // 1 to kMaxRing: a row below 1 is refused when the rings are built, a
    // file's count above kMaxRing when the asset is read (naming file and place).
    std::int32_t max = 0;
};

struct FastPoolManagerSetting {
    static constexpr const char* RES = "FastPoolManagerSetting";
    std::vector<PrefabToPoolCount> prefabList;
};
