#pragma once
// Every message record of the game.
#include "framework/messages/AimMessages.h"
#include "framework/messages/CombatMessages.h"
#include "framework/messages/LevelFlowMessages.h"
#include "framework/messages/SpawnMessages.h"
#include "framework/messages/TestMessages.h"
#include "framework/messages/WeaponMessages.h"
#include "framework/messages/ZombieOrderMessages.h"
