// Editor-facing pieces of the level set-up: the shader warm-up list of the
// headset set-up read from a scene file, and a spawn point's skin choices.
#include "EngineFixture.h"

#include "engine/data/Assets.h"
#include "engine/data/Reflection.h"
#include "engine/data/Resources.h"
#include "engine/data/SceneFile.h"
#include "engine/render/Shader.h"
#include "game/HeadsetSetup.h"
#include "game/SpawnZombieOnEnable.h"
#include "game/Warmup.h"
#include "combat/ShellEjection.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using Kind = SpawnNewEnemyCommandData::ZOMBIE_TYPE;

// Builds the scene on an engine of its own and never ticks it, so the warm-up it finds must have
// happened while Build woke the component.
TEST(InitFFOVFields, ShadersComeFromTheSceneFileAndAreWarmedWhenItWakes) {
    engine::Engine e;
    engine::LogCapture log;
    const engine::Shader* s = engine::Shader::Register("Test/WarmMe", {});
    // The count is compared by its difference, so earlier warm-ups of the same shader do not
    // matter.
    const int before = s->warmUpCount();
    auto doc = engine::Json::parse(R"({"objects": [{"name": "Setup", "components": [
        {"type": "InitFFOV", "fields": {"shaders": {"variants": [{"shader": "Test/WarmMe", "keywords": ["FOG"]}]}}}]}]})");
    engine::BuildResult r;
    ASSERT_TRUE(engine::SceneFile::Build(doc, "setup.json", e.activeScene(), &r));
    EXPECT_EQ(r.errors, 0);
    auto* init = r.roots.at(0)->GetComponent<InitFFOV>();
    ASSERT_NE(init, nullptr);
    ASSERT_EQ(init->shaders.variantCount(), 1);
    EXPECT_EQ(init->shaders.variants[0].keywords, std::vector<std::string>{"FOG"});
    EXPECT_EQ(s->warmUpCount(), before + 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
}

// Ids in the file may name an object or a component: id 1 resolves to the camera's object, id 2 to
// the ShellEjection on the second root. Keys must match the field names letter for letter, and the
// roots come back in file order.
TEST(WarmupFields, EditorFieldsComeFromTheSceneFile) {
    engine::Engine e;
    engine::LogCapture log;
    auto doc = engine::Json::parse(R"({"objects": [
        {"id": 1, "name": "WarmupCamera"},
        {"name": "Shell", "components": [{"type": "ShellEjection", "id": 2}]},
        {"name": "Warmup", "components": [{"type": "Warmup", "fields": {
            "camera": 1, "shellEjectioNWarmup": 2, "warmupPrefabs": ["templates/Spark.json"]}}]}]})");
    engine::BuildResult r;
    ASSERT_TRUE(engine::SceneFile::Build(doc, "level.json", e.activeScene(), &r));
    EXPECT_EQ(r.errors, 0);
    auto* w = r.roots.at(2)->GetComponent<Warmup>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->camera.Get(), r.roots.at(0));
    EXPECT_EQ(w->shellEjectioNWarmup.Get(), r.roots.at(1)->GetComponent<ShellEjection>());
    ASSERT_EQ(w->warmupPrefabs.size(), 1u);
    EXPECT_EQ(w->warmupPrefabs[0].path, "templates/Spark.json");
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
}

// Points the asset root at a temporary folder so that a test can write its own skin table. Root
// and resource cache are shared by the whole process, so both are put right again at the end.
class SkinListTest : public shamble_test::EngineTest {
protected:
    SkinListTest() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "shamble-skins-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer.
        dir_ = mkdtemp(tmpl.data());
        oldRoot_ = engine::Assets::Root();
        engine::Assets::SetRoot(dir_.string());
        engine::Resources::ClearCache();
    }
    ~SkinListTest() override {
        // The engine goes first, while the folder and root its objects were made with are still in
        // place.
        Shutdown();
        engine::Resources::ClearCache();
        engine::Assets::SetRoot(oldRoot_);
        std::error_code ec;
        // Given an error code, the removal reports failure there instead of throwing out of the
        // destructor.
        std::filesystem::remove_all(dir_, ec);
    }
    void Table(const std::string& rows) {
        std::filesystem::create_directories(dir_ / "resources");
        // The stream is a temporary: the file is closed by the end of this statement, before
        // anything reads it.
        std::ofstream(dir_ / "resources/ZombieSkinSetting.json")
            << R"({"type": "ZombieSkinSetting", "fields": {"zombieTypeSkinList": )" << rows << "}}";
        // Without this a lookup could return the table cached before the file was written.
        engine::Resources::ClearCache();
    }
    std::vector<std::pair<std::string, int>> List(Kind k) {
        auto* p = Make("Point")->AddComponent<SpawnZombieOnEnable>();
        p->type = k;
        std::vector<std::pair<std::string, int>> out;
        // Flattened to pairs of text and value, which can be compared in one expectation.
        for (auto& item : p->GetSkinList()) out.emplace_back(item.text, item.value);
        return out;
    }

private:
    std::filesystem::path dir_;
    std::string oldRoot_;
};

// The text is the template's file name without folder and extension, followed by its index, and
// the value is that index: "templates/zombies/WalkerA.json" becomes "WalkerA 0". Random always
// leads with -1. The second WALKER row is not merged into the first.
TEST_F(SkinListTest, RandomThenEachSkinOfTheFirstRowOfTheKind) {
    Table(R"([{"type": "RUNNER", "prefabList": ["templates/Runner01.json"]},
              {"type": "WALKER", "prefabList": ["templates/zombies/WalkerA.json", "templates/WalkerB.json"]},
              {"type": "WALKER", "prefabList": ["templates/Other.json"]}])");
    using L = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(List(Kind::WALKER), (L{{"Random", -1}, {"WalkerA 0", 0}, {"WalkerB 1", 1}}));
    EXPECT_EQ(List(Kind::RUNNER), (L{{"Random", -1}, {"Runner01 0", 0}}));
    EXPECT_TRUE(List(Kind::SPITTER).empty()) << "no row of the kind: no list";
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
}

// A missing table is an accepted state: the list is empty and no error is logged.
TEST_F(SkinListTest, NoTableNoList) {
    EXPECT_TRUE(List(Kind::WALKER).empty());
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
}

}  // namespace
