/*
 * Tests mesh data and the choice of detail level. Built-in primitives are checked for size and for
 * triangles that face the way their normals point, and a mesh filled at run time must refuse bad
 * arrays and keep what it had. The LODGroup test places an object at several distances from a
 * camera and compares the level picked by screen height with a level forced by hand.
 */
#include "EngineFixture.h"
#include "engine/render/Camera.h"
#include "engine/render/LODGroup.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

using namespace engine;

namespace {

class MeshTest : public shamble_test::EngineTest {};

TEST_F(MeshTest, PrimitivesWindTheirTrianglesTowardTheirNormals) {
    struct Case {
        PrimitiveType type;
        const char* name;
        Vec3 size;
    } cases[] = {{PrimitiveType::Cube, "Cube", {1, 1, 1}},
                 {PrimitiveType::Sphere, "Sphere", {1, 1, 1}},
                 {PrimitiveType::Quad, "Quad", {1, 1, 0}},
                 {PrimitiveType::Plane, "Plane", {10, 0, 10}},
                 {PrimitiveType::Capsule, "Capsule", {1, 2, 1}}};
    for (const Case& c : cases) {
        auto mesh = Mesh::CreatePrimitive(c.type);
        EXPECT_EQ(mesh->name(), c.name);
        ASSERT_GT(mesh->triangleCount(), 0) << c.name;
        ASSERT_EQ(mesh->normals().size(), mesh->vertices().size()) << c.name;
        ASSERT_EQ(mesh->uv().size(), mesh->vertices().size()) << c.name;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(mesh->bounds().size()[i], c.size[i], 1e-4f) << c.name << " axis " << i;

        // Normals computed from the winding agree with the authored ones
        // (at every vertex a triangle uses; the seam of a pole may have spares).
        const std::vector<Vec3> authored = mesh->normals();
        std::vector<bool> used(authored.size(), false);
        for (int i : mesh->triangles()) used[static_cast<std::size_t>(i)] = true;
        // This overwrites the mesh's normals, which is why the authored ones were copied out
        // first.
        mesh->RecalculateNormals();
        for (std::size_t v = 0; v < authored.size(); ++v)
            if (used[v]) {
                // For unit normals 0.8 allows about 37 degrees, room for smooth normals to differ
                // from computed ones. A triangle wound the wrong way would push the result toward
                // -1.
                ASSERT_GT(glm::dot(authored[v], mesh->normals()[v]), 0.8f) << c.name << " vertex " << v;
            }
    }
}

TEST_F(MeshTest, BadRuntimeMeshDataIsRefusedAndTheMeshKept) {
    Mesh m("Fade quad");
    m.SetVertices({{-2, -2, 1}, {2, -2, 1}, {-2, 2, 1}, {2, 2, 1}});
    // The first triangle has edges (0, 4, 0) and (4, 0, 0), whose cross product is (0, 0, -16), so
    // it faces -Z like the normals set below.
    ASSERT_TRUE(m.SetTriangles({0, 2, 1, 2, 3, 1}));
    ASSERT_TRUE(m.SetNormals(std::vector<Vec3>(4, Vec3{0, 0, -1})));
    ASSERT_TRUE(m.SetUVs({{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);

    EXPECT_FALSE(m.SetTriangles({0, 1, 4}));     // past the vertices
    EXPECT_FALSE(m.SetTriangles({0, 1, 2, 3}));  // not whole triangles
    EXPECT_FALSE(m.SetTriangles({0, -1, 2}));
    EXPECT_FALSE(m.SetNormals({{0, 0, 1}}));
    EXPECT_FALSE(m.SetUVs({{0, 0}}));
    // The log is not cleared in this test, so the count is one error for each of the five refused
    // calls.
    EXPECT_EQ(log.Count(LogLevel::Error), 5);
    EXPECT_EQ(m.triangleCount(), 2);
    EXPECT_EQ(m.normals().size(), 4u);

    // Fewer vertices drop the triangles that would point past them.
    m.SetVertices({{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(m.triangleCount(), 0);
    // The four normals no longer match two vertices and are dropped as well. Together with the
    // triangles this adds a single error, the sixth.
    EXPECT_TRUE(m.normals().empty());
    EXPECT_EQ(log.Count(LogLevel::Error), 6);
}

TEST_F(MeshTest, LodGroupIsForcedOrPickedByScreenHeight) {
    // The resolution is global state, so the last line of the test sets it back to 1920 by 1080.
    Screen::SetResolution(1000, 1000);
    GameObject* cam = Make("Cam");
    cam->AddComponent<Camera>();  // 60 degrees, looking +Z from the origin
    GameObject* zombie = Make("Zombie");
    auto* hi = Make("LOD0", zombie)->AddComponent<SkinnedMeshRenderer>();
    auto* lo = Make("LOD1", zombie)->AddComponent<SkinnedMeshRenderer>();
    auto* group = zombie->AddComponent<LODGroup>();
    group->size = 2;
    // A level is used while the height share is at least its number: level 0 from 0.5, level 1
    // from 0.1, and below that none, given as -1.
    LOD l0{0.5f, {hi}}, l1{0.1f, {lo}};
    ASSERT_TRUE(group->SetLODs({l0, l1}));
    ASSERT_EQ(group->RenderersOfLevel(0).size(), 1u);
    EXPECT_EQ(group->RenderersOfLevel(0)[0].Get(), hi);
    EXPECT_TRUE(group->RenderersOfLevel(5).empty());

    // Height share = size / (2 d tan 30deg): 0.87 at 2 units, 0.17 at 10, 0.017 at 100.
    struct Case {
        float distance;
        int level;
    } cases[] = {{2, 0}, {10, 1}, {100, -1}};
    for (const Case& c : cases) {
        zombie->transform().SetPosition({0, 0, c.distance});
        EXPECT_EQ(group->ActiveLevel(), c.level) << c.distance;
    }

    group->ForceLOD(0);
    // The object is still 100 units away, where distance alone gives -1, so the 0 comes from
    // forcing.
    EXPECT_EQ(group->ActiveLevel(), 0);
    group->ForceLOD(2);  // no such level
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_EQ(group->forcedLevel(), 0);
    group->ForceLOD(-1);
    EXPECT_FALSE(group->isForced());
    // This -1 means that no level is shown at this distance; it is not the -1 passed to ForceLOD.
    EXPECT_EQ(group->ActiveLevel(), -1);

    // Levels must get smaller.
    EXPECT_FALSE(group->SetLODs({l1, l0}));
    // The refused call leaves the earlier two levels in place.
    EXPECT_EQ(group->lodCount(), 2);
    Screen::SetResolution(1920, 1080);
}

}  // namespace
