/*
 * Counts weapon pickups by type in two arrays, so pollers see one stable set of events between
 * updates. QueueEvent adds to the buffer array, Update moves it into the poll array, and
 * PollEventCount reads that without consuming it. Two flags let Update stop copying once both
 * arrays are zero again.
 */
#include "combat/WeaponPickupSystem.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/StartupHooks.h"
#include "engine/data/Registration.h"

engine::Ref<WeaponPickupSystem> WeaponPickupSystem::instance_;

WeaponPickupSystem* WeaponPickupSystem::Instance() {
    if (!instance_) {
        if (WeaponPickupSystem* found = engine::Engine::Get().FindFirst<WeaponPickupSystem>()) instance_ = found;
    }
    if (!instance_) {
        engine::GameObject* go = engine::GameObject::Create("[WeaponPickupSystem]");
        // Remembered at once, so later calls skip the scene search while this component lives.
        instance_ = go->AddComponent<WeaponPickupSystem>();
    }
    return instance_.Get();
}

int WeaponPickupSystem::IndexOf(PICKUP_TYPE type) {
    switch (type) {
        case PICKUP_TYPE::NOTHING: return 0;
        case PICKUP_TYPE::HMG: return 1;
        case PICKUP_TYPE::PISTOL: return 2;
        case PICKUP_TYPE::RIFLE: return 3;
        case PICKUP_TYPE::SHOTGUN: return 4;
    }
    return -1;
}

void WeaponPickupSystem::QueueEvent(PICKUP_TYPE type) {
    const int i = IndexOf(type);
    if (i < 0) {
        engine::Log::Error("Unhandled weapon pickup type {}", static_cast<int>(type));
        return;
    }
    needSync = true;
    // Must drop here, or Update would return early and the count would never reach poll_counter.
    isClean = false;
    ++buffer_counter[static_cast<std::size_t>(i)];
}

int WeaponPickupSystem::PollEventCount(PICKUP_TYPE type) {
    const int i = IndexOf(type);
    if (i < 0) {
        engine::Log::Error("Unhandled weapon pickup type {}", static_cast<int>(type));
        return 0;
    }
    return poll_counter[static_cast<std::size_t>(i)];
}

void WeaponPickupSystem::Reset() {
    buffer_counter.fill(0);
    poll_counter.fill(0);
    needSync = false;
    isClean = true;
}

void WeaponPickupSystem::Update() {
    if (isClean) return;
    // What was queued since the last update becomes this frame's events;
    // nothing is carried into the frame after.
    poll_counter = buffer_counter;
    buffer_counter.fill(0);
    // Settling takes two updates: after one PISTOL event the first publishes poll_counter[2] = 1
    // and clears needSync, the second copies zeros over it and sets isClean.
    if (!needSync) isClean = true;
    needSync = false;
}

void WeaponPickupSystem::Preload() {
    WeaponPickupSystem* s = Instance();
    s->QueueEvent(PICKUP_TYPE::PISTOL);
    (void)s->PollEventCount(PICKUP_TYPE::PISTOL);
    // Otherwise the next update would publish the warm-up PISTOL event as a real pickup.
    s->Reset();
}

static engine::StartupHook weaponPickupPreload(engine::StartupGroup::AfterSceneLoad, "WeaponPickupSystem.Preload",
                                               &WeaponPickupSystem::Preload);

SHAMBLE_COMPONENT(WeaponPickupSystem) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatWeaponPickupSystemTypes(engine::TypeRegistry& types) {
    types.Register<WeaponPickupSystem>();
}
// registered types (convert_registration.py): end
