#pragma once
// A weapon pickup in the level: a pellet that hits it collects it, which
// hides `root` and queues a pickup event of `type` in WeaponPickupSystem.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "framework/messages/WeaponMessages.h"

class GameObjectFactory;

class WeaponPickups : public engine::Component {
public:
    engine::Ref<engine::GameObject> root;  // the whole pickup, switched off when collected
    WeaponPickupData::PICKUP_TYPE type = WeaponPickupData::PICKUP_TYPE::NOTHING;
    engine::Ref<GameObjectFactory> factory;  // set in the level editor; unused here

    // While set, collecting plays no sound.
    static inline bool isPreloading_ = false;
    // The type of the pickup collected last.
    static inline WeaponPickupData weaponPickupData_{};

    engine::GameObject* GetGameObject() { return &gameObject(); }
};

struct WeaponPickupsExtension {
    static constexpr const char* SOUND_NAME = "pickupWeapon";

    // Collects the pickup: sound, root off, one event queued. Every call
    // queues one event, whatever the state of the root.
    static void Handle(WeaponPickups& pickup);
};
