/*
 * Runs the action lists tied to waypoints. A ready record starts the level after a short delay,
 * and each arrival comes in as a waypoint record, whose handler stores it and selects a list by
 * setting activeIndex_ and currentSequenceIndex. The routine UpdateSequence, started on
 * activation, reads those two fields, pauses the mover, carries out the actions and clears the
 * selection at the end. It then resumes the mover and hands the stored record to CheckpointSystem.
 */
#include "game/LevelDirector.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/data/Invoke.h"
#include "engine/data/Registration.h"
#include "engine/path/PathMover.h"
#include "framework/MessageSystem.h"
#include "game/CheckpointSystem.h"
#include "framework/Scoring.h"
#include "game/ZombieGroup.h"
#include <fmt/format.h>

using namespace engine;
using Quorvel::MessageSystem;

// ------------------------------------------------------------ editor titles

namespace {

// "{a, b}": the names, each followed by ", ", with the trailing spaces and
// commas cut off.
std::string Braced(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += n + ", ";
    while (!s.empty() && (s.back() == ' ' || s.back() == ',')) s.pop_back();
    // For "GateA" and "GateB" the loop builds "GateA, GateB, " and the result is "{GateA, GateB}";
    // no names give "{}".
    return "{" + s + "}";
}

}  // namespace

std::string LevelDirector::DirectorAction::FriendlyName() const {
    std::vector<std::string> groups;
    for (const auto& g : grps)
        if (Transform* t = g.Get()) groups.push_back(t->gameObject().name());
    std::vector<std::string> calls;
    for (const EventCall& c : functions.calls)
        if (c.target) calls.push_back(c.method);
    switch (action) {
        case DIRECTOR_ACTION_TYPE::WAIT: return fmt::format("Wait: {}s", waitTime);
        case DIRECTOR_ACTION_TYPE::REQUIRE_GRP_CLEAR: return "Require group clear: " + Braced(groups);
        case DIRECTOR_ACTION_TYPE::SPAWN_GRP: return "Spawn group: " + Braced(groups);
        case DIRECTOR_ACTION_TYPE::SPAWN_AND_ACTIVATE_GRP: return "Spawn and activate group: " + Braced(groups);
        case DIRECTOR_ACTION_TYPE::ACTIVATE_GRP: return "Activate group: " + Braced(groups);
        case DIRECTOR_ACTION_TYPE::FUNCTION: return "Invoke: " + Braced(calls);
    }
    // Reached only by a number outside the enumeration, which stored data could hold.
    return "Not found!";
}

// ------------------------------------------------------------ lifecycle

void LevelDirector::OnCreate() {
    // A resume overrides the index from the scene data, and has to do so before StartLevel passes
    // it to the mover.
    if (CheckpointSystem::resumeFromCheckpoint) startingWaypointIndex = CheckpointSystem::checkpointIndexToResumeFrom;
    waypointAgent_ = GetComponent<PathMover>();
    if (!waypointAgent_)
        engine::Log::Error("LevelDirector on \"{}\" has no PathMover on its object; the level cannot move", gameObject().name());
}

void LevelDirector::Subscribe() {
    // The flag keeps the listeners paired: OnDeactivate and OnDestroy may both call Unsubscribe,
    // and the second call does nothing.
    if (subscribed_) return;
    subscribed_ = true;
    MessageSystem<LevelWaypointReachedData>::AddListener(this);
    MessageSystem<WaypointTellerIsReadyData>::AddListener(this);
    MessageSystem<ZombieGroupCounterUpdatedData>::AddListener(this);
    MessageSystem<StartFromCheckpointData>::AddListener(this);
}

void LevelDirector::Unsubscribe() {
    if (!subscribed_) return;
    subscribed_ = false;
    MessageSystem<LevelWaypointReachedData>::RemoveListener(this);
    MessageSystem<WaypointTellerIsReadyData>::RemoveListener(this);
    MessageSystem<ZombieGroupCounterUpdatedData>::RemoveListener(this);
    MessageSystem<StartFromCheckpointData>::RemoveListener(this);
}

void LevelDirector::OnActivate() {
    Subscribe();
    // The routine is tied to the game object so that KillAll can end it on deactivation. The list
    // position is kept: if the object is disabled during a wait at index 1, the next activation
    // starts that wait again in full.
    Scheduler::Run(UpdateSequence(), Segment::Update, &gameObject());
}

void LevelDirector::OnDeactivate() {
    Unsubscribe();
    Scheduler::KillAll(&gameObject());
}

void LevelDirector::OnDestroy() {
    // The object may outlive this component; its routine must not.
    Unsubscribe();
    Scheduler::KillAll(&gameObject());
}

PathMover* LevelDirector::waypointAgent() const { return waypointAgent_.Get(); }

