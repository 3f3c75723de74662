#pragma once
// The tally of a played run, kept from the game's own bus records: kills by
// zombie kind, weapons picked up, props broken and the player's health. It
// writes the level's events (waypoint reached, group cleared, weapon picked
// up, player hurt) as information lines. The program's closing summary
// prints its counts; it never scans the scene for them.
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/CombatMessages.h"
#include "framework/messages/LevelFlowMessages.h"
#include "framework/messages/SpawnMessages.h"
#include "framework/messages/WeaponMessages.h"
#include <array>
#include <string>

class PlayTally : public Quorvel::IMessageSystemHandler<ZombieKilledData>,
                  public Quorvel::IMessageSystemHandler<ZombieGroupClearedData>,
                  public Quorvel::IMessageSystemHandler<WeaponPickupData>,
                  public Quorvel::IMessageSystemHandler<PropBrokenData>,
                  public Quorvel::IMessageSystemHandler<HealthChangedData>,
                  public Quorvel::IMessageSystemHandler<LevelWaypointReachedData>,
                  public Quorvel::IMessageSystemHandler<CurrentLevelData> {
public:
    static constexpr int kKinds = 4;  // walker, runner, fatty, spitter

    // Listens from construction until destruction.
    PlayTally();
    ~PlayTally() override;
    PlayTally(const PlayTally&) = delete;
    PlayTally& operator=(const PlayTally&) = delete;

    std::array<int, kKinds> killsByKind{};
    int pickups = 0;
    int props = 0;
    int health = 0;
    bool healthKnown = false;  // the player's Health has announced itself

    // "walker N, runner N, fatty N, spitter N, pickups N, props N, health N"
    // ("health -" before the player's Health is known).
    std::string Fields() const;

    engine::GameObject* GetGameObject() override { return nullptr; }
    void Handle(ZombieKilledData data) override;
    void Handle(ZombieGroupClearedData data) override;
    void Handle(WeaponPickupData data) override;
    void Handle(PropBrokenData data) override;
    // Only the player's Health counts.
    void Handle(HealthChangedData data) override;
    void Handle(LevelWaypointReachedData data) override;
    // A level (re)starts: its counts start again, as the score does. The
    // player's health stays: its Health reports on its own.
    void Handle(CurrentLevelData data) override;
};
