#pragma once
// An object that walks the navigation mesh (one DetourCrowd agent). Agents
// move in the Animate phase of the frame, after the animators, so that a
// velocity set from a root-motion step drives that same step.
//
// SetDestination only asks for a path: the path is computed by the next
// navigation update and pathPending() is true until then. The path stays
// (hasPath) after arrival, until ResetPath, a destination that no path
// reaches, or switching the agent off. The agent brakes with its acceleration so that it comes to
// rest at its stopping distance; closer than 1 cm to the end counts as 0. In
// the last stretch of its path (the braking distance and three agent widths)
// it stops keeping its distance from other agents, so that many agents with
// one goal all reach their stopping distance; avoidance and collisions still
// keep them apart.
//
// A velocity set from code (root motion) drives the next step instead of the
// steering, but the agent is still pushed out of the agents it runs into
// (away from the player only on the steps it goes through the crowd's update,
// see NavMeshSettings). Its rotation update then turns it toward where it
// steers (the set velocity follows the body's own facing), and a turn that
// code gave the transform since the agent's last step counts toward the
// agent's angular speed.
// While the transform follows the agent (updatePosition), moving the
// transform from code (teleport, re-parenting) puts the agent back on the
// mesh at the new place, keeping its destination.
//
// A turn handed over with QueueRotation (a root-motion step's turn, made in
// the animation phase just before the agents move) is written together with
// the agent's own move and turn of this frame's step, as one transform write;
// until then the transform keeps its old rotation. The result is the one a
// direct SetRotation followed by the step would give.
#include "engine/core/Component.h"
#include "engine/core/Types.h"
#include "engine/nav/NavMeshData.h"
#include <cstdint>

namespace engine {

// Quality of the local avoidance between agents. None also switches off the
// separation, so an attacking zombie is not pushed by the crowd.
enum class ObstacleAvoidanceType { NoObstacleAvoidance, LowQuality, MediumQuality, GoodQuality, HighQuality };

class NavMeshAgent : public Component {
public:
    // Editor values; changes take effect at the next navigation update.
    float speed = 3.5f;          // maximum speed, m/s
    float angularSpeed = 120.0f;  // turn rate of updateRotation, degrees/s
    float acceleration = 8.0f;   // m/s^2
    float stoppingDistance = 0.0f;
    float radius = 0.5f;
    float height = 2.0f;
    float baseOffset = 0.0f;     // the transform sits this far above the mesh
    bool updatePosition = true;  // the agent moves its transform
    bool updateRotation = true;  // the agent turns its transform toward its motion
    ObstacleAvoidanceType obstacleAvoidanceType = ObstacleAvoidanceType::GoodQuality;

    ~NavMeshAgent() override;

    // Refused (false) while the agent is disabled or off the mesh, or for a
    // non-finite point.
    bool SetDestination(const Vec3& target);
    Vec3 destination() const { return destination_; }
    void ResetPath();
    // Places the agent at the nearest mesh point to `position` (and moves the
    // transform there); false when no mesh is near or the point is not finite.
    bool Warp(const Vec3& position);

    bool isOnNavMesh() const;
    bool pathPending() const { return pathPending_; }
    bool hasPath() const;
    // Complete, partial (the goal cannot be reached: the path ends at the
    // nearest reachable point) or invalid (no path asked for, or no mesh near
    // the goal).
    NavMeshPathStatus pathStatus() const;
    // Along the path to its end; infinity while pending or without a path.
    float remainingDistance() const;
    // remainingDistance() <= distance, without walking the path when the
    // straight line to its end is already longer than `distance` (a path is
    // never shorter than that line).
    bool RemainingDistanceAtMost(float distance) const;
    // The current path as corners from the agent to the end of the path.
    bool GetPath(NavMeshPath& out) const;

    // The actual velocity. A set value (root motion) drives the next step
    // instead of the steering; ignored while the agent is off the mesh.
    Vec3 velocity() const;
    void SetVelocity(const Vec3& v);
    // Where the steering wants to go, m/s; zero inside the stopping distance.
    Vec3 desiredVelocity() const { return desiredVelocity_; }
    // The simulated position (differs from the transform when updatePosition is off).
    Vec3 nextPosition() const { return position_; }

    // Turns the transform to `rotation` with this frame's navigation step (see
    // above); at once when the agent is off the mesh.
    void QueueRotation(const Quat& rotation);
    bool hasQueuedRotation() const { return hasQueuedRotation_; }
    // The rotation the body has for this frame: the queued turn, else the transform's.
    Quat bodyRotation() const;

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class NavigationService;

    int crowdIndex_ = -1;
    bool listed_ = false;         // in the service's agent list (a join tests this, not the list)
    Vec3 destination_{0};
    Vec3 position_{0};            // agent position on the mesh
    Vec3 lastWritten_{0};         // where the agent last put the transform
    Quat lastTurned_{1, 0, 0, 0};  // the transform's rotation after the agent's last turn
    Vec3 desiredVelocity_{0};
    Vec3 velocityOverride_{0};
    Vec3 lastPlaceTry_{0};
    Vec3 plannedGoal_{0};         // the goal of the last full path search
    std::uint32_t placeTryGeneration_ = 0;
    std::uint32_t placeTryEpoch_ = 0;
    bool placeTried_ = false;
    bool wantsPath_ = false;      // a destination is held (pending or computed)
    bool pathPending_ = false;
    bool hasVelocityOverride_ = false;
    bool wasUpdatingPosition_ = true;
    bool refusalLogged_ = false;
    bool badPositionLogged_ = false;
    bool crowdFullLogged_ = false;
    bool invalidPath_ = false;    // the last computation found no path at all
    bool hasQueuedRotation_ = false;
    bool parked_ = false;         // left out of this step's crowd update
    bool crowdStepped_ = false;   // went through the last one
    Quat queuedRotation_{1, 0, 0, 0};
    Quat queuedOver_{1, 0, 0, 0};      // the transform's rotation when the turn was queued
    std::uint32_t queuedChange_ = 0;   // and its change count
    // Cached parameters last handed to the crowd.
    float appliedSpeed_ = -1, appliedAccel_ = -1, appliedRadius_ = -1, appliedHeight_ = -1;
    int appliedAvoidance_ = -1;
    bool appliedSeparation_ = false;
    int detail_ = 0;              // NavigationService::Detail at the last step
    int appliedDetail_ = -1;
    bool appliedPlanning_ = false;
    bool appliedOwnVelocity_ = false;
    mutable float remainingCache_ = 0;
    mutable std::uint64_t remainingStep_ = ~std::uint64_t(0);
    // The crowd entry's path as the write-back of step pathStep_ left it (the
    // AI asks for it every frame; the entry itself is then cold): following
    // a path of some polygons, and that path ending on the goal's polygon.
    std::uint64_t pathStep_ = ~std::uint64_t(0);
    bool pathFollowing_ = false;
    bool pathReachesGoal_ = false;
};

}  // namespace engine
