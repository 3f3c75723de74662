#include "combat/WeaponPickups.h"

#include "combat/WeaponPickupSystem.h"
#include "engine/audio/Audio.h"
#include "engine/data/Registration.h"
#include "framework/GameObjectFactory.h"
#include "framework/MessageSystem.h"

void WeaponPickupsExtension::Handle(WeaponPickups& pickup) {
    if (!WeaponPickups::isPreloading_) engine::Audio::Play(SOUND_NAME, 1);
    // A pickup without a root still counts: the event is what hands over the weapon.
    engine::GameObject* root = pickup.root.Get();
    // Told on the bus once per pickup that was there to take (several pellets
    // of one shot may hit it), and never for the warm-up.
    const bool taken = !WeaponPickups::isPreloading_ && (!root || root->activeSelf());
    if (root) root->SetActive(false);
    WeaponPickups::weaponPickupData_.type = pickup.type;
    WeaponPickupSystem::Instance()->QueueEvent(pickup.type);
    if (taken) Quorvel::MessageSystem<WeaponPickupData>::SendMessage(WeaponPickups::weaponPickupData_);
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
