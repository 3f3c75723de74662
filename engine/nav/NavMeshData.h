#pragma once
// The built navigation mesh: Recast voxelises the walkable geometry into
// tile-cache layers, DetourTileCache keeps them so that obstacles can carve
// tiles at run time, and Detour answers the queries. Knows nothing of scenes
// or components; the navigation service feeds it.
#include "engine/core/Types.h"
#include "engine/nav/NavGeometry.h"
#include "engine/nav/NavMeshSettings.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class dtNavMesh;
class dtNavMeshQuery;
class dtPathCorridor;
class dtQueryFilter;

namespace engine {

enum class NavMeshPathStatus { PathComplete, PathPartial, PathInvalid };

// A path as its corners, from the start to the end point.
struct NavMeshPath {
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
    std::vector<Vec3> corners;
    float Length() const;
};

struct NavMeshTiles;

// A mesh built or read on its own, touching no NavMeshData and logging
// nothing, so that a worker thread may make one while the running mesh
// serves queries; NavMeshData::Adopt swaps it in on the main thread.
class NavMeshBuilt {
public:
    NavMeshBuilt();
    ~NavMeshBuilt();
    NavMeshBuilt(NavMeshBuilt&&) noexcept;
    NavMeshBuilt& operator=(NavMeshBuilt&&) noexcept;
    bool ready() const { return tiles_ != nullptr; }
    int skippedTriangles() const { return skipped_; }

private:
    friend class NavMeshData;
    std::unique_ptr<NavMeshTiles> tiles_;
    int skipped_ = 0;
};

// What became of a prebaked mesh file.
enum class NavMeshFileResult { Loaded, Missing, Stale, Damaged };

class NavMeshData {
public:
    NavMeshData();
    ~NavMeshData();
    NavMeshData(const NavMeshData&) = delete;
    NavMeshData& operator=(const NavMeshData&) = delete;

    // Builds from world-space triangles. On failure returns false, says why
    // in `error` and keeps the mesh it had.
    bool Build(const NavGeometry& geometry, const NavMeshSettings& settings, std::string& error);
    // Writes the built mesh (its tiles, its settings and the fingerprint of
    // what it was built from; not the obstacles).
    bool Save(const std::string& path, std::string& error) const;
    // Replaces the mesh with one from a file; on failure keeps the mesh it had.
    bool Load(const std::string& path, std::string& error);
    void Clear();

    // The same work apart from any NavMeshData (safe on a worker thread;
    // `settings` must have passed Validate). BuildApart fails with `error`.
    static bool BuildApart(const NavGeometry& geometry, const NavMeshSettings& settings, NavMeshBuilt& out,
                           std::string& error);
    // Reads a file whose fingerprint must be `source`: Stale when it was made
    // from other geometry or settings, Damaged (with `error`) when it cannot
    // be read, Missing when there is no such file.
    static NavMeshFileResult LoadApart(const std::string& path, std::uint64_t source, NavMeshBuilt& out,
                                       std::string& error);
    // Swaps in a ready mesh; an empty one changes nothing.
    void Adopt(NavMeshBuilt&& built);
    // The fingerprint of what a build reads: the usable triangles (to a
    // tenth of a millimetre) and the settings that shape the mesh.
    static std::uint64_t SourceKey(const NavGeometry& geometry, const NavMeshSettings& settings);

    bool built() const;
    // The settings the mesh was built with.
    const NavMeshSettings& settings() const;
    // Rises whenever the mesh is replaced or cleared.
    std::uint32_t generation() const { return generation_; }
    int tileCount() const;
    // Triangles the last build left out (bad indices, non-finite corners).
    int skippedTriangles() const { return skipped_; }
    int polygonCount() const;

    // The nearest point of the mesh within the search box around `p`, and
    // (when `polygon` is given) the polygon it lies on. The last answer is
    // kept until the mesh changes: a spawn point places all its rows at one
    // point, and each would ask Detour the same question again.
    bool SamplePosition(const Vec3& p, const Vec3& halfExtents, Vec3& hit, std::uint32_t* polygon = nullptr) const;
    // The same answer from one query over the whole box (SamplePosition
    // looks in a narrow box first); tests compare the two.
    bool SamplePositionWide(const Vec3& p, const Vec3& halfExtents, Vec3& hit, std::uint32_t* polygon = nullptr) const;
    bool CalculatePath(const Vec3& from, const Vec3& to, const Vec3& halfExtents, NavMeshPath& path) const;
    // Moving `corridor` to `goal` along the mesh would leave it exactly as it
    // is: the goal is where it stands (to the bit), inside its first polygon
    // at that polygon's height, and the polygon is not met again further on
    // its path. False says nothing (the move may still change nothing).
    bool StaysPut(const dtPathCorridor& corridor, const Vec3& goal) const;

    // Obstacles carve the tiles they touch. Busy: the request queue of this
    // frame is full, try again next frame. Full: no free obstacle slot.
    enum class ObstacleResult { Ok, Busy, Full, Failed };
    // A vertical cylinder standing on `bottom`.
    ObstacleResult AddCylinder(const Vec3& bottom, float radius, float height, std::uint32_t& ref);
    // A box turned by `yaw` radians about the vertical axis.
    ObstacleResult AddBox(const Vec3& center, const Vec3& halfExtents, float yaw, std::uint32_t& ref);
    ObstacleResult Remove(std::uint32_t ref);
    // Rebuilds the tiles that queued obstacle changes touch, at most
    // `maxTiles` of them. True when a tile changed.
    bool UpdateObstacles(int maxTiles = 256);

    dtNavMesh* navMesh() const;
    dtNavMeshQuery* query() const;
    const dtQueryFilter* filter() const;

private:
    struct Impl;
    static NavMeshFileResult Read(const std::string& path, const std::uint64_t* source, NavMeshBuilt& out,
                                  std::string& error);
    // SamplePosition's query, without the kept answer.
    bool SampleOnce(const Vec3& p, const Vec3& halfExtents, Vec3& hit, std::uint32_t& polygon) const;
    // A polygon's height at a point (false outside it); the last answer is
    // kept, as a spawn's agents all stand at one point.
    bool PolygonHeight(std::uint32_t polygon, const float* at, float& height) const;
    // Forgets the kept answers (the mesh changed).
    void ForgetSample() {
        sampleKept_ = false;
        heightKept_ = false;
    }
    std::unique_ptr<Impl> impl_;
    // SamplePosition's last question and answer.
    mutable Vec3 sampleAt_{0}, sampleBox_{0}, sampleHit_{0};
    mutable std::uint32_t samplePolygon_ = 0;
    mutable bool sampleFound_ = false;
    mutable bool sampleKept_ = false;
    // PolygonHeight's.
    mutable float heightAt_[3] = {0, 0, 0};
    mutable float height_ = 0;
    mutable std::uint32_t heightPolygon_ = 0;
    mutable bool heightFound_ = false;
    mutable bool heightKept_ = false;
    std::uint32_t generation_ = 0;
    bool pendingObstacles_ = false;
    int skipped_ = 0;
};

}  // namespace engine
