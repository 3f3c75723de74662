// Building the mesh from a level, bad levels, obstacles carving paths, saving
// and loading the mesh, and the settings asset.
#include "NavTestScene.h"
#include "engine/core/Log.h"
#include "engine/nav/NavMeshSettings.h"
#include <recastnavigation/DetourTileCacheBuilder.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

namespace nav_test {
namespace {

using engine::LogLevel;
using engine::NavGeometry;
using engine::NavMesh;
using engine::NavMeshPath;
using engine::NavMeshPathStatus;

// Makes a mesh file's checksum (FNV-1a of everything before it) right again,
// so that only the checks behind it can refuse the file.
void Rehash(std::vector<char>& bytes) {
    std::uint64_t h = 1469598103934665603ull;
    // Hashes the first size - 8 bytes, since the last eight hold the checksum itself. Writing the
    // test as i + 8 < size keeps a short buffer from wrapping the unsigned subtraction.
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
        // Plain char may be signed, and a byte above 127 would then sign-extend and flip the upper
        // bits of the hash.
        h ^= static_cast<unsigned char>(bytes[i]);
        h *= 1099511628211ull;
    }
    // Overwrites the stored checksum in place, in the machine's own byte order. The buffer must
    // hold at least eight bytes.
    std::memcpy(bytes.data() + bytes.size() - 8, &h, sizeof h);
}

// The process id in the name keeps test processes running side by side from overwriting each
// other's files.
std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("shamble_nav_" + std::to_string(::getpid()) + "_" + name)).string();
}

TEST_F(NavTest, SurfaceActivationBuildsTheMeshBeforeTheNextUpdate) {
    Floor(Vec3(0), Vec3(10, 0, 10));
    auto* a = Agent(Vec3(1, 0, 1));
    // Adding the floor only leaves a build pending. The one Tick below has to build the mesh and
    // also put the waiting agent on it.
    EXPECT_FALSE(NavMesh::isBuilt());
    Tick();
    EXPECT_TRUE(NavMesh::isBuilt());
    EXPECT_TRUE(a->isOnNavMesh());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(NavTest, LevelsWithoutWalkableGeometryFailWithOneClearError) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each gets the
        // scene as its argument.
        void (*make)(NavTest*);
        const char* message;
    };
    // The cases share one scene and what they add stays in it, so the empty level must come first.
    // The pole has a flat top 0.3 m wide, but keeping an agent of radius 0.5 away from each edge
    // leaves nothing of it.
    const Case cases[] = {
        {"empty level", [](NavTest*) {}, "NavMesh: build failed: no walkable geometry in the level"},
        {"only a thin pole", [](NavTest* t) { t->Wall(Vec3(0), Vec3(0.3f, 3, 0.3f)); },
         "NavMesh: build failed: no walkable surface in the level for an agent of radius 0.5"},
        {"only a steep ramp",
         [](NavTest* t) {
             // Floor is called just for the surface it returns: its triangles are replaced by a
             // ramp that rises 5.2 m over a run of 3 m.
             auto* s = t->Floor(Vec3(0), Vec3(0, 0, 0));
             // 60 degrees, steeper than the 45 allowed.
             s->triangles = {Vec3(-3, 0, 0), Vec3(-3, 5.2f, 3), Vec3(3, 5.2f, 3),
                             Vec3(-3, 0, 0), Vec3(3, 5.2f, 3), Vec3(3, 0, 0)};
         },
         "NavMesh: build failed: no walkable surface"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        c.make(this);
        EXPECT_FALSE(NavMesh::Build());
        EXPECT_FALSE(NavMesh::isBuilt());
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
        // Prints the last message when the expected one is absent; the empty check is needed
        // because back() on an empty vector is undefined.
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.message)) << (log.Messages().empty() ? "" : log.Messages().back());
        // The world goes on without a mesh: agents stay off it and refuse destinations.
        auto* a = Agent(Vec3(0), c.name);
        Tick(2);
        EXPECT_FALSE(a->isOnNavMesh());
        EXPECT_FALSE(a->SetDestination(Vec3(1, 0, 1)));
        // The agent goes at once, so the next case starts with none left over.
        engine::Engine::DestroyImmediate(&a->gameObject());
    }
}

TEST_F(NavTest, FailedRebuildClearsTheOldLevelsMesh) {
    auto* floor = Floor(Vec3(0), Vec3(10, 0, 10));
    auto* a = Agent(Vec3(1, 0, 1));
    Tick();
    ASSERT_TRUE(a->isOnNavMesh());
    engine::Engine::DestroyImmediate(&floor->gameObject());
    EXPECT_FALSE(NavMesh::Build());
    EXPECT_FALSE(NavMesh::isBuilt());
    // No Tick runs after the failed build, so the agent has to report the loss of its mesh
    // straight away.
    EXPECT_FALSE(a->isOnNavMesh());
}

