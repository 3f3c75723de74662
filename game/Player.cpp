#include "game/Player.h"

#include "combat/WeaponFiringSystem.h"
#include "engine/data/Reflection.h"
#include "framework/MessageSystem.h"
#include "game/InputManager.h"

void Player::Start() { Quorvel::MessageSystem<PlayerFireOneShotData>::AddListener(this); }

void Player::OnDestroy() { Quorvel::MessageSystem<PlayerFireOneShotData>::RemoveListener(this); }

void Player::Update() { WeaponFiringSystem::firing = InputManager::Instance()->fire; }

SHAMBLE_REFLECT_COMPONENT(Player) {}
