// Navigation from level data: components read from a scene file, walkable
// colliders as build geometry, and the settings asset.
#include "NavTestScene.h"
#include "engine/data/Reflection.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/data/Resources.h"
#include "engine/data/SceneFile.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include <filesystem>
#include <fstream>

namespace nav_test {
namespace {

using engine::LogLevel;
using engine::NavMesh;
using engine::NavMeshPath;
using engine::NavMeshPathStatus;

// The level's ground is a walkable collider; the surface only asks for the build.
TEST_F(NavTest, SceneFileLevelBuildsItsMeshAndItsAgentsWalk) {
    // The ground box is 1 m high and centred at y = -0.5, so its top lies at y = 0. The pillar, of
    // radius 1.5 m, stands at the origin, right on the straight line from the agent at z = -6 to
    // its goal at z = 6, so the walk has to bend around it.
    const engine::Json doc = engine::Json::parse(R"({
      "objects": [
        {"id": 1, "name": "Ground", "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "BoxCollider", "fields": {"size": [20, 1, 20], "walkable": true}},
                        {"type": "NavMeshSurface"}]},
        {"id": 2, "name": "Pillar", "transform": {"position": [0, 1, 0]},
         "components": [{"type": "NavMeshObstacle", "fields": {"shape": "Capsule", "radius": 1.5, "height": 2}}]},
        {"id": 3, "name": "Zombie", "transform": {"position": [0, 0, -6]},
         "components": [{"type": "NavMeshAgent", "fields": {
            "speed": 5, "stoppingDistance": 0.75, "angularSpeed": 360, "acceleration": 20,
            "obstacleAvoidanceType": "LowQuality", "updateRotation": false}}]}
      ]})");
    engine::BuildResult result;
    ASSERT_TRUE(engine::SceneFile::Build(doc, "nav_level.json", engine().activeScene(), &result));
    EXPECT_EQ(result.errors, 0);
    auto* agent = engine().Find("Zombie")->GetComponent<engine::NavMeshAgent>();
    auto* pillar = engine().Find("Pillar")->GetComponent<engine::NavMeshObstacle>();
    ASSERT_TRUE(agent && pillar);
    EXPECT_EQ(agent->speed, 5.0f);
    EXPECT_EQ(agent->stoppingDistance, 0.75f);
    // Enum fields are written by name in the scene, so this check and the shape check below also
    // cover turning names into values.
    EXPECT_EQ(agent->obstacleAvoidanceType, engine::ObstacleAvoidanceType::LowQuality);
    EXPECT_FALSE(agent->updateRotation);
    EXPECT_EQ(pillar->shape, engine::NavMeshObstacleShape::Capsule);

