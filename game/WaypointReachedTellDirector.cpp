/*
 * Turns the path mover's waypoint events into bus messages that carry the scene name, the
 * waypoint's name and its index. OnCreate finds the mover and begins following the active scene.
 * LateUpdate tries to hook the mover's events until that works, and only then sends the ready
 * message that OnActivate asked for. The hook is made once and outlasts later activations, after
 * which SendTheMessage runs straight from the mover's events.
 */
#include "game/WaypointReachedTellDirector.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "engine/path/PathMover.h"
#include "engine/scene/SceneManager.h"
#include "framework/MessageSystem.h"
#include "framework/messages/LevelFlowMessages.h"

using namespace engine;

void WaypointReachedTellDirector::OnCreate() {
    splineAgent = GetComponent<PathMover>();
    if (Scene* s = SceneManager::GetActiveScene()) levelName = s->name();
    // The callback holds a bare this, so the id has to be kept for OnDestroy: a scene change after
    // that would otherwise call into a destroyed component.
    sceneChangedId_ =
        SceneManager::AddActiveSceneChanged([this](Scene* current, Scene* next) { ChangedActiveScene(current, next); });
    listening_ = true;
}

void WaypointReachedTellDirector::OnDestroy() {
    if (listening_) SceneManager::RemoveActiveSceneChanged(sceneChangedId_);
    listening_ = false;
}

void WaypointReachedTellDirector::ChangedActiveScene(Scene*, Scene* next) { levelName = next ? next->name() : std::string(); }

void WaypointReachedTellDirector::OnActivate() { needSendNotifyEvent = true; }

void WaypointReachedTellDirector::LateUpdate() {
    if (!isHooked) {
        // The request flag stays set while hooking fails, so the ready message is delayed and not
        // lost.
        if (!HookEvent()) return;
        isHooked = true;
    }
    if (needSendNotifyEvent) {
        // Cleared before the send, so that an activation caused by a listener during it still gets
        // its own message.
        needSendNotifyEvent = false;
        Quorvel::MessageSystem<WaypointTellerIsReadyData>::SendMessage();
    }
}

bool WaypointReachedTellDirector::HookEvent() {
    PathMover* mover = splineAgent.Get();
    if (!mover) {
        if (!noMoverLogged_)
            Log::Error("WaypointReachedTellDirector on \"{}\" has no PathMover on its object", gameObject().name());
        noMoverLogged_ = true;
        return false;
    }
    auto& events = mover->waypointEvents();
    // Nothing has been added at this point, so the retry in the next frame cannot hook a waypoint
    // twice.
    if (events.empty()) return false;
    // The mover may outlive this teller: the listener checks it is still there.
    Ref<WaypointReachedTellDirector> self(this);
    for (WaypointEvent& e : events)
        e.AddListener([self] {
            if (WaypointReachedTellDirector* t = self.Get()) t->SendTheMessage();
        });
    return true;
}

void WaypointReachedTellDirector::SendTheMessage() {
    PathMover* mover = splineAgent.Get();
    if (!mover) return;
    const int index = mover->currentPoint();
    LevelWaypointReachedData data;
    data.levelName = levelName;
    // Without a waypoint object at this index the name keeps its default and the message still
    // goes out.
    if (Transform* w = mover->Waypoint(index)) data.nameOfWaypoint = w->gameObject().name();
    data.checkpointIndexInLevel = index;
    Quorvel::MessageSystem<LevelWaypointReachedData>::SendMessage(std::move(data));
}

SHAMBLE_COMPONENT(WaypointReachedTellDirector) {
    SHAMBLE_FIELD(levelName);
    SHAMBLE_METHOD(SendTheMessage);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameWaypointReachedTellDirectorTypes(engine::TypeRegistry& types) {
    types.Register<WaypointReachedTellDirector>();
}
// registered types (convert_registration.py): end