TEST_F(NavTest, TrianglesWithBadCornersAreSkipped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    NavGeometry g;
    g.AddTriangle(Vec3(nan, 0, 0), Vec3(1, 0, 1), Vec3(1, 0, 0));
    // Index 99 lies far beyond the three corners added above, so this triangle is bad by its index
    // and the first one by its NaN corner.
    g.indices.insert(g.indices.end(), {0, 1, 99});
    EXPECT_FALSE(NavMesh::Build(g));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "NavMesh: build failed: no usable geometry (2 triangles"));

    log.Clear();
    // The two bad triangles stay in g, so this build has to skip them and still use the box. The
    // box is centred at -0.1 and 0.2 high, which puts its top at y = 0.
    g.AddBox(engine::Mat4(1), Vec3(0, -0.1f, 0), Vec3(8, 0.2f, 8));
    EXPECT_TRUE(NavMesh::Build(g));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "NavMesh: 2 triangles with bad indices or non-finite corners were left out"));
    Vec3 hit;
    EXPECT_TRUE(NavMesh::SamplePosition(Vec3(1, 0.5f, 1), hit, 1.0f));
}

// A corridor 4 m wide, and a box that either narrows it or closes it.
class ObstacleLevel : public NavTest {
protected:
    void SetUp() override {
        Floor(Vec3(0), Vec3(4, 0, 20));
        // Building here lets the tests query paths without a Tick first. A fatal failure in SetUp
        // also keeps the test body from running.
        ASSERT_TRUE(NavMesh::Build());
    }
    // The returned obstacle has not cut the mesh yet; the tests call Tick before they expect a
    // hole.
    engine::NavMeshObstacle* Block(const Vec3& at, const Vec3& size) {
        auto* g = Make("Crate");
        g->transform().SetPosition(at);
        auto* o = g->AddComponent<engine::NavMeshObstacle>();
        o->size = size;
        return o;
    }
};

TEST_F(ObstacleLevel, ObstacleSwitchedOnAndOffChangesThePath) {
    const Vec3 goal(0, 0, 8);
    auto* a = Agent(Vec3(0, 0, -8));
    // Leaves a gap on the +x side of the corridor.
    auto* crate = Block(Vec3(-0.5f, 0.5f, 0), Vec3(2, 1, 1));
    // The box covers x from -1.5 to 0.5 in a corridor from -2 to 2. With an agent radius of 0.5,
    // its centre can pass between x = 1.0 and 1.5, while the 0.5 m left on the other side is too
    // narrow.
    crate->SetEnabled(false);
    Tick();
    ASSERT_TRUE(a->SetDestination(goal));
    // Measured afresh on each call, because the agent may have walked on during the ticks between
    // steps.
    auto straight = [&] { return glm::length(goal - a->transform().position()); };

    struct Step {
        const char* name;
        void (*toggle)(engine::NavMeshObstacle*);
        bool carving;
    };
    // Order matters, as each step starts from the state the last one left. The final step needs
    // the component still enabled, so that deactivating the object is the one thing that stops the
    // carving.
    const Step steps[] = {
        {"off", [](engine::NavMeshObstacle*) {}, false},
        {"enabled", [](engine::NavMeshObstacle* o) { o->SetEnabled(true); }, true},
        {"disabled", [](engine::NavMeshObstacle* o) { o->SetEnabled(false); }, false},
        {"object activated", [](engine::NavMeshObstacle* o) {
             o->SetEnabled(true);
             o->gameObject().SetActive(true);
         }, true},
        {"object deactivated", [](engine::NavMeshObstacle* o) { o->gameObject().SetActive(false); }, false},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        st.toggle(crate);
        Tick();
        EXPECT_EQ(crate->isCarving(), st.carving);
        // The destination was set once, before the loop, so the agent must replan by itself within
        // the single Tick after each change.
        EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
        NavMeshPath p;
        ASSERT_TRUE(a->GetPath(p));
        if (st.carving) {
            // Bent around the crate through the gap.
            EXPECT_GT(p.Length(), straight() + 0.1f);
            bool usesGap = false;
            // The hole's corner in the gap lies near x = 1.0, z = 1.0 or -1.0 (half the box plus
            // the agent radius), so these limits accept it with some slack.
            for (const Vec3& c : p.corners) usesGap |= c.x > 0.8f && std::fabs(c.z) < 1.5f;
            EXPECT_TRUE(usesGap);
        } else {
            EXPECT_NEAR(p.Length(), straight(), 0.05f);
        }
    }
}