    // One tick has to be enough for the mesh to be built, the agent to be placed on it and the
    // pillar to carve; the test never calls NavMesh::Build itself.
    Tick();
    ASSERT_TRUE(NavMesh::isBuilt());
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_TRUE(pillar->isCarving());
    ASSERT_TRUE(agent->SetDestination(Vec3(0, 0, 6)));
    // The helper returns the frame on which the agent came to rest, or -1 when the 600 frames run
    // out, so a positive result means it arrived.
    EXPECT_GT(WalkUntilStopped(agent, 600), 0);
    // The agent may halt up to its stoppingDistance of 0.75 m short of the goal; 0.8 adds 5 cm of
    // slack. Height is ignored.
    EXPECT_LE(Flat(agent->transform().position(), Vec3(0, 0, 6)), 0.8f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Colliders marked walkable are level geometry unless a simulated body moves them.
TEST_F(NavTest, WalkableStaticCollidersAreBuildGeometry) {
    struct Case {
        const char* name;
        bool walkable;
        bool body;
        bool built;
    };
    const Case cases[] = {
        {"walkable static floor", true, false, true},
        {"unmarked floor", false, false, false},
        {"walkable floor on a body", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* g = Make(c.name);
        g->transform().SetPosition(Vec3(0, -0.5f, 0));
        auto* box = g->AddComponent<engine::BoxCollider>();
        box->SetSize(Vec3(10, 1, 10));
        box->SetWalkable(c.walkable);
        if (c.body) g->AddComponent<engine::Rigidbody>();
        // Cleared for each case, so the error looked for below can only come from this build.
        log.Clear();
        EXPECT_EQ(NavMesh::Build(), c.built);
        if (c.built) {
            Vec3 hit;
            // The sample point is 1 m above the floor's top, within the 2 m search distance, and
            // has to land at about y = 0.
            ASSERT_TRUE(NavMesh::SamplePosition(Vec3(2, 1, 2), hit, 2.0f));
            EXPECT_NEAR(hit.y, 0.0f, 0.11f);
        } else {
            EXPECT_TRUE(log.Contains(LogLevel::Error, "NavMesh: build failed: no walkable geometry"));
        }
        // The floor must go before the next case: the walkable one left in place would let the
        // later builds succeed.
        engine::Engine::DestroyImmediate(g);
    }
}

// The asset "NavMeshSetting" sets the next build; bad values keep their defaults.
class NavSettingsAsset : public NavTest {
protected:
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory. The asset root is switched before the test body runs.
    NavSettingsAsset() {
        dir_ = std::filesystem::temp_directory_path() / ("shamble_nav_assets_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "resources");
        engine::Assets::SetRoot(dir_.string());
    }
    // The root is shared by the whole process, so it is put back for the tests that follow before
    // the directory is deleted.
    ~NavSettingsAsset() override {
        engine::Assets::SetRoot(SHAMBLE_ASSET_DIR);
        std::filesystem::remove_all(dir_);
    }
    // Replaces any earlier text. The stream closes on return, so the file is complete before
    // anything loads it.
    void Write(const std::string& text) {
        std::ofstream out(dir_ / "resources" / "NavMeshSetting.json", std::ios::trunc);
        out << text;
    }
    std::filesystem::path dir_;
};

TEST_F(NavSettingsAsset, GoodFieldsAreTakenAndBadOnesNamed) {
    Write(R"({"type": "NavMeshSetting", "fields": {"agentRadius": 0.3, "maxSlope": -5, "stepHeight": 0.2}})");
    const engine::NavMeshSettings& s = NavMesh::settings();
    EXPECT_FLOAT_EQ(s.agentRadius, 0.3f);
    EXPECT_FLOAT_EQ(s.stepHeight, 0.2f);
    // A slope of -5 is rejected on its own: maxSlope stays at 45 while the valid fields around it
    // are still taken.
    EXPECT_FLOAT_EQ(s.maxSlope, 45.0f);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "resources/NavMeshSetting.json: maxSlope = -5 is outside"));

    // The narrower agent fits through a gap of 1 m that the default one does not.
    Floor(Vec3(0), Vec3(10, 0, 10));
    // The walls span x = -5 to -0.5 and 0.5 to 5, reaching both edges of the floor, so the 1 m gap
    // is the only way through. A radius of 0.3 m on each side leaves 0.4 m to walk in; a radius of
    // 0.5 m leaves nothing.
    Wall(Vec3(-2.75f, 0, 0), Vec3(4.5f, 2, 0.4f), "Left");
    Wall(Vec3(2.75f, 0, 0), Vec3(4.5f, 2, 0.4f), "Right");
    ASSERT_TRUE(NavMesh::Build());
    NavMeshPath p;
    ASSERT_TRUE(NavMesh::CalculatePath(Vec3(0, 0, -3), Vec3(0, 0, 3), p));
    EXPECT_EQ(p.status, NavMeshPathStatus::PathComplete);
    NavMesh::SetSettings(engine::NavMeshSettings{});
    // New settings do not alter a mesh that is already built, hence the second build.
    ASSERT_TRUE(NavMesh::Build());
    // CalculatePath also returns true for a path that stops short, so only the status tells the
    // two results apart.
    ASSERT_TRUE(NavMesh::CalculatePath(Vec3(0, 0, -3), Vec3(0, 0, 3), p));
    EXPECT_EQ(p.status, NavMeshPathStatus::PathPartial);
}

TEST_F(NavSettingsAsset, MissingOrMalformedAssetLeavesTheDefaults) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        int errors;
    };
    // A missing file is a normal state and logs nothing; a file that is there but unusable logs
    // one error. The last case is valid JSON and fails by its type alone.
    const Case cases[] = {
        {"missing", nullptr, 0},
        {"not JSON", R"({"type": "NavMeshSetting", "fields": {)", 1},
        {"wrong type of asset", R"({"type": "FastPoolManagerSetting", "fields": {}})", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a file that does not exist is no error, so the first case passes here too.
        std::filesystem::remove(dir_ / "resources" / "NavMeshSetting.json");
        if (c.text) Write(c.text);
        // Each case uses the same asset path, so what the previous case loaded must be forgotten
        // for this file to be read.
        engine::Resources::ClearCache();
        log.Clear();
        const engine::NavMeshSettings s = engine::NavMeshSettings::Load();
        EXPECT_FLOAT_EQ(s.agentRadius, engine::NavMeshSettings{}.agentRadius);
        EXPECT_EQ(log.Count(LogLevel::Error), c.errors);
        if (c.errors) {
            EXPECT_TRUE(log.Contains(LogLevel::Error, "NavMeshSetting.json"));
        }
    }
}

// Uses the plain fixture, so the asset root is not redirected and the project's own file is read.
// The values below have to change along with that file.
TEST_F(NavTest, BundledSettingsAssetLoadsCleanly) {
    const engine::NavMeshSettings s = engine::NavMeshSettings::Load();
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_FLOAT_EQ(s.agentRadius, 0.5f);
    EXPECT_FLOAT_EQ(s.agentHeight, 2.0f);
    EXPECT_FLOAT_EQ(s.stepHeight, 0.4f);
    EXPECT_FLOAT_EQ(s.maxSlope, 45.0f);
}

}  // namespace
}  // namespace nav_test