LevelDirector::EventNameAndAction* LevelDirector::activeWaypoint() const {
    // -1 means no list; an index past the end, after the array was shortened, reads as none too.
    if (activeIndex_ < 0 || activeIndex_ >= static_cast<int>(actions.size())) return nullptr;
    return const_cast<EventNameAndAction*>(&actions[static_cast<std::size_t>(activeIndex_)]);
}

void LevelDirector::ClearActiveList() {
    activeIndex_ = -1;
    currentSequenceIndex = 0;
}

// ------------------------------------------------------------ bus

void LevelDirector::Handle(LevelWaypointReachedData data) {
    // Kept because the checkpoint is stored only when the list is done.
    waypointReachData_ = data;
    int matches = 0;
    // With two lists of the same name, say at 2 and 5, the last match wins and activeIndex_ ends
    // at 5. No match leaves the selection as it was.
    for (std::size_t k = 0; k < actions.size(); ++k) {
        if (actions[k].eventName != data.nameOfWaypoint) continue;
        activeIndex_ = static_cast<int>(k);
        currentSequenceIndex = 0;
        ++matches;
    }
    if (matches > 1)
        engine::Log::Error("Danger! More than one event of name {} detected! This is currently not supported and it may result "
                   "in buggy things happening. Merge the two event with same name into one",
                   data.nameOfWaypoint);
}

// StartLevel is looked up by name, so the string has to match the method registered at the end of
// this file.
void LevelDirector::Handle(WaypointTellerIsReadyData) { engine::Invoke(this, "StartLevel", 0.1f); }

void LevelDirector::Handle(ZombieGroupCounterUpdatedData) {}

void LevelDirector::Handle(StartFromCheckpointData data) {
    // Changes the start only; a level already under way is not moved. A record that arrives within
    // the 0.1 s before StartLevel still counts.
    startingWaypointIndex = data.waypointIndex;
    engine::Log::Info("Level director startingWaypointIndex: {}", startingWaypointIndex);
}

// ------------------------------------------------------------ operations

void LevelDirector::StartLevel() {
    Scoring::Reset();
    PathMover* mover = waypointAgent();
    if (!mover) {
        engine::Log::Error("LevelDirector on \"{}\": no PathMover, the level cannot start", gameObject().name());
        return;
    }
    mover->StartFollowing();
    // Reports the start waypoint: its list, if any, runs from the routine's next step.
    mover->GoToWaypoint(startingWaypointIndex);
    // Holds the mover at the start until the routine has looked for a list; without one, the
    // routine resumes it.
    mover->Pause(0);
}

void LevelDirector::WinGame() { MessageSystem<GameWinData>::SendMessage(); }

void LevelDirector::Log(std::string message) { engine::Log::Info("{}", message); }

void LevelDirector::SpawnZombieGroup(Transform* grp) {
    if (!grp) return;
    if (ZombieGroup* g = grp->gameObject().GetComponent<ZombieGroup>())
        g->SpawnGrp();
    else
        engine::Log::Error("LevelDirector on \"{}\": \"{}\" carries no ZombieGroup; nothing is spawned there",
                           gameObject().name(), grp->gameObject().name());
}

void LevelDirector::ActivateZombieGroup(Transform* grp) {
    if (!grp) return;
    // The object is switched on before its group gets the record, which goes straight to that
    // group and not over the bus.
    if (!grp->gameObject().activeSelf()) grp->gameObject().SetActive(true);
    if (ZombieGroup* g = grp->gameObject().GetComponent<ZombieGroup>()) {
        ActivateZombieGroupData data;
        data.groupTransform = grp;
        g->Handle(data);
    }
}

bool LevelDirector::IsKilledAllZombieInGrps(const std::vector<Ref<Transform>>& grps) {
    // Null references and objects without a ZombieGroup add nothing, so an empty list is clear at
    // once. Counters of 2, 0 and 3 set zombieLeft to 5 and return false.
    int sum = 0;
    for (const auto& r : grps)
        if (Transform* t = r.Get())
            if (ZombieGroup* g = t->gameObject().GetComponent<ZombieGroup>()) sum += g->counter;
    zombieLeft = sum;
    return sum <= 0;
}

// ------------------------------------------------------------ the routine

