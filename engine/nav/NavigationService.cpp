#include "engine/nav/NavigationService.h"
#include "engine/core/HookOrder.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Prefetch.h"
#include "engine/core/Transform.h"
#include "engine/data/Assets.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/Physics.h"
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <algorithm>
#include <bit>
#include <functional>
#include <cmath>
#include <limits>
#include <type_traits>

namespace engine {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// Closer than this to the end of its path an agent has arrived.
constexpr float kArrival = 0.01f;
// One less than the crowd's corridor capacity (256 polygons).
constexpr int kMaxPathPolys = 255;
constexpr int kMaxCorners = 64;
// A transform further than this from where the agent put it was moved by code.
constexpr float kMovedByCode = 1e-3f;
// A goal that drifts at least this far from where its path was searched gets
// a fresh search; smaller moves slide the end of the path.
constexpr float kReplanDrift = 1.0f;
// Room for rounding when a straight line rules out a path length: the path's
// legs are summed in floats, and its end may sit a hair off the target.
constexpr float kLineSlack = 1e-3f;
// Agent widths beyond the braking distance in which an agent gathers with
// others at the end of its path instead of keeping its distance from them.
constexpr float kGatherWidths = 3.0f;

Vec3 V(const float* f) { return {f[0], f[1], f[2]}; }
bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// What t.rotation() reads after t.SetRotation(r), by the transform's own sums.
Quat ReadBack(const Transform& t, const Quat& r) {
    const Transform* p = t.parent();
    if (!p) return r;
    const Quat pr = p->rotation();
    return pr * (glm::inverse(pr) * r);
}

bool Following(const dtCrowdAgent* ag) {
    return ag->targetState == DT_CROWDAGENT_TARGET_VALID || ag->targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
           ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

// What an entry's corridor says of its path: followed at all, and to the goal's polygon.
void CrowdPathOf(const dtCrowdAgent* ag, bool& following, bool& reachesGoal) {
    following = Following(ag) && ag->corridor.getPathCount() > 0;
    reachesGoal = following && ag->corridor.getLastPoly() == ag->targetRef;
}

float MaxCrowdRadius(const NavMeshSettings& s) { return std::max(0.1f, s.agentRadius) * 2.0f; }

// The avoidance preset of agents away from the focus: one ring of five
// samples, a sixth of what the default quality samples.
constexpr unsigned char kDistantAvoidance = 4;
// Far agents plan their avoidance and shortcuts on one step in this many.
constexpr std::uint64_t kSparsePlanEvery = 4;
// Agents away from the focus that a set velocity moves go through the
// crowd's step on one step in this many (a subset of the far ones' planning
// steps).
constexpr std::uint64_t kReducedStepEvery = 2;
constexpr std::uint64_t kSparseStepEvery = 8;
static_assert(kSparseStepEvery % kSparsePlanEvery == 0, "a far agent's crowd steps are planning steps");
// Steps between searches for a "MainCamera" object while there is none.
constexpr std::uint64_t kFocusSearchEvery = 30;
// Levels of the write-back's prefetch: the agent, its object, then a zombie's
// hierarchy four transforms deep (a transform and its list of children each).
constexpr int kWriteBackAhead = 2 + 8;
// The steering set-up reads the agent, its crowd entry and its transform.
constexpr int kPlaceAhead = 3;

}  // namespace

// One build: its input gathered on the main thread, its output made by Run
// (on the worker or inline) and taken up by Finish on the main thread.
struct NavigationService::Job {
    NavGeometry geometry;
    NavMeshSettings settings;
    std::string fileName;  // the prebaked mesh to try first (under assets/); empty: none
    std::string file;      // its path
    int capacity = 0;
    // Results.
    NavMeshBuilt built;
    NavMeshFileResult fileResult = NavMeshFileResult::Missing;
    std::string fileError;
    bool ok = false;
    std::string error;
};

NavigationService::NavigationService(Engine& engine) : engine_(engine) {
    settings_ = NavMeshSettings::Load();
    // A requested build runs before the first Update of the frame, once every
    // object of a freshly loaded scene exists.
    inputHook_ = engine_.AddHook(Phase::Input, HookOrder::NavMeshBuild, [this] {
        // Time runs again: the level's mesh must be there before anything moves.
        if (job_ && engine_.time().timeScale > 0) FinishBuild();
        if (!buildRequested_) return;
        if (settings_.buildInBackground && engine_.time().timeScale <= 0)
            BuildFromScenesInBackground();
        else
            BuildFromScenes();
    });
    animateHook_ = engine_.AddHook(Phase::Animate, HookOrder::Navigation, [this] { Update(engine_.time().deltaTime); });
}

NavigationService::~NavigationService() {
    DropJob();
    engine_.RemoveHook(inputHook_);
    engine_.RemoveHook(animateHook_);
    for (NavMeshAgent* a : agents_) {
        a->crowdIndex_ = -1;
        a->listed_ = false;
    }
    for (NavMeshObstacle* o : obstacles_) o->ref_ = 0;
    dtFreeCrowd(crowd_);
}

void NavigationService::SetSettings(const NavMeshSettings& s) {
    settings_ = s;
    settings_.Validate("NavMesh::SetSettings");
}

// ------------------------------------------------------------ building

std::unique_ptr<NavigationService::Job> NavigationService::Gather() {
    buildRequested_ = false;
    auto job = std::make_unique<Job>();
    job->settings = settings_;
    job->capacity = settings_.maxAgents;
    std::vector<NavMeshSurface*> surfaces;
    engine_.FindAll(surfaces);
    int asked = 0;
    for (NavMeshSurface* s : surfaces) {
        s->CollectGeometry(job->geometry);
        if (s->crowdCapacity < 0 || s->crowdCapacity > NavMeshSettings::kMaxCrowdCapacity) {
            Log::Error("NavMeshSurface on '{}': crowdCapacity {} is outside [0, {}]; ignored", s->name(), s->crowdCapacity,
                       NavMeshSettings::kMaxCrowdCapacity);
        } else {
            asked = std::max(asked, s->crowdCapacity);
        }
        // The level's prebaked mesh sits next to the scene file of its surfaces.
        if (job->file.empty())
            if (const Scene* scene = s->gameObject().scene(); scene && !scene->path().empty()) {
                job->fileName = NavMesh::PrebakedPath(scene->path());
                job->file = Assets::PathOf(job->fileName);
            }
    }
    if (asked > 0) job->capacity = asked;
    // Static colliders marked walkable (not those of simulated bodies).
    Physics::GatherWalkableGeometry(job->geometry.vertices, job->geometry.indices);
    return job;
}

// Touches nothing but the job: safe on the worker thread.
void NavigationService::Run(Job& job) {
    if (!job.file.empty())
        job.fileResult = NavMeshData::LoadApart(job.file, NavMeshData::SourceKey(job.geometry, job.settings), job.built,
                                                job.fileError);
    job.ok = job.fileResult == NavMeshFileResult::Loaded ||
             NavMeshData::BuildApart(job.geometry, job.settings, job.built, job.error);
}

bool NavigationService::Finish(Job& job) {
    if (job.fileResult == NavMeshFileResult::Stale)
        Log::Warning("NavMesh: {} was made from other geometry or settings; building the mesh instead", job.fileName);
    else if (job.fileResult == NavMeshFileResult::Damaged)
        Log::Error("NavMesh: {}; building the mesh instead", job.fileError);
    crowdCapacity_ = job.capacity;
    if (!job.ok) {
        Log::Error("NavMesh: build failed: {}", job.error);
        // The old mesh belonged to geometry that is gone; agents leave it.
        data_.Clear();
        MeshChanged();
        return false;
    }
    data_.Adopt(std::move(job.built));
    // No build time here: a run's log is the same from run to run (the
    // build's speed is measured in bench/).
    if (job.fileResult == NavMeshFileResult::Loaded) {
        Log::Info("NavMesh: loaded {} polygons in {} tiles from {}", data_.polygonCount(), data_.tileCount(),
                  job.fileName);
    } else {
        if (data_.skippedTriangles() > 0)
            Log::Warning("NavMesh: {} triangles with bad indices or non-finite corners were left out",
                         data_.skippedTriangles());
        Log::Info("NavMesh: built {} polygons in {} tiles from {} triangles", data_.polygonCount(), data_.tileCount(),
                  job.geometry.triangleCount());
    }
    MeshChanged();
    return true;
}

bool NavigationService::BuildFromScenes() {
    DropJob();
    auto job = Gather();
    Run(*job);
    return Finish(*job);
}

void NavigationService::BuildFromScenesInBackground() {
    DropJob();
    job_ = Gather();
    // Agents leave the old level's mesh now: none of them moves before the
    // new one is taken up.
    if (data_.built()) {
        data_.Clear();
        MeshChanged();
    }
    worker_ = std::thread([job = job_.get()] { Run(*job); });
}

void NavigationService::FinishBuild() {
    if (!job_) return;
    worker_.join();
    std::unique_ptr<Job> job = std::move(job_);
    Finish(*job);
}

void NavigationService::DropJob() {
    if (!job_) return;
    worker_.join();
    job_.reset();
}

bool NavigationService::Build(const NavGeometry& geometry) {
    DropJob();
    buildRequested_ = false;
    Job job;
    job.geometry = geometry;
    job.settings = settings_;
    job.capacity = settings_.maxAgents;
    Run(job);
    return Finish(job);
}

bool NavigationService::Load(const std::string& path) {
    DropJob();
    std::string error;
    if (!data_.Load(path, error)) {
        Log::Error("NavMesh: load failed: {}", error);
        return false;
    }
    crowdCapacity_ = data_.settings().maxAgents;
    MeshChanged();
    return true;
}

bool NavigationService::Save(const std::string& path) {
    FinishBuild();
    std::string error;
    if (!data_.Save(path, error)) {
        Log::Error("NavMesh: save failed: {}", error);
        return false;
    }
    return true;
}

void NavigationService::Clear() {
    DropJob();
    data_.Clear();
    MeshChanged();
}

void NavigationService::MeshChanged() {
    for (NavMeshAgent* a : agents_) {
        ApplyQueuedRotation(*a);
        a->crowdIndex_ = -1;
        a->pathStep_ = ~std::uint64_t(0);
        a->placeTried_ = false;
        a->pathPending_ = a->wantsPath_;
        a->appliedSpeed_ = -1;
    }
    for (NavMeshObstacle* o : obstacles_) o->ref_ = 0;
    pendingRemovals_.clear();
    dtFreeCrowd(crowd_);
    crowd_ = nullptr;
    freeSlots_.clear();
    firstFreeWord_ = 0;
    if (!data_.built()) return;

    const NavMeshSettings& s = data_.settings();
    if (crowdCapacity_ <= 0) crowdCapacity_ = settings_.maxAgents;
    crowd_ = dtAllocCrowd();
    if (!crowd_ || !crowd_->init(crowdCapacity_, MaxCrowdRadius(s), data_.navMesh())) {
        Log::Error("NavMesh: the crowd for {} agents could not be set up", crowdCapacity_);
        dtFreeCrowd(crowd_);
        crowd_ = nullptr;
        return;
    }
    // Every slot free.
    freeSlots_.assign((static_cast<std::size_t>(crowdCapacity_) + 63) / 64, ~std::uint64_t(0));
    if (const int rest = crowdCapacity_ % 64) freeSlots_.back() = (std::uint64_t(1) << rest) - 1;
    firstFreeWord_ = 0;
    // Avoidance presets, low to high: more sampling rings and depth.
    dtObstacleAvoidanceParams p = *crowd_->getObstacleAvoidanceParams(0);
    p.velBias = 0.5f;
    p.adaptiveDivs = 5;
    p.adaptiveRings = 2;
    p.adaptiveDepth = 1;
    crowd_->setObstacleAvoidanceParams(0, &p);
    p.adaptiveDepth = 2;
    crowd_->setObstacleAvoidanceParams(1, &p);
    p.adaptiveDivs = 7;
    p.adaptiveDepth = 3;
    crowd_->setObstacleAvoidanceParams(2, &p);
    p.adaptiveRings = 3;
    crowd_->setObstacleAvoidanceParams(3, &p);
    // Agents away from the focus.
    p.adaptiveDivs = 5;
    p.adaptiveRings = 1;
    p.adaptiveDepth = 1;
    crowd_->setObstacleAvoidanceParams(kDistantAvoidance, &p);

    for (NavMeshAgent* a : agents_) {
        a->placeTried_ = true;
        a->lastPlaceTry_ = a->transform().position();
        a->placeTryGeneration_ = data_.generation();
        Place(*a, a->lastPlaceTry_, true);
    }
}

// ------------------------------------------------------------ registration

void NavigationService::Add(NavMeshAgent* a) {
    // The flag, not a search of the list: a spawn of N agents would visit N²/2.
    if (a->listed_) return;
    a->listed_ = true;
    agents_.push_back(a);
    a->placeTried_ = false;
    a->wasUpdatingPosition_ = a->updatePosition;
    if (crowd_) {
        a->placeTried_ = true;
        a->lastPlaceTry_ = a->transform().position();
        a->placeTryGeneration_ = data_.generation();
        Place(*a, a->lastPlaceTry_, true);
    }
}

void NavigationService::Remove(NavMeshAgent* a) {
    if (!a->listed_) return;
    // The newest agents are the likeliest to leave (a pool's take-back): search from the back.
    auto it = std::find(agents_.rbegin(), agents_.rend(), a);
    if (it == agents_.rend()) return;
    Unplace(*a);
    agents_.erase(std::next(it).base());
    a->listed_ = false;
    // A switched-off agent forgets its path, as a fresh one would.
    a->wantsPath_ = false;
    a->pathPending_ = false;
    a->invalidPath_ = false;
    a->hasVelocityOverride_ = false;
    a->desiredVelocity_ = Vec3(0);
}

void NavigationService::Add(NavMeshObstacle* o) {
    if (std::find(obstacles_.begin(), obstacles_.end(), o) == obstacles_.end()) obstacles_.push_back(o);
}

void NavigationService::Remove(NavMeshObstacle* o) {
    auto it = std::find(obstacles_.begin(), obstacles_.end(), o);
    if (it != obstacles_.end()) obstacles_.erase(it);
    if (o->ref_ && o->generation_ == data_.generation()) {
        if (data_.Remove(o->ref_) == NavMeshData::ObstacleResult::Busy) pendingRemovals_.push_back(o->ref_);
    }
    o->ref_ = 0;
}

// ------------------------------------------------------------ agents

bool NavigationService::Place(NavMeshAgent& a, const Vec3& position, bool log) {
    if (!crowd_) return false;
    if (!Finite(position)) {
        if (!a.badPositionLogged_)
            Log::Error("NavMeshAgent on '{}': position ({}, {}, {}) is not finite; the agent stays off the navigation mesh",
                       a.name(), position.x, position.y, position.z);
        a.badPositionLogged_ = true;
        return false;
    }
    const NavMeshSettings& s = data_.settings();
    const Vec3 feet = position - Vec3(0, FiniteOr(a.baseOffset, 0), 0);
    std::uint32_t ref = 0;
    Vec3 snapped;
    if (!data_.SamplePosition(feet, Vec3(s.placementHorizontal, s.placementVertical, s.placementHorizontal), snapped, &ref)) {
        if (log)
            Log::Warning("NavMeshAgent on '{}': no navigation mesh near ({:.2f}, {:.2f}, {:.2f}); the agent is off the mesh",
                         a.name(), position.x, position.y, position.z);
        return false;
    }
    const int idx = AddToCrowd(ref, snapped);
    if (idx < 0) {
        if (!a.crowdFullLogged_)
            Log::Error(
                "NavMeshAgent on '{}': the crowd is full ({} agents; raise crowdCapacity on the level's NavMeshSurface)",
                a.name(), crowdCapacity_);
        a.crowdFullLogged_ = true;
        return false;
    }
    a.crowdFullLogged_ = false;
    a.crowdIndex_ = idx;
    a.appliedSpeed_ = -1;
    a.position_ = snapped;
    a.badPositionLogged_ = false;
    a.refusalLogged_ = false;
    a.remainingStep_ = ~std::uint64_t(0);
    // Its parameters go to the crowd in the next navigation update, before
    // the crowd's step (the only reader): appliedSpeed_ -1 makes that write.
    if (a.updatePosition) {
        a.transform().SetPosition(snapped + Vec3(0, FiniteOr(a.baseOffset, 0), 0));
        a.lastWritten_ = a.transform().position();
    }
    if (a.wantsPath_) a.pathPending_ = true;
    return true;
}

void NavigationService::Unplace(NavMeshAgent& a) {
    if (a.crowdIndex_ >= 0 && crowd_) {
        crowd_->removeAgent(a.crowdIndex_);
        const std::size_t word = static_cast<std::size_t>(a.crowdIndex_) / 64;
        freeSlots_[word] |= std::uint64_t(1) << (a.crowdIndex_ % 64);
        firstFreeWord_ = std::min(firstFreeWord_, word);
    }
    a.crowdIndex_ = -1;
    a.pathStep_ = ~std::uint64_t(0);
}

// What dtCrowd::addAgent does, without its search for a free slot (that walks
// the slots from the first: a spawn of N agents into a crowd of N made it
// N^2 / 2 slot visits) and without its own nearest-polygon query (the agent
// stands where the placement's query put it, on `ref`). The lowest free slot
// is taken, as there.
static_assert(std::is_same_v<dtPolyRef, std::uint32_t>, "the header names polygon refs as 32-bit");
int NavigationService::AddToCrowd(dtPolyRef ref, const Vec3& at) {
    while (firstFreeWord_ < freeSlots_.size() && freeSlots_[firstFreeWord_] == 0) ++firstFreeWord_;
    if (firstFreeWord_ >= freeSlots_.size()) return -1;
    std::uint64_t& bits = freeSlots_[firstFreeWord_];
    const int idx = static_cast<int>(firstFreeWord_ * 64) + std::countr_zero(bits);
    bits &= bits - 1;
    dtCrowdAgent* ag = crowd_->getEditableAgent(idx);
    ag->corridor.reset(ref, &at.x);
    ag->boundary.reset();
    ag->partial = false;
    ag->topologyOptTime = 0;
    ag->targetReplanTime = 0;
    ag->nneis = 0;
    dtVset(ag->dvel, 0, 0, 0);
    dtVset(ag->nvel, 0, 0, 0);
    dtVset(ag->vel, 0, 0, 0);
    dtVcopy(ag->npos, &at.x);
    ag->desiredSpeed = 0;
    ag->state = DT_CROWDAGENT_STATE_WALKING;
    ag->targetState = DT_CROWDAGENT_TARGET_NONE;
    ag->active = true;
    return idx;
}

float NavigationService::SpeedCap(const NavMeshAgent& a) const {
    if (!HasPath(a)) return kInf;
    const float stop = std::max(FiniteOr(a.stoppingDistance, 0), kArrival);
    const float speed = std::max(0.0f, FiniteOr(a.speed, 0));
    const float accel = std::max(0.01f, FiniteOr(a.acceleration, 0));
    const float brake = stop + speed * speed / (2 * accel) + 0.1f;
    const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
    // The straight line is never longer than the path: a cheap rejection.
    if (dtVdist(ag->corridor.getPos(), ag->corridor.getTarget()) > brake) return kInf;
    const float left = RemainingDistance(a) - stop;
    // Brake so that the agent comes to rest on the stopping distance, not past it.
    return left <= 0 ? 0.0f : std::sqrt(2 * accel * left);
}

// The last stretch of the path, where agents sharing a goal gather round it:
// the braking distance and three agent widths more.
bool NavigationService::Closing(const NavMeshAgent& a) const {
    if (!HasPath(a)) return false;
    const float stop = std::max(FiniteOr(a.stoppingDistance, 0), kArrival);
    const float speed = std::max(0.0f, FiniteOr(a.speed, 0));
    const float accel = std::max(0.01f, FiniteOr(a.acceleration, 0));
    const float radius = std::clamp(FiniteOr(a.radius, 0.5f), 0.01f, MaxCrowdRadius(data_.settings()));
    const float zone = stop + speed * speed / (2 * accel) + kGatherWidths * 2 * radius;
    const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
    return dtVdist(ag->corridor.getPos(), ag->corridor.getTarget()) <= zone;
}

void NavigationService::ApplyParams(NavMeshAgent& a, float cap, Detail detail, bool planNow) {
    const float maxR = MaxCrowdRadius(data_.settings());
    const float spd = std::min(cap, std::max(0.0f, FiniteOr(a.speed, 0)));
    const float acc = std::max(0.0f, FiniteOr(a.acceleration, 0));
    const float rad = std::clamp(FiniteOr(a.radius, 0.5f), 0.01f, maxR);
    const float hgt = std::max(0.01f, FiniteOr(a.height, 2.0f));
    const int avoid = static_cast<int>(a.obstacleAvoidanceType);
    // In the last stretch of its path an agent keeps no distance from the
    // others: agents closing on one goal would hold each other off it, the
    // separation pushing them apart against the braking, and none would ever
    // arrive. Avoidance and the crowd's collisions still keep them apart.
    const bool separate = a.obstacleAvoidanceType != ObstacleAvoidanceType::NoObstacleAvoidance && !Closing(a);
    // Far agents plan their avoidance and look for shortcuts along their
    // path on their planning steps only (`planNow`); in between they steer
    // straight for their next corner, still keeping their distance and pushed
    // out of the agents they touch.
    // Away from the focus an agent that a set velocity moves samples no
    // avoidance: the velocity replaces what the sampling would choose. (Its
    // separation still counts: that is in where it steers, which turns it.)
    const bool ownVelocity = detail != Detail::Full && a.hasVelocityOverride_;
    const bool avoidNow =
        a.obstacleAvoidanceType != ObstacleAvoidanceType::NoObstacleAvoidance && planNow && !ownVelocity;
    const int detailIndex = static_cast<int>(detail);
    if (spd == a.appliedSpeed_ && acc == a.appliedAccel_ && rad == a.appliedRadius_ && hgt == a.appliedHeight_ &&
        avoid == a.appliedAvoidance_ && separate == a.appliedSeparation_ && detailIndex == a.appliedDetail_ &&
        planNow == a.appliedPlanning_ && ownVelocity == a.appliedOwnVelocity_)
        return;
    dtCrowdAgentParams p{};
    p.radius = rad;
    p.height = hgt;
    p.maxAcceleration = acc;
    p.maxSpeed = spd;
    p.collisionQueryRange = rad * 12.0f;
    p.pathOptimizationRange = rad * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    if (a.obstacleAvoidanceType != ObstacleAvoidanceType::NoObstacleAvoidance) {
        if (avoidNow) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
        if (separate) p.updateFlags |= DT_CROWD_SEPARATION;
        p.obstacleAvoidanceType = static_cast<unsigned char>(std::clamp(avoid - 1, 0, 3));
    }
    if (detail != Detail::Full) {
        // Away from the player: the cheapest sampling, a half (far: a third)
        // of the neighbour range, still wider than two touching agents, and
        // no topology repairs (the visibility shortcuts stay, so paths still
        // straighten).
        p.obstacleAvoidanceType = kDistantAvoidance;
        p.collisionQueryRange = rad * (detail == Detail::Sparse ? 4.0f : 6.0f);
        p.updateFlags &= static_cast<unsigned char>(~DT_CROWD_OPTIMIZE_TOPO);
        if (!planNow) p.updateFlags &= static_cast<unsigned char>(~DT_CROWD_OPTIMIZE_VIS);
    }
    p.queryFilterType = 0;
    p.userData = &a;
    crowd_->updateAgentParameters(a.crowdIndex_, &p);
    a.appliedSpeed_ = spd;
    a.appliedAccel_ = acc;
    a.appliedRadius_ = rad;
    a.appliedHeight_ = hgt;
    a.appliedAvoidance_ = avoid;
    a.appliedSeparation_ = separate;
    a.appliedDetail_ = detailIndex;
    a.appliedPlanning_ = planNow;
    a.appliedOwnVelocity_ = ownVelocity;
}

NavigationService::Detail NavigationService::DetailOf(const NavMeshAgent& a) const {
    return static_cast<Detail>(a.detail_);
}

const dtCrowdAgentParams* NavigationService::CrowdParams(const NavMeshAgent& a) const {
    if (a.crowdIndex_ < 0 || !crowd_) return nullptr;
    return &crowd_->getAgent(a.crowdIndex_)->params;
}

bool NavigationService::CrowdStepped(const NavMeshAgent& a) const { return a.crowdIndex_ >= 0 && a.crowdStepped_; }

// Far agents plan on one step in four, spread over the steps by crowd slot.
bool NavigationService::PlanStep(const NavMeshAgent& a, Detail detail) const {
    return detail != Detail::Sparse || (step_ + static_cast<std::uint64_t>(a.crowdIndex_)) % kSparsePlanEvery == 0;
}

bool NavigationService::CrowdStep(const NavMeshAgent& a, Detail detail) const {
    const std::uint64_t slot = step_ + static_cast<std::uint64_t>(a.crowdIndex_);
    if (detail == Detail::Reduced) return slot % kReducedStepEvery == 0;
    return detail != Detail::Sparse || slot % kSparseStepEvery == 0;
}

bool NavigationService::FocusPoint(Vec3& out) {
    GameObject* g = focus_.Get();
    if (!g || !g->activeInHierarchy()) {
        g = camera_.Get();
        if (!g || !g->activeInHierarchy() || !g->CompareTag("MainCamera")) {
            g = nullptr;
            // The search walks every object: not on every step while there is none.
            if (cameraSearch_ == 0 || step_ - cameraSearch_ >= kFocusSearchEvery) {
                cameraSearch_ = step_;
                engine_.ForEachObjectUntil([&g](GameObject* o) { return o->CompareTag("MainCamera") && (g = o); }, false);
                camera_ = g;
            }
        }
    }
    if (!g) return false;
    out = g->transform().position();
    return true;
}

// Computes the whole path at once and hands it to the crowd's corridor, so
// that a request is answered within one update and a partial path is known
// as such (the crowd's own queue would spread long searches over frames).
void NavigationService::ComputePath(NavMeshAgent& a, bool allowSlide) {
    a.pathPending_ = false;
    a.invalidPath_ = false;
    a.remainingStep_ = ~std::uint64_t(0);
    dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
    dtNavMeshQuery* q = data_.query();
    const dtQueryFilter* filter = data_.filter();
    const NavMeshSettings& s = data_.settings();
    const float ext[3] = {s.placementHorizontal, s.placementVertical, s.placementHorizontal};

    dtPolyRef startRef = ag->corridor.getFirstPoly();
    float start[3];
    dtVcopy(start, ag->npos);
    if (!startRef || !data_.navMesh()->isValidPolyRef(startRef)) {
        startRef = 0;
        q->findNearestPoly(ag->npos, ext, filter, &startRef, start);
        if (startRef) ag->corridor.reset(startRef, start);
    }
    dtPolyRef endRef = 0;
    float end[3];
    // Through the placement query, which answers as the whole box does: a
    // horde chasing one goal asks it for the same point, agent after agent.
    Vec3 goal(0);
    if (startRef && data_.SamplePosition(a.destination_, V(ext), goal, &endRef)) dtVcopy(end, &goal.x);
    if (!endRef) {
        crowd_->resetMoveTarget(a.crowdIndex_);
        a.invalidPath_ = true;
        return;
    }

    // A goal that moved a little (a zombie following the player) slides the
    // end of the current complete path instead of searching again; a full
    // search runs once the goal has drifted from the last searched one by a
    // quarter of the way still to go (at least kReplanDrift).
    const float drift = std::max(kReplanDrift, 0.25f * dtVdist(ag->npos, end));
    if (allowSlide && ag->targetState == DT_CROWDAGENT_TARGET_VALID && !ag->partial && ag->corridor.getPathCount() > 0 &&
        ag->corridor.getLastPoly() == ag->targetRef && dtVdist(end, &a.plannedGoal_.x) < drift &&
        data_.navMesh()->isValidPolyRef(ag->corridor.getLastPoly())) {
        ag->corridor.moveTargetPosition(end, q, filter);
        const float* t = ag->corridor.getTarget();
        if (ag->corridor.getLastPoly() == endRef && dtVdist2DSqr(t, end) < 1e-4f && std::fabs(t[1] - end[1]) < 0.5f) {
            ag->targetRef = endRef;
            dtVcopy(ag->targetPos, end);
            return;
        }
    }

    dtPolyRef path[kMaxPathPolys];
    int npath = 0;
    const dtStatus st = q->findPath(startRef, endRef, start, end, filter, path, &npath, kMaxPathPolys);
    if (dtStatusFailed(st)) npath = 0;
    if (npath == 0) {
        crowd_->resetMoveTarget(a.crowdIndex_);
        a.invalidPath_ = true;
        return;
    }
    a.plannedGoal_ = V(end);
    const bool partial = path[npath - 1] != endRef;
    float target[3];
    dtVcopy(target, end);
    if (partial) q->closestPointOnPoly(path[npath - 1], end, target, nullptr);
    ag->corridor.setCorridor(target, path, npath);
    ag->boundary.reset();
    ag->partial = partial;
    ag->targetState = DT_CROWDAGENT_TARGET_VALID;
    ag->targetRef = endRef;
    dtVcopy(ag->targetPos, end);
    ag->targetPathqRef = DT_PATHQ_INVALID;
    ag->targetReplan = false;
    ag->targetReplanTime = 0;
    ag->topologyOptTime = 0;
}

bool NavigationService::IsOnNavMesh(const NavMeshAgent& a) const {
    if (a.crowdIndex_ < 0 || !crowd_) return false;
    return crowd_->getAgent(a.crowdIndex_)->state != DT_CROWDAGENT_STATE_INVALID;
}

// The write-back's copy of the entry's path holds until the next step (paths
// are computed only inside a step, before the crowd moves), or until code
// resets the path or the agent leaves the crowd (a warp, switching it off).
void NavigationService::ReadCrowdPath(const NavMeshAgent& a, bool& following, bool& reachesGoal) const {
    if (a.pathStep_ == step_) {
        following = a.pathFollowing_;
        reachesGoal = a.pathReachesGoal_;
        return;
    }
    CrowdPathOf(crowd_->getAgent(a.crowdIndex_), following, reachesGoal);
}

bool NavigationService::HasPath(const NavMeshAgent& a) const {
    if (a.crowdIndex_ < 0 || !crowd_ || a.pathPending_ || !a.wantsPath_) return false;
    bool following = false, reachesGoal = false;
    ReadCrowdPath(a, following, reachesGoal);
    return following;
}

NavMeshPathStatus NavigationService::PathStatus(const NavMeshAgent& a) const {
    if (a.crowdIndex_ < 0 || !crowd_ || !a.wantsPath_ || a.invalidPath_) return NavMeshPathStatus::PathInvalid;
    bool following = false, reachesGoal = false;
    ReadCrowdPath(a, following, reachesGoal);
    if (!following) return NavMeshPathStatus::PathInvalid;
    return reachesGoal ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
}

float NavigationService::RemainingDistance(const NavMeshAgent& a) const {
    if (a.pathPending_ || !HasPath(a)) return kInf;
    if (a.remainingStep_ == step_) return a.remainingCache_;
    const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
    const dtPathCorridor& c = ag->corridor;
    float corners[kMaxCorners * 3];
    unsigned char flags[kMaxCorners];
    int n = 0;
    float d = kInf;
    if (dtStatusSucceed(data_.query()->findStraightPath(c.getPos(), c.getTarget(), c.getPath(), c.getPathCount(),
                                                        corners, flags, nullptr, &n, kMaxCorners)) &&
        n > 0) {
        d = dtVdist(c.getPos(), corners);
        for (int i = 1; i < n; ++i) d += dtVdist(&corners[(i - 1) * 3], &corners[i * 3]);
        // Longer paths than the corner buffer: the rest counts as a straight line.
        if (n == kMaxCorners && !(flags[n - 1] & DT_STRAIGHTPATH_END)) d += dtVdist(&corners[(n - 1) * 3], c.getTarget());
        if (d < kArrival) d = 0;
    }
    a.remainingCache_ = d;
    a.remainingStep_ = step_;
    return d;
}

bool NavigationService::RemainingDistanceAtMost(const NavMeshAgent& a, float distance) const {
    // The path runs from the corridor's position to its target, so it is never
    // shorter than the straight line between them: a line beyond `distance`
    // (and beyond the centimetre that counts as arrived) answers without the
    // corner search.
    if (std::isfinite(distance) && a.remainingStep_ != step_ && HasPath(a)) {
        const dtPathCorridor& c = crowd_->getAgent(a.crowdIndex_)->corridor;
        const float line = dtVdist(c.getPos(), c.getTarget());
        if (line - kLineSlack * (1 + line) > std::max(distance, kArrival)) return false;
    }
    return RemainingDistance(a) <= distance;
}

void NavigationService::QueueRotation(NavMeshAgent& a, const Quat& rotation) {
    Transform& t = a.transform();
    if (a.crowdIndex_ < 0 || !crowd_) {
        // No step of this agent will write it.
        a.hasQueuedRotation_ = false;
        t.SetRotation(rotation);
        return;
    }
    if (!a.hasQueuedRotation_) {
        a.queuedOver_ = t.rotation();
        a.queuedChange_ = t.changeCount();
    }
    a.queuedRotation_ = rotation;
    a.hasQueuedRotation_ = true;
}

Quat NavigationService::BodyRotation(const NavMeshAgent& a) const {
    const Transform& t = a.transform();
    if (a.hasQueuedRotation_ && QueueStands(a)) return ReadBack(t, a.queuedRotation_);
    return t.rotation();
}

// A write to the transform since the turn was queued that turned it replaced
// the turn, as it would have replaced a turn written then.
bool NavigationService::QueueStands(const NavMeshAgent& a) const {
    const Transform& t = a.transform();
    return t.changeCount() == a.queuedChange_ || t.rotation() == a.queuedOver_;
}

bool NavigationService::TakeQueuedRotation(NavMeshAgent& a) {
    if (!a.hasQueuedRotation_) return false;
    a.hasQueuedRotation_ = false;
    return QueueStands(a);
}

void NavigationService::ApplyQueuedRotation(NavMeshAgent& a) {
    if (TakeQueuedRotation(a)) a.transform().SetRotation(a.queuedRotation_);
}

bool NavigationService::WithinStop(const NavMeshAgent& a) const {
    if (!HasPath(a)) return false;
    const float stop = std::max(FiniteOr(a.stoppingDistance, 0), kArrival);
    const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
    if (dtVdist(ag->corridor.getPos(), ag->corridor.getTarget()) > stop) return false;
    return RemainingDistance(a) <= stop;
}

bool NavigationService::GetPath(const NavMeshAgent& a, NavMeshPath& out) const {
    out.corners.clear();
    out.status = PathStatus(a);
    if (!HasPath(a)) return false;
    const dtPathCorridor& c = crowd_->getAgent(a.crowdIndex_)->corridor;
    float corners[kMaxCorners * 3];
    int n = 0;
    if (dtStatusFailed(data_.query()->findStraightPath(c.getPos(), c.getTarget(), c.getPath(), c.getPathCount(),
                                                       corners, nullptr, nullptr, &n, kMaxCorners)))
        return false;
    for (int i = 0; i < n; ++i) out.corners.push_back(V(&corners[i * 3]));
    return true;
}

bool NavigationService::Warp(NavMeshAgent& a, const Vec3& position) {
    if (!Finite(position)) {
        Log::Error("NavMeshAgent on '{}': Warp to a non-finite position ({}, {}, {}) refused", a.name(), position.x,
                   position.y, position.z);
        return false;
    }
    if (!a.isActiveAndEnabled() || !crowd_) return false;
    Unplace(a);
    a.placeTried_ = true;
    a.lastPlaceTry_ = position;
    a.placeTryGeneration_ = data_.generation();
    return Place(a, position, true);
}

void NavigationService::ResetPath(NavMeshAgent& a) {
    a.wantsPath_ = false;
    a.pathPending_ = false;
    a.invalidPath_ = false;
    a.desiredVelocity_ = Vec3(0);
    a.remainingStep_ = ~std::uint64_t(0);
    a.pathStep_ = ~std::uint64_t(0);
    if (a.crowdIndex_ >= 0 && crowd_) crowd_->resetMoveTarget(a.crowdIndex_);
}

void NavigationService::SetVelocity(NavMeshAgent& a, const Vec3& v) {
    if (!Finite(v)) {
        Log::Error("NavMeshAgent on '{}': velocity ({}, {}, {}) is not finite; ignored", a.name(), v.x, v.y, v.z);
        return;
    }
    if (a.crowdIndex_ < 0 || !crowd_) return;
    a.velocityOverride_ = v;
    a.hasVelocityOverride_ = true;
}

Vec3 NavigationService::Velocity(const NavMeshAgent& a) const {
    if (a.hasVelocityOverride_) return a.velocityOverride_;
    if (a.crowdIndex_ < 0 || !crowd_) return Vec3(0);
    return V(crowd_->getAgent(a.crowdIndex_)->vel);
}

// ------------------------------------------------------------ obstacles

void NavigationService::Carve(NavMeshObstacle& o) {
    const Transform& t = o.transform();
    const Vec3 scale = glm::abs(t.lossyScale());
    const Vec3 center = t.TransformPoint(o.center);
    const Quat rot = t.rotation();
    // The mesh keeps agent centres a radius away from walls; carve holes the
    // same radius wider, so agents do not brush through the obstacle.
    const float grow = data_.settings().agentRadius;
    std::uint32_t ref = 0;
    NavMeshData::ObstacleResult r;
    if (o.shape == NavMeshObstacleShape::Capsule) {
        const float radius = o.radius * std::max(scale.x, scale.z) + grow;
        const float h = o.height * scale.y;
        r = data_.AddCylinder(center - Vec3(0, h * 0.5f, 0), radius, h, ref);
    } else {
        Vec3 half = glm::abs(o.size) * scale * 0.5f;
        const Vec3 up = rot * kUp;
        float yaw = 0;
        if (up.y > 0.999f) {
            const Vec3 f = rot * kForward;
            yaw = std::atan2(f.x, f.z);
        } else {
            // Tilted: carve the upright box that holds it.
            Vec3 lo(kInf), hi(-kInf);
            for (int i = 0; i < 8; ++i) {
                const Vec3 c(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z);
                const Vec3 w = rot * c;
                lo = glm::min(lo, w);
                hi = glm::max(hi, w);
            }
            half = (hi - lo) * 0.5f;
        }
        half.x += grow;
        half.z += grow;
        r = data_.AddBox(center, half, yaw, ref);
    }
    switch (r) {
        case NavMeshData::ObstacleResult::Ok:
            o.ref_ = ref;
            o.generation_ = data_.generation();
            o.carvedAt_ = center;
            o.carvedRotation_ = rot;
            o.errorLogged_ = false;
            break;
        case NavMeshData::ObstacleResult::Busy:
            break;  // the request queue of this frame is full: next frame
        case NavMeshData::ObstacleResult::Full:
            // Tried again every frame: a slot frees when another obstacle goes.
            if (!o.errorLogged_)
                Log::Error("NavMeshObstacle on '{}': no free obstacle slot (raise maxObstacles in NavMeshSetting)", o.name());
            o.errorLogged_ = true;
            break;
        case NavMeshData::ObstacleResult::Failed:
            if (!o.errorLogged_)
                Log::Error("NavMeshObstacle on '{}': its shape has no volume or is not finite; nothing carved", o.name());
            o.errorLogged_ = true;
            o.badShape_ = true;
            o.badShapeAt_ = center;
            break;
    }
}

void NavigationService::ReconcileObstacles() {
    for (std::size_t i = 0; i < pendingRemovals_.size();) {
        if (data_.Remove(pendingRemovals_[i]) == NavMeshData::ObstacleResult::Busy) {
            ++i;
        } else {
            pendingRemovals_[i] = pendingRemovals_.back();
            pendingRemovals_.pop_back();
        }
    }
    for (NavMeshObstacle* o : obstacles_) {
        if (o->ref_ && o->generation_ != data_.generation()) o->ref_ = 0;
        if (!o->ref_) {
            // A bad shape is tried again only once the obstacle has moved.
            if (!o->badShape_ || o->transform().TransformPoint(o->center) != o->badShapeAt_) {
                o->badShape_ = false;
                Carve(*o);
            }
            continue;
        }
        const Transform& t = o->transform();
        const float moved = glm::length(t.TransformPoint(o->center) - o->carvedAt_);
        if (moved > std::max(0.0f, o->moveThreshold) || math::Angle(t.rotation(), o->carvedRotation_) > 1.0f) {
            if (data_.Remove(o->ref_) == NavMeshData::ObstacleResult::Busy) continue;
            o->ref_ = 0;
            Carve(*o);
        }
    }
}

void NavigationService::RepathInvalidated() {
    const dtNavMesh* nav = data_.navMesh();
    for (NavMeshAgent* a : agents_) {
        if (a->crowdIndex_ < 0 || !a->wantsPath_ || a->pathPending_) continue;
        const dtCrowdAgent* ag = crowd_->getAgent(a->crowdIndex_);
        const dtPolyRef* path = ag->corridor.getPath();
        bool stale = !Following(ag);
        for (int i = 0; i < ag->corridor.getPathCount() && !stale; ++i) stale = !nav->isValidPolyRef(path[i]);
        if (stale) ComputePath(*a, false);
    }
}

// ------------------------------------------------------------ the step

void NavigationService::Update(float dt) {
    ++step_;
    if (!crowd_) return;
    ReconcileObstacles();
    // Paths through rebuilt tiles are computed again before anyone moves.
    if (data_.UpdateObstacles()) {
        ++carveEpoch_;
        RepathInvalidated();
    }

    Vec3 focus(0);
    // Looked for even with no agent: the first search then walks a level whose
    // pooled zombies are still switched off, not one where a horde has just
    // woken up.
    const bool haveFocus = FocusPoint(focus) && !agents_.empty();
    const float nearSq = settings_.avoidanceNearDistance * settings_.avoidanceNearDistance;
    const float farSq = settings_.avoidanceFarDistance * settings_.avoidanceFarDistance;

    const std::uint32_t gen = data_.generation();
    // By index: placing an agent never adds or removes one. The next agents'
    // data are asked for ahead (their object, crowd entry and transform).
    const std::size_t count = agents_.size();
    for (std::size_t i = 0; i < count; ++i) {
        for (int k = 0; k < kPlaceAhead; ++k)
            if (i + 1 + k < count) PrefetchAgent(*agents_[i + 1 + k], kPlaceAhead - 1 - k);
        NavMeshAgent* a = agents_[i];
        const Vec3 tp = a->transform().position();
        if (a->crowdIndex_ >= 0 && crowd_->getAgent(a->crowdIndex_)->state == DT_CROWDAGENT_STATE_INVALID) {
            // The ground went from under it (an obstacle carved it away): off
            // the mesh until the mesh or the transform changes.
            Unplace(*a);
            a->placeTried_ = true;
            a->lastPlaceTry_ = tp;
            a->placeTryGeneration_ = gen;
            a->placeTryEpoch_ = carveEpoch_;
        }
        if (a->crowdIndex_ < 0) {
            // Off the mesh: try again when the transform moves or the mesh changes.
            const bool fresh = !a->placeTried_ || a->placeTryGeneration_ != gen;
            // A full crowd is asked again every frame: a slot frees when an agent goes.
            if (fresh || tp != a->lastPlaceTry_ || a->crowdFullLogged_ || a->placeTryEpoch_ != carveEpoch_) {
                a->placeTried_ = true;
                a->lastPlaceTry_ = tp;
                a->placeTryGeneration_ = gen;
                a->placeTryEpoch_ = carveEpoch_;
                Place(*a, tp, fresh);
            }
            if (a->crowdIndex_ < 0) continue;
        } else if (a->updatePosition && a->wasUpdatingPosition_ &&
                   (!Finite(tp) || glm::length(tp - a->lastWritten_) > kMovedByCode)) {
            // Teleported or re-parented by code: back onto the mesh there.
            Unplace(*a);
            a->placeTried_ = true;
            a->lastPlaceTry_ = tp;
            a->placeTryGeneration_ = gen;
            if (!Place(*a, tp, true)) continue;
        }
        if (a->pathPending_) ComputePath(*a, true);
        Detail detail = Detail::Full;
        if (haveFocus) {
            const float dx = a->position_.x - focus.x, dz = a->position_.z - focus.z;
            const float d2 = dx * dx + dz * dz;
            if (nearSq > 0 && d2 > nearSq) detail = Detail::Reduced;
            if (farSq > 0 && d2 > farSq) detail = Detail::Sparse;
        }
        a->detail_ = static_cast<int>(detail);
        // An agent away from the focus that a set velocity (root motion)
        // moves goes through the crowd's step on one step in two (far: in
        // eight); on the others it follows its corridor by that velocity
        // alone (see WriteBack). The crowd's steering would be thrown away,
        // and its corner search, neighbour and wall queries and collisions
        // are most of the crowd's work.
        const bool planStep = PlanStep(*a, detail);
        const bool park = !CrowdStep(*a, detail) && a->hasVelocityOverride_ && dt > 0;
        // Its parameters stay those of its planning steps: the crowd does not
        // read them in between.
        ApplyParams(*a, SpeedCap(*a), detail, planStep || park);
        if (park) {
            dtCrowdAgent* ag = crowd_->getEditableAgent(a->crowdIndex_);
            if (ag->state == DT_CROWDAGENT_STATE_WALKING) {
                // The crowd steps only walking agents; the parked one still
                // stands in its neighbour grid, so others keep away from it.
                ag->state = DT_CROWDAGENT_STATE_OFFMESH;
                a->parked_ = true;
            }
        }
    }

    if (dt > 0) crowd_->update(dt, nullptr);

    // The write marks the agent's whole hierarchy moved: its transforms are
    // asked for ahead, level by level (see PrefetchHierarchy).
    const std::size_t n = agents_.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < kWriteBackAhead; ++k)
            if (i + k < n) PrefetchAgent(*agents_[i + k], kWriteBackAhead - 1 - k);
        NavMeshAgent* a = agents_[i];
        if (a->crowdIndex_ >= 0)
            WriteBack(*a, dt);
        else
            ApplyQueuedRotation(*a);  // left the mesh in this step
    }
}