TEST_F(ObstacleLevel, ObstacleAcrossTheCorridorMakesThePathPartialUntilRemoved) {
    // Six metres wide across a corridor of four, so no gap is left on either side.
    auto* crate = Block(Vec3(0, 0.5f, 0), Vec3(6, 1, 1));
    NavMeshPath p;
    Tick();
    ASSERT_TRUE(crate->isCarving());
    // The call succeeds even though the goal is cut off; the status, not the return value, tells
    // whether the path gets there.
    ASSERT_TRUE(NavMesh::CalculatePath(Vec3(0, 0, -8), Vec3(0, 0, 8), p));
    EXPECT_EQ(p.status, NavMeshPathStatus::PathPartial);

    engine::Engine::DestroyImmediate(&crate->gameObject());
    Tick();
    ASSERT_TRUE(NavMesh::CalculatePath(Vec3(0, 0, -8), Vec3(0, 0, 8), p));
    EXPECT_EQ(p.status, NavMeshPathStatus::PathComplete);
}

TEST_F(ObstacleLevel, MovedObstacleCarvesAgainAtItsNewPlace) {
    auto* crate = Block(Vec3(0, 0.5f, -4), Vec3(6, 1, 1));
    Tick();
    NavMeshPath p;
    // The crate at z = -4 lies behind the start, so this route from z = 0 to 8 is clear until the
    // crate moves to z = 4.
    ASSERT_TRUE(NavMesh::CalculatePath(Vec3(0, 0, 0), Vec3(0, 0, 8), p));
    EXPECT_EQ(p.status, NavMeshPathStatus::PathComplete);
    // Moving the transform is the whole change; the obstacle has to notice it during the next
    // Tick.
    crate->transform().SetPosition(Vec3(0, 0.5f, 4));
    Tick();
    ASSERT_TRUE(NavMesh::CalculatePath(Vec3(0, 0, 0), Vec3(0, 0, 8), p));
    EXPECT_EQ(p.status, NavMeshPathStatus::PathPartial);
}

// An obstacle switched on where an agent stands: a small hole pushes the
// agent to its rim; a large one leaves it off the mesh until the hole goes.
TEST_F(ObstacleLevel, AgentUnderANewObstacleIsPushedOutOrWaitsOffTheMesh) {
    struct Case {
        const char* name;
        Vec3 size;
        bool staysOnMesh;
    };
    // The small crate's hole reaches 0.3 + 0.5 = 0.8 m from its centre, hence the 0.7 m check
    // below. The slab's reaches 2.4 m sideways, past both walkable edges, and 3 m along the
    // corridor, so the nearest mesh is 3 m from the agent.
    const Case cases[] = {
        {"small crate", Vec3(0.6f, 1, 0.6f), true},
        {"wide slab", Vec3(3.8f, 1, 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* a = Agent(Vec3(0, 0, 3), c.name);
        Tick();
        ASSERT_TRUE(a->isOnNavMesh());
        auto* crate = Block(Vec3(0, 0.5f, 3), c.size);
        Tick(2);
        EXPECT_EQ(a->isOnNavMesh(), c.staysOnMesh);
        if (c.staysOnMesh) {
            EXPECT_GT(Flat(a->transform().position(), Vec3(0, 0, 3)), 0.7f);
        } else {
            // The goal itself is still on the mesh; the request is refused because the agent is
            // not.
            EXPECT_FALSE(a->SetDestination(Vec3(0, 0, -8)));
        }
        engine::Engine::DestroyImmediate(&crate->gameObject());
        Tick();
        // Nothing places the agent again: it must find its way back onto the mesh by itself once
        // the hole has closed.
        EXPECT_TRUE(a->isOnNavMesh());
        EXPECT_TRUE(a->SetDestination(Vec3(0, 0, -8)));
        Tick();
        EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
        engine::Engine::DestroyImmediate(&a->gameObject());
    }
}

TEST_F(NavTest, ObstaclesThatCannotCarveSayWhyAndRetryWhenTheyCan) {
    engine::NavMeshSettings s;
    s.maxObstacles = 1;
    // Set before the build, so that the mesh is made with room for a single obstacle.
    NavMesh::SetSettings(s);
    Floor(Vec3(0), Vec3(10, 0, 10));
    ASSERT_TRUE(NavMesh::Build());
    auto make = [&](const char* name, const Vec3& at, const Vec3& size) {
        auto* g = Make(name);
        g->transform().SetPosition(at);
        auto* o = g->AddComponent<engine::NavMeshObstacle>();
        o->size = size;
        return o;
    };
    // Created first on purpose: an obstacle of zero height must not use up the only slot, or First
    // could not carve.
    auto* flat = make("Flat", Vec3(0, 0.5f, 0), Vec3(2, 0, 2));
    auto* first = make("First", Vec3(-3, 0.5f, 0), Vec3(1, 1, 1));
    auto* second = make("Second", Vec3(3, 0.5f, 0), Vec3(1, 1, 1));
    Tick(3);
    EXPECT_FALSE(flat->isCarving());
    EXPECT_TRUE(first->isCarving());
    EXPECT_FALSE(second->isCarving());
    // Three updates have passed but there is one error for each failing obstacle, so a retry must
    // not repeat its message.
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "NavMeshObstacle on 'Flat': its shape has no volume"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "NavMeshObstacle on 'Second': no free obstacle slot"));
    // The slot frees when the first goes; the second takes it without further errors.
    first->SetEnabled(false);
    Tick(2);
    EXPECT_TRUE(second->isCarving());
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
}

