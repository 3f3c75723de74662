#pragma once
// Per-engine navigation state: the mesh, the DetourCrowd of agents and the
// obstacles. A requested build runs in the Input phase (before components
// update); agents and obstacles update in the Animate phase.
//
// The build of a scene's level first tries the prebaked mesh next to the
// scene file (scenes/NAME.navmesh): it is taken when its fingerprint matches
// the level's geometry and settings; a stale or damaged file is said so in
// the log and the mesh is built instead. While game time stands still (a
// loading screen holds the time scale at 0) that work runs on a worker
// thread, from geometry gathered here on the main thread, and the mesh is
// taken up at the start of the first frame in which time runs again, before
// any component updates; anything that asks NavMesh for the mesh before then
// waits for it. Agents stay off the mesh (standing, refusing destinations)
// until it is there. Which frame takes the mesh up never depends on the
// worker's speed, so runs stay repeatable.
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/nav/NavMeshData.h"
#include "engine/nav/NavMeshSettings.h"
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class dtCrowd;
struct dtCrowdAgentParams;

namespace engine {

class NavMeshAgent;
class NavMeshObstacle;

class NavigationService : public EngineService {
public:

    explicit NavigationService(Engine& engine);
    ~NavigationService() override;

    NavMeshData& data() { return data_; }
    const NavMeshSettings& settings() const { return settings_; }
    void SetSettings(const NavMeshSettings& s);

    // Builds now (a build under way is waited for and dropped).
    bool BuildFromScenes();
    bool Build(const NavGeometry& geometry);
    void RequestBuild() { buildRequested_ = true; }
    // Starts the build of the loaded scenes' level on a worker thread.
    void BuildFromScenesInBackground();
    // A build is under way on the worker thread.
    bool building() const { return job_ != nullptr; }
    // Waits for a build under way and takes its mesh up.
    void FinishBuild();
    // Slots of the crowd: the largest crowdCapacity of the level's surfaces,
    // else the settings' maxAgents.
    int crowdCapacity() const { return crowdCapacity_; }

    // The point avoidance quality falls off from: this object, else the
    // active object tagged "MainCamera". Without either every agent steers
    // at full quality.
    void SetFocus(GameObject* focus) { focus_ = focus; }
    // How an agent's steering is thinned out at its distance from the focus.
    enum class Detail { Full, Reduced, Sparse };
    Detail DetailOf(const NavMeshAgent& a) const;
    // What the crowd steers a placed agent with (null off the mesh).
    const dtCrowdAgentParams* CrowdParams(const NavMeshAgent& a) const;
    // The agent went through the crowd's step in the last navigation update
    // (away from the focus an agent moved by a set velocity skips it on most
    // steps and follows its corridor by that velocity alone).
    bool CrowdStepped(const NavMeshAgent& a) const;
    bool Load(const std::string& path);
    bool Save(const std::string& path);
    void Clear();

    // One navigation step of `dt` scaled seconds (the Animate hook calls it).
    void Update(float dt);

    int agentCount() const { return static_cast<int>(agents_.size()); }

    // Registration by the components.
    void Add(NavMeshAgent* a);
    void Remove(NavMeshAgent* a);
    void Add(NavMeshObstacle* o);
    void Remove(NavMeshObstacle* o);

    // Agent operations.
    bool Warp(NavMeshAgent& a, const Vec3& position);
    void ResetPath(NavMeshAgent& a);
    void SetVelocity(NavMeshAgent& a, const Vec3& v);
    Vec3 Velocity(const NavMeshAgent& a) const;
    bool HasPath(const NavMeshAgent& a) const;
    NavMeshPathStatus PathStatus(const NavMeshAgent& a) const;
    float RemainingDistance(const NavMeshAgent& a) const;
    bool RemainingDistanceAtMost(const NavMeshAgent& a, float distance) const;
    void QueueRotation(NavMeshAgent& a, const Quat& rotation);
    // The rotation the body has this frame: a queued turn, else the transform's.
    Quat BodyRotation(const NavMeshAgent& a) const;
    // Writes a queued turn now (the agent leaves, or its step will not write it).
    void ApplyQueuedRotation(NavMeshAgent& a);
    bool GetPath(const NavMeshAgent& a, NavMeshPath& out) const;
    bool IsOnNavMesh(const NavMeshAgent& a) const;
    std::uint64_t step() const { return step_; }

private:
    struct Job;
    std::unique_ptr<Job> Gather();
    static void Run(Job& job);
    bool Finish(Job& job);
    void DropJob();
    bool FocusPoint(Vec3& out);
    void MeshChanged();
    bool Place(NavMeshAgent& a, const Vec3& position, bool log);
    void Unplace(NavMeshAgent& a);
    int AddToCrowd(std::uint32_t ref, const Vec3& at);
    void ApplyParams(NavMeshAgent& a, float speedCap, Detail detail, bool planNow);
    bool PlanStep(const NavMeshAgent& a, Detail detail) const;
    bool CrowdStep(const NavMeshAgent& a, Detail detail) const;
    float SpeedCap(const NavMeshAgent& a) const;
    void ComputePath(NavMeshAgent& a, bool allowSlide);
    bool WithinStop(const NavMeshAgent& a) const;
    bool Closing(const NavMeshAgent& a) const;
    void ReconcileObstacles();
    void Carve(NavMeshObstacle& o);
    void RepathInvalidated();
    void WriteBack(NavMeshAgent& a, float dt);
    // One level of the agents loops' prefetch: 0 the agent, 1 its object and
    // crowd entry, 2 and on its transform and what hangs below it.
    void PrefetchAgent(const NavMeshAgent& a, int level) const;
    // Takes a queued turn that no write since has overridden.
    bool TakeQueuedRotation(NavMeshAgent& a);
    bool QueueStands(const NavMeshAgent& a) const;
    void ReadCrowdPath(const NavMeshAgent& a, bool& following, bool& reachesGoal) const;

    Engine& engine_;
    NavMeshSettings settings_;
    NavMeshData data_;
    dtCrowd* crowd_ = nullptr;
    std::vector<NavMeshAgent*> agents_;
    std::vector<NavMeshObstacle*> obstacles_;
    // The crowd's free slots, one bit each (lowest slot, lowest bit); the
    // words before firstFreeWord_ have none.
    std::vector<std::uint64_t> freeSlots_;
    std::size_t firstFreeWord_ = 0;
    std::vector<std::uint32_t> pendingRemovals_;  // obstacle holes whose removal met a full queue
    bool buildRequested_ = false;
    std::unique_ptr<Job> job_;
    std::thread worker_;
    int crowdCapacity_ = 0;
    int nextCapacity_ = 0;  // of the build under way
    Ref<GameObject> focus_;
    Ref<GameObject> camera_;   // the "MainCamera" object found last
    std::uint64_t cameraSearch_ = 0;  // step of the last search for it
    std::uint64_t step_ = 0;
    std::uint32_t carveEpoch_ = 0;  // rises whenever obstacles rebuilt tiles
    int inputHook_ = 0, animateHook_ = 0;
};

}  // namespace engine
