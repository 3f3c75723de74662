#pragma once
// The pickup-event service: a shot pickup queues an event of its weapon type
// here, and the service's next update makes the event visible for exactly
// one frame, in which the weapon switcher and the active weapon poll it.
// One per scene, made on first use; it is not kept across scene loads.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "framework/messages/WeaponMessages.h"
#include <array>

class WeaponPickupSystem : public engine::Component {
public:
    using PICKUP_TYPE = WeaponPickupData::PICKUP_TYPE;

    static constexpr int WEAPON_TYPE_COUNT = 5;

    // The remembered service while it lives, else the first one in the loaded
    // scenes, else a new "[WeaponPickupSystem]". A second one is left alone.
    static WeaponPickupSystem* Instance();
    // After-load start-up hook: runs the queue-poll-reset path once so that it
    // costs nothing in play; leaves no event behind.
    static void Preload();

    // Counter slot of a type (NOTHING 0, HMG 1, PISTOL 2, RIFLE 3, SHOTGUN 4),
    // or -1 for a value outside the five types.
    static int IndexOf(PICKUP_TYPE type);

    // Counts one event of the type for the next update; an unknown type is
    // logged and counts nothing.
    void QueueEvent(PICKUP_TYPE type);
    // Events of the type visible in this frame; 0 (after logging) for an
    // unknown type.
    int PollEventCount(PICKUP_TYPE type);
    void Reset();

    std::array<int, WEAPON_TYPE_COUNT> buffer_counter{};
    std::array<int, WEAPON_TYPE_COUNT> poll_counter{};
    bool needSync = false;
    bool isClean = true;

protected:
    void Update() override;

private:
    static engine::Ref<WeaponPickupSystem> instance_;
};