TEST_F(NavTest, SavedMeshLoadsBackWithTheSamePaths) {
    Floor(Vec3(0), Vec3(20, 0, 20));
    // The wall spans x from -7 to 7 on a floor from -10 to 10, so the path must bend round one end
    // and has corners worth comparing.
    Wall(Vec3(0), Vec3(14, 2, 0.6f));
    ASSERT_TRUE(NavMesh::Build());
    NavMeshPath before;
    ASSERT_TRUE(NavMesh::CalculatePath(Vec3(0, 0, -5), Vec3(0, 0, 5), before));
    const std::string file = TempPath("level.navmesh");
    ASSERT_TRUE(NavMesh::Save(file));

    // Without clearing first, the later queries could be answered by the mesh that was built
    // rather than the one loaded.
    NavMesh::Clear();
    ASSERT_FALSE(NavMesh::isBuilt());
    ASSERT_TRUE(NavMesh::Load(file));
    NavMeshPath after;
    ASSERT_TRUE(NavMesh::CalculatePath(Vec3(0, 0, -5), Vec3(0, 0, 5), after));
    ASSERT_EQ(after.corners.size(), before.corners.size());
    // Compared exactly, without tolerance: loading must not shift any corner.
    for (std::size_t i = 0; i < after.corners.size(); ++i) EXPECT_EQ(after.corners[i], before.corners[i]);
    EXPECT_EQ(NavMesh::settings().agentRadius, 0.5f);

    // Agents walk on a loaded mesh like on a built one, and obstacles carve it.
    auto* a = Agent(Vec3(0, 0, -5));
    Tick();
    EXPECT_TRUE(a->SetDestination(Vec3(0, 0, 5)));
    Tick();
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
    auto* crate = Make("Crate");
    crate->transform().SetPosition(Vec3(8, 0.5f, 0));
    auto* o = crate->AddComponent<engine::NavMeshObstacle>();
    // Covers x from 6 to 10, from inside the wall's east end at 7 to the floor's edge.
    o->size = Vec3(4, 1, 1);
    Tick();
    ASSERT_TRUE(o->isCarving());
    // The crate closes the gap east of the wall; loading again drops the
    // carved tiles, and the obstacle cuts the new mesh too.
    ASSERT_TRUE(NavMesh::Load(file));
    // Checked before the next Tick, as the obstacle's hole belonged to the mesh that Load has just
    // replaced.
    EXPECT_FALSE(o->isCarving());
    Tick();
    EXPECT_TRUE(o->isCarving());
    NavMeshPath blocked;
    ASSERT_TRUE(NavMesh::CalculatePath(Vec3(8, 0, -3), Vec3(8, 0, 3), blocked));
    EXPECT_EQ(blocked.status, NavMeshPathStatus::PathComplete);
    // The straight distance is 6 m, while going from x = 8 to beyond x = -7 and back takes over 30
    // m, so 25 clearly tells the two apart.
    EXPECT_GT(blocked.Length(), 25.0f);  // round the west end of the wall
    std::remove(file.c_str());
}

