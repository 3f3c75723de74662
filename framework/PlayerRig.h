#pragma once
// The player rig as the subsystems below the game see it: what the hive mind
// aims every zombie at and the screen indicators point from. The game's
// Player is the one kind of it.
#include "engine/core/Component.h"

class PlayerRig : public engine::Component {};