void NavigationService::PrefetchAgent(const NavMeshAgent& a, int level) const {
    if (level == 0) {
        Prefetch(&a, sizeof(NavMeshAgent));
    } else if (level == 1) {
        Prefetch(&a.gameObject(), sizeof(GameObject));
        if (a.crowdIndex_ >= 0) {
            const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
            Prefetch(ag);
            Prefetch(&ag->corridor, sizeof(dtPathCorridor));
            Prefetch(&ag->npos, 5 * 3 * sizeof(float));
            Prefetch(&ag->targetState, 64);
        }
    } else {
        PrefetchHierarchy(a.gameObject().transform(), level - 2);
    }
}

void NavigationService::WriteBack(NavMeshAgent& a, float dt) {
    dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
    const bool overridden = a.hasVelocityOverride_ && dt > 0;
    const bool parked = a.parked_;
    if (parked) {
        ag->state = DT_CROWDAGENT_STATE_WALKING;
        a.parked_ = false;
    }
    a.crowdStepped_ = !parked && dt > 0;
    if (overridden) {
        // The set velocity replaces this step's steering, not the collisions:
        // move from where the agent stood before the step, plus the push the
        // crowd gave it out of the agents it ran into (what it moved beyond
        // its own velocity), along the mesh surface.
        // (A parked agent was not stepped: no push.)
        const Vec3 push = parked ? Vec3(0) : V(ag->npos) - a.position_ - V(ag->vel) * dt;
        const Vec3 goal = a.position_ + a.velocityOverride_ * dt + Vec3(push.x, 0, push.z);
        // An agent standing still (a fresh spawn's first steps) would walk
        // the surface to where it stands.
        if (!data_.StaysPut(ag->corridor, goal)) ag->corridor.movePosition(&goal.x, data_.query(), data_.filter());
        dtVcopy(ag->npos, ag->corridor.getPos());
        dtVcopy(ag->vel, &a.velocityOverride_.x);
    }
    a.hasVelocityOverride_ = false;
    a.position_ = V(ag->npos);
    a.remainingStep_ = ~std::uint64_t(0);
    CrowdPathOf(ag, a.pathFollowing_, a.pathReachesGoal_);
    a.pathStep_ = step_;
    a.desiredVelocity_ = (HasPath(a) && !WithinStop(a)) ? V(ag->dvel) : Vec3(0);

    // Only real changes are written, and at most once: a write marks the
    // object's whole hierarchy moved (and physics re-syncs every collider
    // under it), so a step that moves and turns writes both together, with a
    // turn queued in the animation step.
    Transform& t = a.transform();
    const bool queued = TakeQueuedRotation(a);
    Vec3 wantPosition(0);
    bool move = false;
    if (a.updatePosition) {
        wantPosition = a.position_ + Vec3(0, FiniteOr(a.baseOffset, 0), 0);
        move = wantPosition != a.lastWritten_ || !a.wasUpdatingPosition_;
    }
    const bool turning = a.updateRotation && dt > 0;
    Quat wantRotation(1, 0, 0, 0);
    bool turn = false;
    if (turning) {
        // Turn toward the motion. A set velocity (root motion) follows the
        // body's own facing, so turning toward it would hold the body on its
        // course for ever: such an agent turns toward where it steers.
        Vec3 v = overridden ? a.desiredVelocity_ : V(ag->vel);
        v.y = 0;
        const Quat now = queued ? ReadBack(t, a.queuedRotation_) : t.rotation();
        if (glm::dot(v, v) > 1e-6f) {
            // One turn rate per step: a turn the transform made since the
            // agent last turned it (a root-motion handler turning toward the
            // same steering) is part of it.
            const float budget = std::max(0.0f, FiniteOr(a.angularSpeed, 0)) * dt - math::Angle(a.lastTurned_, now);
            if (budget > 0) {
                const Quat want = math::LookRotation(glm::normalize(v), kUp);
                if (math::Angle(now, want) > 1e-3f) {
                    wantRotation = math::RotateTowards(now, want, budget);
                    turn = true;
                }
            }
        }
    }
    const bool rotate = turn || queued;
    const Quat& rotation = turn ? wantRotation : a.queuedRotation_;
    if (move && rotate)
        t.SetPositionAndRotation(wantPosition, rotation);
    else if (move)
        t.SetPosition(wantPosition);
    else if (rotate)
        t.SetRotation(rotation);
    if (move) a.lastWritten_ = t.position();
    if (turning) a.lastTurned_ = t.rotation();
    a.wasUpdatingPosition_ = a.updatePosition;
}

}  // namespace engine
