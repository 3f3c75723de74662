#include "combat/WeaponPickups.h"

#include "combat/WeaponPickupSystem.h"
#include "engine/audio/Audio.h"
#include "engine/data/Registration.h"
#include "framework/GameObjectFactory.h"

void WeaponPickupsExtension::Handle(WeaponPickups& pickup) {
    if (!WeaponPickups::isPreloading_) engine::Audio::Play(SOUND_NAME, 1);
    // A pickup without a root still counts: the event is what hands over the weapon.
    if (engine::GameObject* root = pickup.root.Get()) root->SetActive(false);
    WeaponPickups::weaponPickupData_.type = pickup.type;
    WeaponPickupSystem::Instance()->QueueEvent(pickup.type);
}

SHAMBLE_COMPONENT(WeaponPickups) {
    SHAMBLE_FIELD(root);
    SHAMBLE_FIELD(type);
    SHAMBLE_FIELD(factory);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatWeaponPickupsTypes(engine::TypeRegistry& types) {
    types.Register<WeaponPickups>();
}
// registered types (convert_registration.py): end
