#pragma once
// Sits beside the path mover and the level director: reports every reached
// waypoint over the bus (LevelWaypointReachedData), and tells the director
// once per activation, after it has hooked up the mover's waypoint events,
// that the level can start (WaypointTellerIsReadyData).
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include <string>

namespace engine {
class PathMover;
class Scene;
}  // namespace engine

class WaypointReachedTellDirector : public engine::Component {
public:
    engine::Ref<engine::PathMover> splineAgent;
    // The active scene's name, followed on every change of the active scene.
    std::string levelName;
    bool needSendNotifyEvent = false;
    bool isHooked = false;

    // Adds SendTheMessage to every waypoint's event; false while the mover
    // has none yet.
    bool HookEvent();
    void SendTheMessage();
    void ChangedActiveScene(engine::Scene* current, engine::Scene* next);

protected:
    void OnCreate() override;
    void OnActivate() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    int sceneChangedId_ = 0;
    bool listening_ = false;
    bool noMoverLogged_ = false;
};
