#pragma once
// The settings asset "BulletImpactFxSetting". Only the toxic splash and its
// scale are read; the per-tag rows stay part of the asset's format.
#include "engine/data/TemplateRef.h"
#include "framework/FastTag.h"
#include <vector>

struct TagsToBulletImpactFxPrefab {
    std::vector<FastTag::TAGS> tags;
    engine::TemplateRef prefab;
    float cooldownInterval = 0;
};

struct BulletImpactFxSetting {
    static constexpr const char* RES = "BulletImpactFxSetting";
    float globalScaleMultiplier = 1;
    std::vector<TagsToBulletImpactFxPrefab> fxList;
    engine::TemplateRef toxicPrefab;
};
