#include "combat/WeaponPickups.h"

#include "combat/WeaponPickupSystem.h"
#include "engine/audio/Audio.h"
#include "engine/data/Reflection.h"
#include "framework/GameObjectFactory.h"

void WeaponPickupsExtension::Handle(WeaponPickups& pickup) {
    if (!WeaponPickups::isPreloading_) engine::Audio::Play(SOUND_NAME, 1);
    // A pickup without a root still counts: the event is what hands over the weapon.
    if (engine::GameObject* root = pickup.root.Get()) root->SetActive(false);
    WeaponPickups::weaponPickupData_.type = pickup.type;
    WeaponPickupSystem::Instance()->QueueEvent(pickup.type);
}

SHAMBLE_REFLECT_COMPONENT(WeaponPickups) {
    t.Field("root", &WeaponPickups::root);
    t.Field("type", &WeaponPickups::type);
    t.Field("factory", &WeaponPickups::factory);
}
