#pragma once
// The waypoint-path mover. A path is an object whose children, in order, are
// the waypoints; a child's name is the waypoint's name. A PathMover on
// another object follows the path at `speed` units per second of scaled
// time, in the Animate phase (after the tweens).
//
// Reaching a waypoint (by moving, or by GoToWaypoint) sets currentPoint() to
// its index first and then invokes that waypoint's event. Each frame the
// mover reaches at most one waypoint and stops there for the rest of the
// frame, so that a listener that pauses it on the next frame finds it
// exactly at the waypoint. After the last waypoint it stops (or starts over
// at the first when `loop` is set).
//
// The per-waypoint events exist once the mover knows its path: when it is
// created with `path` set, or after SetPath. They are one per waypoint, in
// path order; a scene file may wire their calls ("waypointEvents").
#include "engine/core/CallbackList.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/data/EventList.h"
#include <functional>
#include <vector>

namespace engine {

class PathMover;

template <class T>
struct Reflector;

// What happens when the mover reaches one waypoint: the calls wired in the
// scene file (`onReached`), then the run-time listeners in the order they
// were added (safe to add or remove from inside a call).
struct WaypointEvent {
    EventList onReached;
    CallbackList<> listeners;

    int AddListener(std::function<void()> fn) { return listeners.Add(std::move(fn)); }
    void RemoveListener(int id) { listeners.Remove(id); }
    void Invoke();
};

class PathMover : public Component {
public:
    // The path container (its children are the waypoints).
    Ref<Transform> path;
    float speed = 1.0f;
    // Turn to face the direction of travel while moving.
    bool faceForward = false;
    // Go on from the last waypoint to the first instead of stopping.
    bool loop = false;

    // Uses a new path container and makes one event per waypoint. Events of
    // waypoints that remain keep their listeners.
    void SetPath(Transform* container);

    // Begins following the path from where the mover stands toward the
    // first waypoint, unpaused. Calling it again starts over.
    void StartFollowing();
    // Places the mover at waypoint i, sets the current point to i and reports
    // waypoint i only (the waypoints in between report nothing). It then goes
    // on toward i + 1 when following and not paused. An index outside the
    // path is refused with an error.
    void GoToWaypoint(int index);
    // Holds the mover; seconds > 0 resumes it by itself after that much
    // scaled time, 0 (or less) holds it until Resume. Either may be called in
    // any state.
    void Pause(float seconds = 0);
    void Resume();

    // The index of the waypoint reached last; -1 before any.
    int currentPoint() const { return current_; }
    // The index of the waypoint it heads for; waypointCount() when done.
    int nextPoint() const { return next_; }
    bool isFollowing() const { return following_; }
    bool isPaused() const { return paused_; }
    bool isFinished() const { return finished_; }
    // Seconds left of a timed pause (0 when untimed or not paused).
    float pauseTimeLeft() const { return pauseLeft_; }

    int waypointCount() const;
    Transform* Waypoint(int index) const;
    // One per waypoint once the path is known (empty before).
    std::vector<WaypointEvent>& waypointEvents() { return events_; }
    WaypointEvent* EventOf(int index);

    // One step of the mover (the path service calls it each frame).
    void Advance(float dt);

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend struct Reflector<PathMover>;
    void BuildEvents();
    void Reach(int index);

    std::vector<WaypointEvent> events_;
    int current_ = -1;
    int next_ = 0;
    bool following_ = false;
    bool paused_ = false;
    bool finished_ = false;
    float pauseLeft_ = 0;
    int reporting_ = 0;  // events running; the event list is not rebuilt meanwhile
    bool rebuildAfterReport_ = false;
};

}  // namespace engine
