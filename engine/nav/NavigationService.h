#pragma once
// Per-engine navigation state: the mesh, the DetourCrowd of agents and the
// obstacles. A requested build runs in the Input phase (before components
// update); agents and obstacles update in the Animate phase.
#include "engine/core/Engine.h"
#include "engine/nav/NavMeshData.h"
#include "engine/nav/NavMeshSettings.h"
#include <cstdint>
#include <string>
#include <vector>

class dtCrowd;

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

    bool BuildFromScenes();
    bool Build(const NavGeometry& geometry);
    void RequestBuild() { buildRequested_ = true; }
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
    bool GetPath(const NavMeshAgent& a, NavMeshPath& out) const;
    bool IsOnNavMesh(const NavMeshAgent& a) const;
    std::uint64_t step() const { return step_; }

private:
    void MeshChanged();
    bool Place(NavMeshAgent& a, const Vec3& position, bool log);
    void Unplace(NavMeshAgent& a);
    void ApplyParams(NavMeshAgent& a, float speedCap);
    float SpeedCap(const NavMeshAgent& a) const;
    void ComputePath(NavMeshAgent& a, bool allowSlide);
    bool WithinStop(const NavMeshAgent& a) const;
    bool Closing(const NavMeshAgent& a) const;
    void ReconcileObstacles();
    void Carve(NavMeshObstacle& o);
    void RepathInvalidated();
    void WriteBack(NavMeshAgent& a, float dt);

    Engine& engine_;
    NavMeshSettings settings_;
    NavMeshData data_;
    dtCrowd* crowd_ = nullptr;
    std::vector<NavMeshAgent*> agents_;
    std::vector<NavMeshObstacle*> obstacles_;
    std::vector<std::uint32_t> pendingRemovals_;  // obstacle holes whose removal met a full queue
    bool buildRequested_ = false;
    std::uint64_t step_ = 0;
    std::uint32_t carveEpoch_ = 0;  // rises whenever obstacles rebuilt tiles
    int inputHook_ = 0, animateHook_ = 0;
};

}  // namespace engine
