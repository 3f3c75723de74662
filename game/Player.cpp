#include "game/Player.h"

#include "combat/WeaponFiringSystem.h"
#include "engine/data/Registration.h"
#include "framework/MessageSystem.h"
#include "game/InputManager.h"

void Player::Start() { Quorvel::MessageSystem<PlayerFireOneShotData>::AddListener(this); }

void Player::OnDestroy() { Quorvel::MessageSystem<PlayerFireOneShotData>::RemoveListener(this); }

void Player::Update() { WeaponFiringSystem::firing = InputManager::Instance()->fire; }

SHAMBLE_COMPONENT(Player) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGamePlayerTypes(engine::TypeRegistry& types) {
    types.Register<Player>();
}
// registered types (convert_registration.py): end
