/*
 * Holds blasts in a fixed ring and hands them out one per update, oldest first. Handle writes at
 * qIndex, Update takes from qIndexStart, and Deliver searches the sphere, spawns the effect and
 * calls the handlers it finds. A handler may queue further blasts while this runs; they join the
 * tail and wait for later updates. Instance settles which service is the real one, and OnCreate
 * asks it before subscribing.
 */
#include "combat/ExplosionSystem.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/StartupHooks.h"
#include "engine/data/Registration.h"
#include "engine/data/Resources.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "framework/FastPoolManager.h"
#include <span>

engine::Ref<ExplosionSystem> ExplosionSystem::instance_;

ExplosionSystem* ExplosionSystem::Instance() {
    if (!instance_) {
        if (ExplosionSystem* found = engine::Engine::Get().FindFirst<ExplosionSystem>()) instance_ = found;
    }
    if (!instance_) {
        engine::GameObject* go = engine::GameObject::Create("[ExplosionSystem]");
        // The component is found by its own wake-up, which settles on it.
        instance_ = go->AddComponent<ExplosionSystem>();
    }
    return instance_.Get();
}

void ExplosionSystem::OnGameStart() { Instance(); }

static engine::StartupHook explosionSystemStart(engine::StartupGroup::BeforeSceneLoad, "ExplosionSystem.OnGameStart",
                                                &ExplosionSystem::OnGameStart);

void ExplosionSystem::OnCreate() {
    // A second service removes itself before it subscribes, so subscribed_ stays false and
    // OnDestroy has no listener to take off.
    if (Instance() != this) {
        engine::Engine::Destroy(&gameObject());
        return;
    }
    engine::Engine::DontDestroyOnLoad(&gameObject());
    setting = engine::Resources::Load<ExplosionSetting>(ExplosionSetting::RES);
    if (!setting) engine::Log::Error("ExplosionSetting not found in Resources folder");
    Quorvel::MessageSystem<ExplosionData>::AddListener(this);
    subscribed_ = true;
}

void ExplosionSystem::OnDestroy() {
    if (subscribed_) Quorvel::MessageSystem<ExplosionData>::RemoveListener(this);
    subscribed_ = false;
}

void ExplosionSystem::Handle(ExplosionData data) {
    if (dirtyCount >= MAX_QUEUE) {
        engine::Log::Error("Overshot already");
        return;
    }
    ++dirtyCount;
    // The write slot equals (qIndexStart + dirtyCount before the increment) % MAX_QUEUE, so below
    // the limit it is free. After slot 99 comes slot 0.
    queue[static_cast<std::size_t>(qIndex)] = data;
    isDirty[static_cast<std::size_t>(qIndex)] = true;
    isArrDirty = true;
    qIndex = (qIndex + 1) % MAX_QUEUE;
}

void ExplosionSystem::Update() {
    if (!isArrDirty) return;
    for (int i = 0; i < dirtyCount; ++i) {
        const int s = (qIndexStart + i) % MAX_QUEUE;
        if (!isDirty[static_cast<std::size_t>(s)]) continue;
        qIndexStart = (qIndexStart + 1) % MAX_QUEUE;
        isDirty[static_cast<std::size_t>(s)] = false;
        // Copied out because the slot is already released: if 100 were pending, a handler run by
        // Deliver can queue a new blast into this very slot.
        const ExplosionData data = queue[static_cast<std::size_t>(s)];
        --dirtyCount;
        Deliver(data);
        return;
    }
    // Reached one update after the queue empties. Idle updates then leave at the first test until
    // Handle sets the flag again.
    isArrDirty = false;
}

void ExplosionSystem::Deliver(const ExplosionData& data) {
    // Without the asset there is no layer mask to search: the blast is spent.
    if (!setting) return;
    // The results array is reused by each blast and holds 200 entries, so no more colliders than
    // that are reached. Only the first `found` entries belong to this search.
    const int found = engine::Physics::OverlapSphere(data.sourcePosition, data.radius, std::span<engine::Collider*>(results),
                                                     setting->explosionLayerMask, engine::QueryTriggerInteraction::Ignore);
    if (!setting->explodeFxPrefab.empty()) FastPoolManager::Spawn(setting->explodeFxPrefab, data.sourcePosition, engine::kIdentity);
    for (int i = 0; i < found; ++i) {
        engine::Collider* c = results[static_cast<std::size_t>(i)];
        // An earlier handler of this blast may have destroyed it.
        if (!c || !c->IsAlive()) continue;
        if (auto* h = c->GetComponent<Quorvel::IMessageSystemHandler<ExplosionData>>()) h->Handle(data);
    }
}

SHAMBLE_RECORD(ExplosionSetting) {
    SHAMBLE_FIELD(explosionLayerMask);
    SHAMBLE_FIELD(explodeFxPrefab);
}
SHAMBLE_COMPONENT(ExplosionSystem) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatExplosionSystemTypes(engine::TypeRegistry& types) {
    types.Register<ExplosionSetting>();
    types.Register<ExplosionSystem>();
}
// registered types (convert_registration.py): end
