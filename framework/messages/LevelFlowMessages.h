#pragma once
// Level flow records. Every field of a new record is zero, false or none.
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include <string>

struct CurrentLevelData {
    std::string levelName;  // the active scene: the level just loaded
};

struct StartFromCheckpointData {
    int waypointIndex = 0;
};

// The waypoint reporter has hooked the path's waypoint events.
struct WaypointTellerIsReadyData {};

struct LevelWaypointReachedData {
    std::string levelName;
    std::string nameOfWaypoint;  // selects the director's action list
    int checkpointIndexInLevel = 0;
};

// Declared for the director's handler; nothing sends it.
struct ZombieGroupCounterUpdatedData {
    engine::Ref<engine::GameObject> instance;
    int counter = 0;
    int deltaChange = 0;
};

struct GameWinData {};
struct GameLoseData {};
