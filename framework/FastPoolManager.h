#pragma once
// The ring pool: for each listed template a fixed ring of instances made
// once, when the manager is created, and never grown. Each request hands out
// the ring's next instance in turn, cutting short whatever it was doing, so
// effects are shown during play without creating objects or allocating.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Types.h"
#include "engine/data/TemplateRef.h"
#include "framework/FastPoolManagerSetting.h"
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TemplateRefHash {
    std::size_t operator()(const engine::TemplateRef& t) const { return std::hash<std::string_view>{}(t.path); }
};

class FastPoolManager : public engine::Component {
public:
    struct PoolInfo {
        std::int32_t lastSpawnIndex = 0;  // the slot the next request hands out
        std::int32_t max = 0;             // the ring's size
    };

    std::unordered_map<engine::TemplateRef, std::vector<engine::Ref<engine::GameObject>>, TemplateRefHash> lookup;
    std::unordered_map<engine::TemplateRef, PoolInfo, TemplateRefHash> lookupInfo;
    const FastPoolManagerSetting* setting = nullptr;

    // The current manager: the one settled on, else the first active one in
    // the loaded scenes, else a new "[FastPoolManager]" (which builds its rings).
    static FastPoolManager* Instance();
    // The template's next ring instance, placed and activated; null (and
    // nothing logged) when the template has no ring.
    static engine::GameObject* Spawn(const engine::TemplateRef& prefab, const engine::Vec3& position,
                                     const engine::Quat& rotation);

protected:
    void OnCreate() override;

private:
    void BuildRings();
    static engine::Ref<FastPoolManager> instance_;
};
