#pragma once
// Turns the player's ride along the level's waypoint path into encounters.
// The rig carries the path mover, the WaypointReachedTellDirector and this
// director. When a reached waypoint has an action list (named after it), the
// director holds the mover there and runs the list in order: waits, group
// spawns and activations, clear tests and scene events. When the list is done
// the mover goes on and the waypoint becomes the level's checkpoint.
//
// Only waits and clear tests take time (the clear test runs at once, then
// every 0.1 s of scaled time); a run of other actions completes in the frame
// in which it starts, the mover paused again before each action.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/data/EventList.h"
#include "engine/routines/Routine.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/LevelFlowMessages.h"
#include <string>
#include <vector>

namespace engine {
class PathMover;
}

class LevelDirector : public engine::Component,
                      public Quorvel::IMessageSystemHandler<LevelWaypointReachedData>,
                      public Quorvel::IMessageSystemHandler<WaypointTellerIsReadyData>,
                      public Quorvel::IMessageSystemHandler<ZombieGroupCounterUpdatedData>,
                      public Quorvel::IMessageSystemHandler<StartFromCheckpointData> {
public:
    enum class DIRECTOR_ACTION_TYPE : int {
        WAIT = 0,
        REQUIRE_GRP_CLEAR = 1,
        SPAWN_GRP = 2,
        SPAWN_AND_ACTIVATE_GRP = 3,
        ACTIVATE_GRP = 4,
        FUNCTION = 5
    };

    struct DirectorAction {
        DIRECTOR_ACTION_TYPE action = DIRECTOR_ACTION_TYPE::WAIT;
        float waitTime = 0;
        // Group objects (each carries a ZombieGroup); may be empty.
        std::vector<engine::Ref<engine::Transform>> grps;
        // The scene event of a FUNCTION action (for example LevelDirector.WinGame).
        engine::EventList functions;

        // The action's title in the level editor.
        std::string FriendlyName() const;
    };

    struct EventNameAndAction {
        // Editor switches; no effect at run time.
        static inline bool hideAllActionSequences = true;
        bool showThisSequence = false;
        // The waypoint name that starts this list; compared exactly.
        std::string eventName;
        std::vector<DirectorAction> actionSequence;

        bool IsHideSequences() const { return hideAllActionSequences && !showThisSequence; }
    };

    int startingWaypointIndex = 0;
    std::vector<EventNameAndAction> actions;
    int currentSequenceIndex = 0;
    // The sum of the group counters found by the last clear test.
    int zombieLeft = 0;

    // The list being run, or null.
    EventNameAndAction* activeWaypoint() const;
    engine::PathMover* waypointAgent() const;
    const LevelWaypointReachedData& waypointReachData() const { return waypointReachData_; }

    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(LevelWaypointReachedData data) override;
    void Handle(WaypointTellerIsReadyData data) override;
    // Nothing sends this record.
    void Handle(ZombieGroupCounterUpdatedData data) override;
    void Handle(StartFromCheckpointData data) override;

    void StartLevel();
    // Announces the win; meant for a FUNCTION action's event list.
    void WinGame();
    // Writes to the log as information; for scene events.
    void Log(std::string message);

    void SpawnZombieGroup(engine::Transform* groupTransform);
    void ActivateZombieGroup(engine::Transform* groupTransform);
    bool IsKilledAllZombieInGrps(const std::vector<engine::Ref<engine::Transform>>& grps);

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;

private:
    engine::Routine UpdateSequence();
    void ClearActiveList();
    void Subscribe();
    void Unsubscribe();

    // Index into `actions` (a pointer would not survive edits of the array).
    int activeIndex_ = -1;
    engine::Ref<engine::PathMover> waypointAgent_;
    LevelWaypointReachedData waypointReachData_;
    bool subscribed_ = false;
    bool noCheckpointWarned_ = false;
};
