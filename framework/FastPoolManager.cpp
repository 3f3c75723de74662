#include "framework/FastPoolManager.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/Registration.h"
#include "engine/data/Resources.h"
#include "engine/data/SceneFile.h"

engine::Ref<FastPoolManager> FastPoolManager::instance_;

FastPoolManager* FastPoolManager::Instance() {
    if (!instance_) {
        if (FastPoolManager* found = engine::Engine::Get().FindFirst<FastPoolManager>()) instance_ = found;
    }
    if (!instance_) {
        engine::GameObject* go = engine::GameObject::Create("[FastPoolManager]");
        // Its creation callback settles on it and builds the rings.
        FastPoolManager* made = go->AddComponent<FastPoolManager>();
        instance_ = made;
    }
    return instance_.Get();
}

void FastPoolManager::OnCreate() {
    if (Instance() != this) {
        engine::Engine::Destroy(&gameObject());
        return;
    }
    BuildRings();
}

void FastPoolManager::BuildRings() {
    setting = engine::Resources::Load<FastPoolManagerSetting>(FastPoolManagerSetting::RES);
    if (!setting) {
        engine::Log::Error("FastPoolManagerSetting not found in Resources folder");
        return;
    }
    for (std::size_t row = 0; row < setting->prefabList.size(); ++row) {
        const PrefabToPoolCount& p = setting->prefabList[row];
        // An empty ring would have no slot to hand out (and a step modulo 0).
        if (p.max < 1) {
            engine::Log::Error("FastPoolManagerSetting: prefabList row {} (\"{}\") has max {}; a ring needs at least 1 "
                               "instance, so the row is left out",
                               row, p.prefab.path, p.max);
            continue;
        }
        if (p.max > PrefabToPoolCount::kMaxRing) {
            engine::Log::Error("FastPoolManagerSetting: prefabList row {} (\"{}\") has max {}, above the limit of {}; the "
                               "row is left out",
                               row, p.prefab.path, p.max, PrefabToPoolCount::kMaxRing);
            continue;
        }
        if (p.prefab.empty()) {
            engine::Log::Error("FastPoolManagerSetting: prefabList row {} names no template and is left out", row);
            continue;
        }
        std::vector<engine::Ref<engine::GameObject>> slots;
        slots.reserve(static_cast<std::size_t>(p.max));
        bool complete = true;
        for (std::int32_t i = 0; i < p.max; ++i) {
            engine::GameObject* g = engine::Instantiate(p.prefab);
            if (!g) {
                complete = false;
                break;
            }
            g->transform().SetParent(&transform(), true);
            g->SetActive(false);
            slots.emplace_back(g);
        }
        if (!complete) {
            // Every slot of a ring must hold a live object; a template that
            // cannot be made gets no ring at all.
            for (auto& s : slots)
                if (s) engine::Engine::Destroy(s.Get());
            engine::Log::Error("FastPoolManagerSetting: prefabList row {}: template \"{}\" could not be made; it gets no ring",
                               row, p.prefab.path);
            continue;
        }
        lookup[p.prefab] = std::move(slots);
        lookupInfo[p.prefab] = PoolInfo{0, p.max};
    }
}

engine::GameObject* FastPoolManager::Spawn(const engine::TemplateRef& prefab, const engine::Vec3& position,
                                           const engine::Quat& rotation) {
    FastPoolManager* m = Instance();
    if (!m) return nullptr;
    auto ring = m->lookup.find(prefab);
    if (ring == m->lookup.end()) return nullptr;
    auto found = m->lookupInfo.find(prefab);
    if (found == m->lookupInfo.end()) return nullptr;
    PoolInfo& info = found->second;
    const std::int32_t i = info.lastSpawnIndex;
    info.lastSpawnIndex = (i + 1) % info.max;
    engine::GameObject* g = ring->second[static_cast<std::size_t>(i)].Get();
    if (!g) {
        // Someone destroyed a ring instance; put a new one in its slot rather
        // than hand out nothing.
        engine::Log::Warning("FastPoolManager: ring instance {} of \"{}\" was destroyed; making a new one", i, prefab.path);
        g = engine::Instantiate(prefab);
        if (!g) return nullptr;
        g->transform().SetParent(&m->transform(), true);
        ring->second[static_cast<std::size_t>(i)] = g;
    }
    // Still in use: switch it off first so that its components see it end
    // and begin again.
    if (g->activeSelf()) g->SetActive(false);
    g->transform().SetPositionAndRotation(position, rotation);
    g->SetActive(true);
    return g;
}

SHAMBLE_RECORD(PrefabToPoolCount) {
    SHAMBLE_FIELD(prefab);
    SHAMBLE_COUNT_FIELD(max, PrefabToPoolCount::kMaxRing);
}
SHAMBLE_RECORD(FastPoolManagerSetting) { SHAMBLE_FIELD(prefabList); }
SHAMBLE_COMPONENT(FastPoolManager) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterFrameworkFastPoolManagerTypes(engine::TypeRegistry& types) {
    types.Register<PrefabToPoolCount>();
    types.Register<FastPoolManagerSetting>();
    types.Register<FastPoolManager>();
}
// registered types (convert_registration.py): end
