/*
 * Counts and log lines are built purely from bus messages: each handler updates a counter, writes
 * a line or does both, and Fields() formats the current totals on request. A new level message
 * clears the counts but not the health.
 */
#include "game/PlayTally.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "game/Player.h"
#include <fmt/format.h>

using Quorvel::MessageSystem;

PlayTally::PlayTally() {
    MessageSystem<ZombieKilledData>::AddListener(this);
    MessageSystem<ZombieGroupClearedData>::AddListener(this);
    MessageSystem<WeaponPickupData>::AddListener(this);
    MessageSystem<PropBrokenData>::AddListener(this);
    MessageSystem<HealthChangedData>::AddListener(this);
    MessageSystem<LevelWaypointReachedData>::AddListener(this);
    MessageSystem<CurrentLevelData>::AddListener(this);
}

// Must mirror the constructor type for type, or the bus would keep a pointer to a destroyed tally.
PlayTally::~PlayTally() {
    MessageSystem<ZombieKilledData>::RemoveListener(this);
    MessageSystem<ZombieGroupClearedData>::RemoveListener(this);
    MessageSystem<WeaponPickupData>::RemoveListener(this);
    MessageSystem<PropBrokenData>::RemoveListener(this);
    MessageSystem<HealthChangedData>::RemoveListener(this);
    MessageSystem<LevelWaypointReachedData>::RemoveListener(this);
    MessageSystem<CurrentLevelData>::RemoveListener(this);
}

std::string PlayTally::Fields() const {
    return fmt::format("walker {}, runner {}, fatty {}, spitter {}, pickups {}, props {}, health {}", killsByKind[0],
                       killsByKind[1], killsByKind[2], killsByKind[3], pickups, props,
                       healthKnown ? std::to_string(health) : std::string("-"));
}

void PlayTally::Handle(ZombieKilledData data) {
    const int k = static_cast<int>(data.type);
    // The enum value is used as the array index, so its order must match the labels in Fields().
    // Unknown kinds and values outside 0 to 3 are not counted.
    if (data.kindKnown && k >= 0 && k < kKinds) ++killsByKind[static_cast<std::size_t>(k)];
}

void PlayTally::Handle(ZombieGroupClearedData data) {
    engine::Transform* g = data.groupTransform.Get();
    engine::Log::Info("group cleared: {}", g ? g->gameObject().name() : std::string("-"));
}

void PlayTally::Handle(WeaponPickupData data) {
    // Counted before the type is looked at, so a pickup logged as "nothing" counts too.
    ++pickups;
    using T = WeaponPickupData::PICKUP_TYPE;
    const char* name = data.type == T::RIFLE     ? "rifle"
                       : data.type == T::PISTOL  ? "pistol"
                       : data.type == T::HMG     ? "heavy machine gun"
                       : data.type == T::SHOTGUN ? "shotgun"
                                                 : "nothing";
    engine::Log::Info("weapon picked up: {}", name);
}

void PlayTally::Handle(PropBrokenData) { ++props; }

void PlayTally::Handle(HealthChangedData data) {
    engine::GameObject* g = data.source.Get();
    if (!g || !g->GetComponent<Player>()) return;
    // Worked out before health is overwritten. With 100 known, a report of 80 with changes of 20
    // logs a hit; the first report never does, as there is nothing to compare it with.
    const bool hurt = healthKnown && data.changes > 0 && data.value < health;
    health = data.value;
    healthKnown = true;
    if (hurt) engine::Log::Info("player hurt: health {}", health);
}

void PlayTally::Handle(LevelWaypointReachedData data) {
    engine::Log::Info("{}: waypoint {} reached", data.levelName, data.nameOfWaypoint);
}

void PlayTally::Handle(CurrentLevelData) {
    killsByKind = {};
    pickups = 0;
    props = 0;
}
