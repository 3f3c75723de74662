/*
 * Covers how JSON material files become materials. Files written under a temporary assets root are
 * loaded through MaterialLibrary::Load, which shares one material per path, while the value tests
 * hand parsed JSON straight to MaterialLibrary::Parse with a path used in messages. The captured
 * log shows how many errors were reported and at which place in the JSON. The last test follows
 * the whole route, from material paths in a renderer's fields to the shared materials in its
 * slots.
 */
#include "EngineFixture.h"
#include "engine/data/Assets.h"
#include "engine/data/Reflection.h"
#include "engine/render/MaterialLibrary.h"
#include "engine/render/Renderer.h"
#include <filesystem>
#include <fstream>

using namespace engine;

namespace {

// Material files in a scratch assets folder of their own.
class MaterialAssetTest : public shamble_test::EngineTest {
protected:
    // The assets root is global to the engine, so the old one is saved before it is replaced. The
    // test name in the folder path keeps the tests of this fixture out of each other's files.
    MaterialAssetTest() {
        savedRoot_ = Assets::Root();
        dir_ = std::filesystem::temp_directory_path() /
               ("shamble-material-assets-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_ / "materials");
        Assets::SetRoot(dir_.string());
    }
    // The root goes back before the folder is deleted, so it does not point at a folder that is
    // gone. The error_code overload keeps a failed delete from throwing out of the destructor,
    // which would end the whole test run.
    ~MaterialAssetTest() override {
        Assets::SetRoot(savedRoot_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // following Load reads it. Parent folders are not created here; the constructor makes
    // materials/.
    void Write(const std::string& relative, const std::string& text) { std::ofstream(dir_ / relative) << text; }

private:
    std::string savedRoot_;
    std::filesystem::path dir_;
};

TEST_F(MaterialAssetTest, AFileGivesOneSharedMaterialWithItsValues) {
    // One value of each kind goes in, so a kind that is dropped on reading shows up in the checks
    // below.
    Write("materials/ZombieDissolve.json", R"({
        "shader": "Shamble/Dissolve", "name": "ZombieDissolve", "renderQueue": 2500,
        "color": [1, 0.5, 0.5, 1], "floats": {"_DissolveAmount": 0.25}, "colors": {"_EdgeColor": [0, 1, 0, 1]},
        "textures": {"_MainTex": "zombie_body"}, "keywords": ["EDGE_GLOW"]})");
    Material* m = MaterialLibrary::Load("materials/ZombieDissolve.json");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(m->name(), "ZombieDissolve");
    EXPECT_EQ(m->shader(), Shader::FindQuiet("Shamble/Dissolve"));
    EXPECT_EQ(m->renderQueue(), 2500);
    EXPECT_EQ(m->color(), (Color{1, 0.5f, 0.5f, 1}));
    EXPECT_FLOAT_EQ(m->GetFloat("_DissolveAmount"), 0.25f);
    EXPECT_EQ(m->GetColor("_EdgeColor"), (Color{0, 1, 0, 1}));
    EXPECT_EQ(m->GetTexture("_MainTex"), "zombie_body");
    EXPECT_TRUE(m->IsKeywordEnabled("EDGE_GLOW"));
    EXPECT_EQ(MaterialLibrary::Load("materials/ZombieDissolve.json"), m);  // shared

    // The library's materials live as long as the engine.
    Ref<Material> handle = m;
    // Shut down inside the test, because the Ref must be read after the library has let go of its
    // materials. A raw pointer such as m would dangle here, while the Ref turns false.
    Shutdown();
    EXPECT_FALSE(handle);
}

TEST_F(MaterialAssetTest, BadPathsAndMissingFilesGiveNullWithOneError) {
    for (const char* path : {"../outside.json", "/etc/passwd", "materials/Missing.json", ""}) {
        // Clearing per path makes the count below cover the two loads of this path alone.
        log.Clear();
        EXPECT_EQ(MaterialLibrary::Load(path), nullptr) << path;
        EXPECT_EQ(MaterialLibrary::Load(path), nullptr) << path;  // remembered, not logged again
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << path;
    }
}

TEST_F(MaterialAssetTest, BadValuesAreReportedByPlaceAndTheRestIsKept) {
    struct Case {
        const char* what;
        const char* json;
        const char* place;
    } cases[] = {
        {"unknown key", R"({"shader": "Standard", "glow": 1})", "/glow"},
        {"unknown shader", R"({"shader": "Nope/Nothing"})", "/shader"},
        {"no shader", R"({"floats": {"_Metallic": 1}})", "/shader"},
        {"float as text", R"({"shader": "Standard", "floats": {"_Metallic": "high"}})", "/floats/_Metallic"},
        {"int out of range", R"({"shader": "UI/Default", "ints": {"_ZTest": 5000000000}})", "/ints/_ZTest"},
        {"render queue too high", R"({"shader": "Standard", "renderQueue": 9000})", "/renderQueue"},
        {"name not a string", R"({"shader": "Standard", "name": 3})", "/name"},
        {"keyword not a string", R"({"shader": "Standard", "keywords": ["A", 2]})", "/keywords/1"},
    };
    for (const Case& c : cases) {
        log.Clear();
        // A bad value does not cost the whole material: even with an unknown shader or none, Parse
        // returns an object, and the problem is known from the log alone.
        auto m = MaterialLibrary::Parse(Json::parse(c.json), "materials/Bad.json");
        ASSERT_NE(m, nullptr) << c.what;
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << c.what;
        EXPECT_TRUE(log.Contains(LogLevel::Error, "materials/Bad.json")) << c.what;
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.place)) << c.what;
    }
    // A good value beside a bad one is still read.
    auto m = MaterialLibrary::Parse(Json::parse(R"({"shader": "Standard", "floats": {"_Metallic": "x", "_Glossiness": 0.9}})"),
                                    "materials/Bad.json");
    EXPECT_FLOAT_EQ(m->GetFloat("_Glossiness"), 0.9f);

