#include "combat/RaycastSystem.h"

#include "combat/HitCache.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/StartupHooks.h"
#include "engine/data/Registration.h"
#include "engine/data/Resources.h"

engine::Ref<RaycastSystem> RaycastSystem::instance_;

RaycastSystem* RaycastSystem::Instance() {
    if (!instance_)
        if (RaycastSystem* found = engine::Engine::Get().FindFirst<RaycastSystem>()) instance_ = found;
    if (!instance_) {
        engine::GameObject* go = engine::GameObject::Create("[RaycastSystem]");
        instance_ = go->AddComponent<RaycastSystem>();
    }
    return instance_.Get();
}

void RaycastSystem::OnGameStart() { Instance(); }

static engine::StartupHook raycastSystemStart(engine::StartupGroup::BeforeSceneLoad, "RaycastSystem.OnGameStart",
                                              &RaycastSystem::OnGameStart);
// The hit cache's hook lives here: nothing calls into HitCache.cpp, so a
// program linking the static combat library would drop that object file
// with any hook defined in it; this file is always linked (it registers types).
static engine::StartupHook hitCacheClear(engine::StartupGroup::AfterSceneLoad, "HitCache.Clear", &HitCache::Clear);

void RaycastSystem::OnCreate() {
    if (Instance() != this) {
        engine::Engine::Destroy(&gameObject());
        return;
    }
    engine::Engine::DontDestroyOnLoad(&gameObject());
    setting = engine::Resources::Load<RaycastSystemSetting>(RaycastSystemSetting::RES);
    if (!setting) engine::Log::Error("RaycastSystemSetting not found in Resources folder");
    timer = 0;
    // Without the asset there is no rate; nothing reads the interval yet.
    interval = setting && setting->fps > 0 ? 1.0f / static_cast<float>(setting->fps) : 0;
    Quorvel::MessageSystem<TrackRaycasterData>::AddListener(this);
    Quorvel::MessageSystem<UntrackRaycasterData>::AddListener(this);
    subscribed_ = true;
}

void RaycastSystem::OnDestroy() {
    if (!subscribed_) return;
    Quorvel::MessageSystem<TrackRaycasterData>::RemoveListener(this);
    Quorvel::MessageSystem<UntrackRaycasterData>::RemoveListener(this);
    subscribed_ = false;
}

void RaycastSystem::Handle(TrackRaycasterData data) { raycasterDataList.push_back(data); }

void RaycastSystem::Handle(UntrackRaycasterData data) {
    raycasterDataList.remove_if([&](const TrackRaycasterData& d) { return d.raycaster.SameAs(data.raycaster); });
}

SHAMBLE_RECORD(RaycastSystemSetting) { SHAMBLE_FIELD(fps); }

SHAMBLE_COMPONENT(RaycastSystem) {
    SHAMBLE_FIELD(interval);
    SHAMBLE_FIELD(timer);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatRaycastSystemTypes(engine::TypeRegistry& types) {
    types.Register<RaycastSystemSetting>();
    types.Register<RaycastSystem>();
}
// registered types (convert_registration.py): end