TEST_F(NavTest, DamagedMeshFilesAreRefusedAndTheCurrentMeshStays) {
    Floor(Vec3(0), Vec3(10, 0, 10));
    ASSERT_TRUE(NavMesh::Build());
    const std::string file = TempPath("good.navmesh");
    ASSERT_TRUE(NavMesh::Save(file));
    std::vector<char> good;
    {
        std::ifstream in(file, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(good.size(), 200u);

    struct Case {
        const char* name;
        std::vector<char> bytes;
        const char* message;
    };
    // A cell connected to its neighbour off the west edge of its tile:
    // Detour's tile builder would read outside the layer.
    std::vector<char> offGrid = good;
    {
        const char magic[4] = {'R', 'L', 'T', 'D'};  // DT_TILECACHE_MAGIC as stored
        auto at = std::search(offGrid.begin(), offGrid.end(), magic, magic + 4);
        // Must be fatal, since the iterator is dereferenced just below.
        ASSERT_NE(at, offGrid.end());
        dtTileCacheLayerHeader h;
        std::memcpy(&h, &*at, sizeof h);
        // Rounds the header up to a multiple of 4, which is where the tile builder places the cell
        // data.
        const std::size_t headerSize = (sizeof h + 3) & ~std::size_t(3);
        const std::size_t cells = std::size_t(h.width) * h.height;
        // The header is followed by three grids of one byte per cell: heights, areas, connections.
        // Skipping two grids reaches the first connection byte, for example 3200 bytes on for a
        // layer of 40 by 40. This holds only while the cells are stored uncompressed.
        offGrid[static_cast<std::size_t>(at - offGrid.begin()) + headerSize + 2 * cells] |= 1;  // cell (0, 0), towards -x
        // With a stale checksum the file would be refused before its cells were looked at.
        Rehash(offGrid);
    }
    std::vector<char> flipped = good;
    // XOR with a nonzero value is certain to change the byte, and the checksum is left stale on
    // purpose.
    flipped[flipped.size() / 2] ^= 0x5a;
    std::vector<char> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 3));
    // Seventeen bytes, enough to contain an eight-byte checksum, so this fails on the mismatch and
    // not as too short.
    std::vector<char> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', ' ', 'a', 'g', 'a', 'i', 'n'};
    const Case cases[] = {
        {"one byte flipped", flipped, "checksum mismatch"},
        {"cut short", truncated, "checksum mismatch"},
        {"not a mesh at all", text, "checksum mismatch"},
        {"empty", {}, "too short"},
        {"a connection off the tile", offGrid, "bad tile cells"},
    };
    const std::string badFile = TempPath("bad.navmesh");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        {
            // The inner scope closes the stream, so the bytes are on disk before Load opens the
            // file.
            std::ofstream out(badFile, std::ios::binary | std::ios::trunc);
            out.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        }
        EXPECT_FALSE(NavMesh::Load(badFile));
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "NavMesh: load failed: " + badFile));
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.message));
        // Built once before the loop, the same mesh has to outlast every refused file.
        EXPECT_TRUE(NavMesh::isBuilt());
    }
    log.Clear();
    EXPECT_FALSE(NavMesh::Load(TempPath("missing.navmesh")));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "NavMesh: load failed: cannot open"));
    EXPECT_TRUE(NavMesh::isBuilt());

    NavMesh::Clear();
    log.Clear();
    EXPECT_FALSE(NavMesh::Save(file));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "NavMesh: save failed: there is no built navigation mesh"));
    std::remove(file.c_str());
    std::remove(badFile.c_str());
}

TEST_F(NavTest, SettingsShapeTheBuild) {
    // A ledge 0.3 m up: climbable with the default step height, not with 0.1 m.
    struct Case {
        float stepHeight;
        NavMeshPathStatus status;
    };
    // The 0.3 m ledge lies between the two step heights, so the setting alone decides whether the
    // boxes connect.
    for (const Case c : {Case{0.4f, NavMeshPathStatus::PathComplete}, Case{0.1f, NavMeshPathStatus::PathPartial}}) {
        SCOPED_TRACE(c.stepHeight);
        NavGeometry g;
        g.AddBox(engine::Mat4(1), Vec3(0, -0.1f, -5), Vec3(6, 0.2f, 10));
        // Centre 0.05 plus half the height, 0.25, gives the top. The boxes meet at z = 0, leaving
        // a pure step with no gap.
        g.AddBox(engine::Mat4(1), Vec3(0, 0.15f - 0.1f, 5), Vec3(6, 0.5f, 10));  // top at 0.3
        engine::NavMeshSettings s;
        s.stepHeight = c.stepHeight;
        NavMesh::SetSettings(s);
        ASSERT_TRUE(NavMesh::Build(g));
        NavMeshPath p;
        // With the low step the query still succeeds, but the path cannot climb the ledge and is
        // partial.
        ASSERT_TRUE(NavMesh::CalculatePath(Vec3(0, 0, -6), Vec3(0, 0.3f, 6), p));
        EXPECT_EQ(p.status, c.status);
    }
}

}  // namespace
}  // namespace nav_test