    Write("materials/Broken.json", "{\"shader\": ");
    log.Clear();
    // Text that is not JSON has no values to keep, so unlike a bad value it gives null.
    EXPECT_EQ(MaterialLibrary::Load("materials/Broken.json"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

// Numbers beyond what the property holds are refused as scene fields are,
// not wrapped round or made infinite.
TEST_F(MaterialAssetTest, NumbersOutOfRangeAreRefusedAndTheDefaultStays) {
    // The numbers sit outside what is accepted, some by a single step: -2 is just below the -1
    // that means the shader's own queue, 2^63 is one past the largest signed 64-bit integer, and
    // -2147483649 is one below the smallest int. -1e39 fits a double but not a float, whose limit
    // is about 3.4e38.
    struct Case {
        const char* what;
        const char* json;
        const char* place;
    } cases[] = {
        {"render queue of 2^64 - 1", R"({"shader": "Standard", "renderQueue": 18446744073709551615})", "/renderQueue"},
        {"render queue of -2", R"({"shader": "Standard", "renderQueue": -2})", "/renderQueue"},
        {"render queue as a fraction", R"({"shader": "Standard", "renderQueue": 2000.5})", "/renderQueue"},
        {"int of 2^64 - 1", R"({"shader": "UI/Default", "ints": {"_ZTest": 18446744073709551615}})", "/ints/_ZTest"},
        {"int of 2^63", R"({"shader": "UI/Default", "ints": {"_ZTest": 9223372036854775808}})", "/ints/_ZTest"},
        {"int below the range", R"({"shader": "UI/Default", "ints": {"_ZTest": -2147483649}})", "/ints/_ZTest"},
        {"float of 1e300", R"({"shader": "Standard", "floats": {"_Metallic": 1e300}})", "/floats/_Metallic"},
        {"float of -1e39", R"({"shader": "Standard", "floats": {"_Metallic": -1e39}})", "/floats/_Metallic"},
    };
    for (const Case& c : cases) {
        log.Clear();
        auto m = MaterialLibrary::Parse(Json::parse(c.json), "materials/Huge.json");
        ASSERT_NE(m, nullptr) << c.what;
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << c.what;
        // The place must follow the file path directly, as in "materials/Huge.json: /renderQueue".
        EXPECT_TRUE(log.Contains(LogLevel::Error, "materials/Huge.json: " + std::string(c.place))) << c.what;
        // The raw value is checked because renderQueue() would return the shader's queue and hide
        // whether an override was stored.
        EXPECT_EQ(m->rawRenderQueue(), -1) << c.what;  // the shader's own
        // UI/Default declares _ZTest with a default of 4, while the Standard cases have no such
        // value and read 0. Testing for both lets the same check run on every case.
        EXPECT_EQ(m->GetInt("_ZTest"), m->shader() == Shader::FindQuiet("UI/Default") ? 4 : 0) << c.what;
        EXPECT_FLOAT_EQ(m->GetFloat("_Metallic"), 0) << c.what;
    }
    // The edges themselves are good values.
    log.Clear();
    auto m = MaterialLibrary::Parse(
        Json::parse(R"({"shader": "UI/Default", "renderQueue": 5000, "ints": {"_ZTest": -2147483648, "_B": 2147483647},
                        "floats": {"_F": 3.4e38}})"),
        "materials/Edges.json");
    // A limit that was off by one would refuse one of these values and log an error.
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(m->renderQueue(), 5000);
    EXPECT_EQ(m->GetInt("_ZTest"), -2147483648);
    EXPECT_EQ(m->GetInt("_B"), 2147483647);
    EXPECT_FLOAT_EQ(m->GetFloat("_F"), 3.4e38f);
}

TEST_F(MaterialAssetTest, RenderersNamedInDataGetTheirMaterialsWhenCreated) {
    Write("materials/Skin.json", R"({"shader": "Standard"})");
    Write("materials/Eyes.json", R"({"shader": "Unlit/Color"})");
    GameObject* g = Make("ZombieModel");
    g->SetActive(false);  // as a scene file builds it: fields first, then the object wakes
    Component* c = AddComponentByName(g, "SkinnedMeshRenderer");
    ASSERT_NE(c, nullptr);
    ReadContext ctx("templates/Zombie.json");
    EXPECT_TRUE(TypeRegistry::Of(c)->ReadFields(
        static_cast<SkinnedMeshRenderer*>(c),
        Json::parse(R"({"materials": [{"path": "materials/Skin.json"}, {"path": "materials/Eyes.json"}]})"), ctx));
    g->SetActive(true);
    // The materials are looked up by path, so the slots must hold the very pointers that Load
    // returns for the same paths.
    auto* r = g->GetComponent<SkinnedMeshRenderer>();
    ASSERT_EQ(r->materialCount(), 2);
    EXPECT_EQ(r->GetSharedMaterial(0), MaterialLibrary::Load("materials/Skin.json"));
    EXPECT_EQ(r->GetSharedMaterial(1), MaterialLibrary::Load("materials/Eyes.json"));
    // Without this check the comparison for slot 0 would also pass if both sides were null.
    EXPECT_NE(r->GetSharedMaterial(0), nullptr);
}

}  // namespace
