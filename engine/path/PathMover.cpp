/*
 * Moves an object along the children of a path container and fires an event at each waypoint it
 * reaches. Advance takes one step per call and passes an arrival to Reach, which GoToWaypoint also
 * ends in. Reach updates the indices before it runs the event, so listeners see the new state and
 * may call back into the mover. BuildEvents fits the event list to the number of waypoints, but
 * puts this off while one of those events is running.
 */
#include "engine/path/PathMover.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/data/Registration.h"
#include "engine/path/PathService.h"
#include <cmath>

namespace engine {

void WaypointEvent::Invoke() {
    onReached.Invoke();
    listeners.Invoke();
}

void PathMover::OnCreate() {
    if (path) BuildEvents();
}

void PathMover::OnActivate() { Engine::Get().Service<PathService>().Add(this); }

void PathMover::OnDeactivate() {
    if (auto* s = Engine::Get().FindService<PathService>()) s->Remove(this);
}

// Leaves following and pause as they are: a mover already following heads for the new path's first
// waypoint on its next unpaused step. A null container counts as zero waypoints and empties the
// event list.
void PathMover::SetPath(Transform* container) {
    path = container;
    BuildEvents();
    current_ = -1;
    next_ = 0;
    finished_ = false;
}

void PathMover::BuildEvents() {
    if (reporting_ > 0) {
        // A listener changed the path: the running event must stay in place.
        rebuildAfterReport_ = true;
        return;
    }
    const int n = waypointCount();
    if (static_cast<int>(events_.size()) > n && path)
        Log::Warning("Path mover \"{}\": {} waypoint events for {} waypoints; the extra ones are dropped", name(),
                     events_.size(), n);
    // Events belong to indices, not to waypoint objects: growing appends empty ones and shrinking
    // cuts from the end, so reordering the children pairs them with other events.
    events_.resize(static_cast<std::size_t>(n));
}

int PathMover::waypointCount() const {
    Transform* p = path.Get();
    return p ? p->childCount() : 0;
}

Transform* PathMover::Waypoint(int index) const {
    Transform* p = path.Get();
    if (!p || index < 0 || index >= p->childCount()) return nullptr;
    return p->GetChild(index);
}

// The pointer holds only until the event list is next resized.
WaypointEvent* PathMover::EventOf(int index) {
    if (index < 0 || index >= static_cast<int>(events_.size())) return nullptr;
    return &events_[static_cast<std::size_t>(index)];
}

void PathMover::StartFollowing() {
    if (waypointCount() == 0) {
        Log::Warning("Path mover \"{}\" has no waypoints to follow", name());
        return;
    }
    // Waypoints added since the path was set get their events now.
    if (static_cast<int>(events_.size()) != waypointCount()) BuildEvents();
    following_ = true;
    paused_ = false;
    pauseLeft_ = 0;
    finished_ = false;
    current_ = -1;
    next_ = 0;
}

void PathMover::GoToWaypoint(int index) {
    Transform* wp = Waypoint(index);
    if (!wp) {
        Log::Error("Path mover \"{}\": no waypoint {} (the path has {})", name(), index, waypointCount());
        return;
    }
    if (static_cast<int>(events_.size()) != waypointCount()) BuildEvents();
    transform().SetPosition(wp->position());
    Reach(index);
}

void PathMover::Pause(float seconds) {
    paused_ = true;
    // NaN, infinity and negative times become 0, which Advance treats as a hold until Resume.
    pauseLeft_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0f;
}

void PathMover::Resume() {
    paused_ = false;
    pauseLeft_ = 0;
}

void PathMover::Reach(int index) {
    const int n = waypointCount();
    current_ = index;
    next_ = index + 1;
    finished_ = false;
    // With 3 waypoints, reaching index 2 makes next_ 3: looping wraps it to 0, otherwise it stays
    // 3 and the mover is finished.
    if (next_ >= n) {
        if (loop)
            next_ = 0;
        else
            finished_ = true;
    }
    WaypointEvent* e = EventOf(index);
    if (!e) return;
    // Members may be touched after the event only if this reference still resolves.
    Ref<PathMover> self(this);
    ++reporting_;
    e->Invoke();
    if (!self) return;  // a listener destroyed the mover
    // Reach nests when a listener calls GoToWaypoint, so only the outermost call may resize the
    // list.
    if (--reporting_ == 0 && rebuildAfterReport_) {
        rebuildAfterReport_ = false;
        BuildEvents();
    }
}

void PathMover::Advance(float dt) {
    if (!following_ || finished_ || !enabled()) return;
    if (paused_) {
        if (pauseLeft_ <= 0) return;  // held until resumed
        pauseLeft_ -= dt;
        // Sums of frame times are not exact: 5 x 0.1 s must end a 0.5 s pause.
        if (pauseLeft_ > 1e-5f) return;
        paused_ = false;
        pauseLeft_ = 0;
        return;  // goes on next frame
    }
    Transform* target = Waypoint(next_);
    if (!target) {
        finished_ = true;
        return;
    }
    const float step = std::max(0.0f, speed) * dt;
    Transform& t = transform();
    const Vec3 from = t.position();
    const Vec3 to = target->position();
    const Vec3 delta = to - from;
    const float dist = glm::length(delta);
    // Landing exactly prevents overshoot: at speed 2 and dt 0.1 the step is 0.2, so a waypoint
    // 0.15 away is reached and the remaining 0.05 is dropped. The tiny-distance test also keeps
    // the division below away from zero.
    if (dist <= step || dist < 1e-6f) {
        t.SetPosition(to);
        if (faceForward && dist > 1e-6f) t.SetRotation(math::LookRotation(delta / dist));
        Reach(next_);
        return;
    }
    if (step <= 0) return;
    const Vec3 dir = delta / dist;
    t.SetPosition(from + dir * step);
    if (faceForward) t.SetRotation(math::LookRotation(dir));
}

}  // namespace engine

// Run-time listeners are not registered as a field; only the wired calls are.
SHAMBLE_RECORD_AS(engine::WaypointEvent, "WaypointEvent") { SHAMBLE_FIELD(onReached); }

SHAMBLE_COMPONENT_AS(engine::PathMover, "PathMover") {
    SHAMBLE_FIELD(path);
    SHAMBLE_FIELD(speed);
    SHAMBLE_FIELD(faceForward);
    SHAMBLE_FIELD(loop);
    SHAMBLE_FIELD_AS("waypointEvents", events_);
    SHAMBLE_METHOD(StartFollowing);
    SHAMBLE_METHOD(GoToWaypoint);
    SHAMBLE_METHOD(Pause);
    SHAMBLE_METHOD(Resume);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnginePathPathMoverTypes(engine::TypeRegistry& types) {
    types.Register<engine::WaypointEvent>();
    types.Register<engine::PathMover>();
}
// registered types (convert_registration.py): end
