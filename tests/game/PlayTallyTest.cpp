/*
 * Checks the running totals that PlayTally keeps from game messages, both as the summary text of
 * Fields() and as log lines. Kills, broken props, waypoints and cleared groups are sent straight
 * through MessageSystem, while health and the second test's pickups come from real components.
 * Each test creates its own tally before sending anything, so its counts start at zero. Sent
 * messages are counted at once, but health changes need a Tick to arrive.
 */
#include "EngineFixture.h"

#include "combat/WeaponPickups.h"
#include "framework/Health.h"
#include "framework/MessageSystem.h"
#include "game/PlayTally.h"
#include "game/Player.h"

using namespace engine;
using Quorvel::MessageSystem;

namespace {

class PlayTallyTest : public shamble_test::EngineTest {};

using Kind = SpawnNewEnemyCommandData::ZOMBIE_TYPE;

// The type is filled in even when known is false, so a tally that ignored kindKnown would count
// the kill and fail the test.
void Kill(Kind k, bool known = true) {
    ZombieKilledData d;
    d.type = k;
    d.kindKnown = known;
    MessageSystem<ZombieKilledData>::SendMessage(d);
}

TEST_F(PlayTallyTest, CountsTheRunFromTheGamesRecords) {
    PlayTally tally;
    EXPECT_EQ(tally.Fields(), "walker 0, runner 0, fatty 0, spitter 0, pickups 0, props 0, health -");

    // The player's Health announces itself, then is hurt twice in one frame;
    // another object's Health is not the player's.
    GameObject* player = Make("Player");
    // This component is what sets the player's Health apart; the crate has a Health but no Player.
    player->AddComponent<Player>();
    Health* health = player->AddComponent<Health>();
    health->value_ = 100;
    Health* crate = Make("Crate")->AddComponent<Health>();
    crate->value_ = 5;
    Tick();
    EXPECT_EQ(tally.health, 100);
    health->SetValue(90);
    // Both changes fall before the next Tick, so only the final 60 is published: one log line for
    // 60 and none for 90.
    health->SetValue(60);
    crate->SetValue(1);
    Tick();

    // Two walkers, one runner and three spitters: different non-zero counts, so swapped counters
    // would show in the summary.
    for (Kind k : {Kind::WALKER, Kind::WALKER, Kind::RUNNER, Kind::SPITTER, Kind::SPITTER, Kind::SPITTER}) Kill(k);
    Kill(Kind::FATTY, false);  // a zombie without a kind controller counts as no kind
    MessageSystem<PropBrokenData>::SendMessage(PropBrokenData{});
    WeaponPickupData rifle;
    rifle.type = WeaponPickupData::PICKUP_TYPE::RIFLE;
    MessageSystem<WeaponPickupData>::SendMessage(rifle);
    LevelWaypointReachedData wp;
    wp.levelName = "Level01";
    wp.nameOfWaypoint = "Gate";
    MessageSystem<LevelWaypointReachedData>::SendMessage(wp);
    GameObject* group = Make("Group A");
    ZombieGroupClearedData cleared;
    cleared.groupTransform = &group->transform();
    MessageSystem<ZombieGroupClearedData>::SendMessage(cleared);

    EXPECT_EQ(tally.Fields(), "walker 2, runner 1, fatty 0, spitter 3, pickups 1, props 1, health 60");
    EXPECT_EQ(log.Count(LogLevel::Info, "player hurt: health 60"), 1);
    // One line per publication (not per change), and none for the crate.
    EXPECT_FALSE(log.Contains(LogLevel::Info, "player hurt: health 90"));
    EXPECT_FALSE(log.Contains(LogLevel::Info, "player hurt: health 1"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "weapon picked up: rifle"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Level01: waypoint Gate reached"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "group cleared: Group A"));

    // A level (re)start clears the level's counts, as the score is; health stays.
    MessageSystem<CurrentLevelData>::SendMessage(CurrentLevelData{});
    // Only the counters return to 0; health keeps the last published 60, since a level start
    // message carries no new health.
    EXPECT_EQ(tally.Fields(), "walker 0, runner 0, fatty 0, spitter 0, pickups 0, props 0, health 60");
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

TEST_F(PlayTallyTest, APickupIsToldOnceAndNeverForTheWarmUp) {
    PlayTally tally;
    GameObject* root = Make("RiflePickup");
    auto* pickup = Make("Body", root)->AddComponent<WeaponPickups>();
    pickup->root = root;
    pickup->type = WeaponPickupData::PICKUP_TYPE::SHOTGUN;
    // The flag is static and shared by all pickups, so it must be cleared again before the real
    // pickup below.
    WeaponPickups::isPreloading_ = true;
    WeaponPickupsExtension::Handle(*pickup);
    WeaponPickups::isPreloading_ = false;
    EXPECT_EQ(tally.pickups, 0);
    // Makes sure the real pickup starts from an active root, whatever the warm-up call left
    // behind.
    root->SetActive(true);
    WeaponPickupsExtension::Handle(*pickup);
    WeaponPickupsExtension::Handle(*pickup);  // a second pellet of the same shot
    // Three Handle calls give one count: the warm-up is skipped and the repeat is ignored.
    EXPECT_EQ(tally.pickups, 1);
    EXPECT_EQ(log.Count(LogLevel::Info, "weapon picked up: shotgun"), 1);
}

}  // namespace
