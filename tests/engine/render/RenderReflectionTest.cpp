/*
 * Shows that render types can be created by name and filled from JSON through the type registry,
 * as data files need. Components are added with AddComponentByName, their TypeInfo reads the
 * fields, and the typed object is then inspected. A curve is read the same way without being a
 * component. Problems go through the ReadContext, which carries the file name for messages and
 * counts errors.
 */
#include "EngineFixture.h"
#include "engine/data/Reflection.h"
#include "engine/render/AnimationCurve.h"
#include "engine/render/Camera.h"
#include "engine/render/LODGroup.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

using namespace engine;

namespace {

class RenderReflectionTest : public shamble_test::EngineTest {};

TEST_F(RenderReflectionTest, SceneFilesCanMakeAndFillRenderComponents) {
    GameObject* g = Make("Head");
    Component* c = AddComponentByName(g, "Camera");
    ASSERT_NE(c, nullptr);
    const TypeInfo* type = TypeRegistry::Of(c);
    ASSERT_NE(type, nullptr);
    ReadContext ctx("head.json");
    EXPECT_TRUE(type->ReadFields(static_cast<Camera*>(c), Json{{"fieldOfView", 90}, {"useOcclusionCulling", false}}, ctx));
    auto* cam = g->GetComponent<Camera>();
    EXPECT_FLOAT_EQ(cam->fieldOfView, 90);
    EXPECT_FALSE(cam->useOcclusionCulling);
    // The camera made by name must register itself like one made in code.
    EXPECT_EQ(Camera::main(), cam);

    for (const char* name : {"MeshRenderer", "SkinnedMeshRenderer", "MeshFilter", "LODGroup"})
        EXPECT_NE(AddComponentByName(g, name), nullptr) << name;
    EXPECT_NE(FindComponentByName(g, "Renderer"), nullptr);  // a skinned or plain renderer is a Renderer
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(RenderReflectionTest, MeshFilterMakesTheNamedPrimitive) {
    struct Case {
        const char* primitive;
        const char* mesh;  // null: no mesh and one error
    } cases[] = {{"Quad", "Quad"}, {"Capsule", "Capsule"}, {"Teapot", nullptr}};
    for (const Case& c : cases) {
        log.Clear();
        GameObject* g = Make("Shadow");
        // The object stays inactive while its field is read, so the filter already has its
        // primitive name when it wakes.
        g->SetActive(false);
        Component* f = AddComponentByName(g, "MeshFilter");
        ReadContext ctx("shadow.json");
        // Reading succeeds for "Teapot" too, since it is valid text. The unknown name shows up as
        // a null mesh and a logged error instead.
        ASSERT_TRUE(TypeRegistry::Of(f)->ReadFields(static_cast<MeshFilter*>(f), Json{{"primitive", c.primitive}}, ctx));
        g->SetActive(true);
        Mesh* m = g->GetComponent<MeshFilter>()->mesh();
        if (c.mesh) {
            ASSERT_NE(m, nullptr) << c.primitive;
            EXPECT_EQ(m->name(), c.mesh);
            EXPECT_EQ(log.Count(LogLevel::Error), 0);
        } else {
            EXPECT_EQ(m, nullptr) << c.primitive;
            EXPECT_TRUE(log.Contains(LogLevel::Error, "Teapot"));
        }
    }
}

TEST_F(RenderReflectionTest, CurvesReadFromFilesEvaluateAndBadKeysAreReported) {
    const TypeInfo* type = TypeRegistry::Find("AnimationCurve");
    ASSERT_NE(type, nullptr);
    AnimationCurve curve;
    ReadContext ctx("dissolve.json");
    const Json j = Json::parse(R"({"keys": [{"time": 0, "value": 0, "outTangent": 1},
                                            {"time": 1, "value": 1, "inTangent": 1}]})");
    EXPECT_TRUE(type->ReadFields(&curve, j, ctx));
    // Both tangents around the segment are 1, which makes it a straight line: 0.125 + 0.5 - 0.125
    // = 0.5. Lost tangents would also give 0.5 here, so this point proves the times and values.
    EXPECT_NEAR(curve.Evaluate(0.5f), 0.5f, 1e-6f);

    AnimationCurve bad;
    ReadContext badCtx("dissolve.json");
    // The return value is not looked at; the error count of the context and the file name in the
    // log are what matter.
    type->ReadFields(&bad, Json::parse(R"({"keys": [{"time": "late", "value": 1}]})"), badCtx);
    EXPECT_GE(badCtx.errors(), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "dissolve.json"));
}

}  // namespace