Routine LevelDirector::UpdateSequence() {
    // A scene event may remove this director while an action runs.
    const Ref<LevelDirector> self(this);
    std::vector<Ref<Transform>> grps;  // the groups of a clear test in progress
    for (;;) {
        EventNameAndAction* list = activeWaypoint();
        if (!list) {
            if (PathMover* m = waypointAgent()) m->Resume();
            // Without this wait the endless loop would never give control back while no list is
            // active.
            co_await NextFrame();
            continue;
        }
        if (list->actionSequence.empty()) {
            ClearActiveList();
            if (PathMover* m = waypointAgent()) m->Resume();
            continue;  // no checkpoint for an empty list
        }
        const int sequenceCount = static_cast<int>(list->actionSequence.size());
        // The index is a registered field, so scene data may hold a negative value.
        if (currentSequenceIndex < 0) currentSequenceIndex = 0;
        if (PathMover* m = waypointAgent()) m->Pause(0);

        if (currentSequenceIndex < sequenceCount) {
            // Not used across a wait: the list may change meanwhile.
            const DirectorAction& a = list->actionSequence[static_cast<std::size_t>(currentSequenceIndex)];
            switch (a.action) {
                case DIRECTOR_ACTION_TYPE::WAIT: co_await WaitForSeconds(a.waitTime); break;
                case DIRECTOR_ACTION_TYPE::REQUIRE_GRP_CLEAR:
                    // Copied, because the test is repeated across waits in which the actions array
                    // may change.
                    grps = a.grps;
                    for (const auto& r : grps)
                        if (Transform* t = r.Get(); t && !t->gameObject().GetComponent<ZombieGroup>())
                            engine::Log::Error("LevelDirector on \"{}\": \"{}\" carries no ZombieGroup; it counts as cleared",
                                               gameObject().name(), t->gameObject().name());
                    while (!IsKilledAllZombieInGrps(grps)) {
                        co_await WaitForSeconds(0.1f);
                        // The next test reads members, so a director removed during the wait has
                        // to end here.
                        if (!self) co_return;
                    }
                    grps.clear();
                    break;
                case DIRECTOR_ACTION_TYPE::SPAWN_GRP:
                    for (const auto& g : a.grps) SpawnZombieGroup(g.Get());
                    break;
                case DIRECTOR_ACTION_TYPE::SPAWN_AND_ACTIVATE_GRP:
                    // Two passes: every group has been asked to spawn before the first is
                    // activated.
                    for (const auto& g : a.grps) SpawnZombieGroup(g.Get());
                    for (const auto& g : a.grps) ActivateZombieGroup(g.Get());
                    break;
                case DIRECTOR_ACTION_TYPE::ACTIVATE_GRP:
                    for (const auto& g : a.grps) ActivateZombieGroup(g.Get());
                    break;
                case DIRECTOR_ACTION_TYPE::FUNCTION: a.functions.Invoke(); break;
            }
        }
        // Checked before the index is touched, since an action or a wait may have removed the
        // director.
        if (!self) co_return;

        // Advanced only after the action is finished. With three actions the index goes from 2 to
        // 3, which meets the count and ends the list.
        ++currentSequenceIndex;
        if (currentSequenceIndex >= sequenceCount) {
            ClearActiveList();
            if (PathMover* m = waypointAgent()) m->Resume();
            if (CheckpointSystem* c = CheckpointSystem::Instance()) {
                c->Handle(waypointReachData_);
            } else if (!noCheckpointWarned_) {
                noCheckpointWarned_ = true;
                engine::Log::Warning("LevelDirector on \"{}\": no CheckpointSystem, checkpoints are not stored",
                                     gameObject().name());
            }
        }
        // An action may have disabled this director. The next activation starts a new routine,
        // which goes on with the following action.
        if (!isActiveAndEnabled()) co_return;
    }
}

// ------------------------------------------------------------ registration

SHAMBLE_ENUM(LevelDirector::DIRECTOR_ACTION_TYPE, {{"WAIT", 0},
                                                           {"REQUIRE_GRP_CLEAR", 1},
                                                           {"SPAWN_GRP", 2},
                                                           {"SPAWN_AND_ACTIVATE_GRP", 3},
                                                           {"ACTIVATE_GRP", 4},
                                                           {"FUNCTION", 5}});

SHAMBLE_RECORD_AS(LevelDirector::DirectorAction, "DirectorAction") {
    SHAMBLE_FIELD(action);
    SHAMBLE_FIELD(waitTime);
    SHAMBLE_FIELD(grps);
    SHAMBLE_FIELD(functions);
}

SHAMBLE_RECORD_AS(LevelDirector::EventNameAndAction, "EventNameAndAction") {
    SHAMBLE_FIELD(showThisSequence);
    SHAMBLE_FIELD(eventName);
    SHAMBLE_FIELD(actionSequence);
}

SHAMBLE_COMPONENT(LevelDirector) {
    SHAMBLE_FIELD(startingWaypointIndex);
    SHAMBLE_FIELD(actions);
    SHAMBLE_FIELD(currentSequenceIndex);
    SHAMBLE_FIELD(zombieLeft);
    // Methods listed here can be reached by name: StartLevel by the delayed Invoke above, WinGame
    // and Log by scene events.
    SHAMBLE_METHOD(StartLevel);
    SHAMBLE_METHOD(WinGame);
    SHAMBLE_METHOD(Log);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameLevelDirectorTypes(engine::TypeRegistry& types) {
    types.Register<LevelDirector::DIRECTOR_ACTION_TYPE>();
    types.Register<LevelDirector::DirectorAction>();
    types.Register<LevelDirector::EventNameAndAction>();
    types.Register<LevelDirector>();
}
// registered types (convert_registration.py): end
