// Hostile data met through the game's own loaders and components: values
// nested past the parser's limit in every kind of file, numbers outside an
// enumeration in the engine's components, a button that clicks itself as it
// wakes, and a scene that loads itself as it wakes.
#include "EngineFixture.h"

#include "TempAssets.h"
#include "engine/anim/AnimatorController.h"
#include "engine/data/Assets.h"
#include "engine/data/Reflection.h"
#include "engine/data/Resources.h"
#include "engine/data/SceneFile.h"
#include "engine/fx/Light.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/render/MaterialLibrary.h"
#include "engine/scene/SceneManager.h"
#include "engine/xr/ScriptedInputBackend.h"
#include "framework/FastPoolManagerSetting.h"
#include "framework/FastTag.h"
#include <filesystem>
#include <functional>
#include <string>

using namespace engine;

namespace {

class HostileInputTest : public shamble_test::EngineTest {
protected:
    shamble_test::TempAssets assets{"hostile", shamble_test::TempAssets::Seed::ProjectPhysics};

    // Builds a scene text into the active scene; the number of top-level objects made.
    int Build(const std::string& text, const std::string& file = "hostile.json") {
        auto doc = Assets::ParseJson(text, file);
        if (!doc) return -1;
        BuildResult r;
        if (!SceneFile::Build(*doc, file, engine().activeScene(), &r)) return -1;
        return static_cast<int>(r.roots.size());
    }
    std::string First() const { return log.Messages().empty() ? std::string("(no log)") : log.Messages()[0]; }
};

// {"a": [[[...]]]} nested `levels` arrays deep: the shape does not matter, the
// parser refuses it before any loader looks at it.
std::string Deep(int levels) { return R"({"a": )" + std::string(levels, '[') + std::string(levels, ']') + "}"; }

TEST_F(HostileInputTest, EveryLoaderRefusesValuesNestedTooDeep) {
    struct Case {
        const char* file;  // written under the assets folder; the error names it
        std::function<bool()> load;  // true when it loaded anyway
    };
    const std::string deep = Deep(100000);
    // The array that opens level 1025; the pointer shows its first 16 steps.
    std::string place = "line 1, column 1030, at /a";
    for (int i = 0; i < 15; ++i) place += "/0";
    place += "/...: values are nested deeper than 1024 levels";
    const Case cases[] = {
        {"scenes/Deep.json", [] { return SceneManager::LoadScene("Deep") != nullptr; }},
        {"templates/Deep.json", [] { return Instantiate(TemplateRef("templates/Deep.json")) != nullptr; }},
        {"resources/Deep.json", [] { return Resources::Load<FastPoolManagerSetting>("Deep") != nullptr; }},
        {"animators/Deep.json", [] { return AnimatorController::Load("Deep") != nullptr; }},
        {"materials/Deep.json", [] { return MaterialLibrary::Load("materials/Deep.json") != nullptr; }},
        {"input.json", [&] { return ScriptedInputBackend::FromJson(deep, "input.json") != nullptr; }},
        {"physics.json", [&] {
             PhysicsSettings s;
             return PhysicsSettings::Parse(deep, "physics.json", s);
         }},
    };
    for (const Case& c : cases) {
        assets.Write(c.file, deep);
        log.Clear();
        EXPECT_FALSE(c.load()) << c.file;
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << c.file << ": " << First();
        EXPECT_TRUE(log.Contains(LogLevel::Error, std::string(c.file) + ": malformed")) << c.file << ": " << First();
        EXPECT_TRUE(log.Contains(LogLevel::Error, place)) << c.file << ": " << First();
        Tick();
    }
}

TEST_F(HostileInputTest, EnumerationFieldsRefuseNumbersOutsideThem) {
    struct Case {
        const char* component;
        const char* fields;  // the component's "fields"
        const char* error;   // null: accepted
    };
    const Case cases[] = {
        {"Light", R"({"type": -5})", "/objects/0/components/0/fields/type: -5 is not a value of LightType (Spot = 0, Directional = 1, Point = 2)"},
        {"Light", R"({"type": 1})", nullptr},
        {"Animator", R"({"cullingMode": 99})", "/objects/0/components/0/fields/cullingMode: 99 is not a value of AnimatorCullingMode"},
        {"NavMeshObstacle", R"({"shape": 42})", "/objects/0/components/0/fields/shape: 42 is not a value of NavMeshObstacleShape"},
        {"Rigidbody", R"({"collisionDetectionMode": -3})", "/objects/0/components/0/fields/collisionDetectionMode: -3 is not a value of CollisionDetectionMode"},
        {"ParticleSystem", R"({"main": {"simulationSpace": 77}})", "/objects/0/components/0/fields/main/simulationSpace: 77 is not a value of ParticleSimulationSpace"},
        {"ParticleSystem", R"({"shape": {"shapeType": 99}})", "/objects/0/components/0/fields/shape/shapeType: 99 is not a value of ParticleShapeType"},
        // Tags are flags: a combination of them is a value, a bit outside them is not.
        {"FastTag", R"({"tag": 65})", nullptr},
        {"FastTag", R"({"tag": 4096})", "/objects/0/components/0/fields/tag: 4096 is not a value of TAGS (flags: NONE = 0, ZOMBIE = 1"},
    };
    for (const Case& c : cases) {
        log.Clear();
        const std::string name = &c == &cases[1] ? "Accepted" : "X";
        const std::string text = R"({"objects": [{"name": ")" + name + R"(", "components": [{"type": ")" + c.component +
                                 R"(", "fields": )" + c.fields + "}]}]}";
        EXPECT_EQ(Build(text), 1) << c.component << " " << c.fields;
        EXPECT_EQ(log.Count(LogLevel::Error), c.error ? 1 : 0) << c.component << " " << c.fields << ": " << First();
        if (c.error) {
            EXPECT_TRUE(log.Contains(LogLevel::Error, std::string("hostile.json: ") + c.error)) << First();
        }
        Tick();
    }
    auto* light = engine().Find("Accepted")->GetComponent<Light>();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->type, LightType::Directional);
}

// Every enumeration field of every registered type has a registered
// enumeration, and its default is one of its values, so that a copy of a
// default object (which writes and reads its fields) is never refused.
TEST_F(HostileInputTest, EveryEnumerationFieldDefaultsToOneOfItsValues) {
    int checked = 0;
    for (const TypeInfo* t : TypeRegistry::All()) {
        const Json defaults = t->DefaultValues();
        for (const FieldInfo& f : t->fields) {
            if (f.value->kind != ValueKind::Enum) continue;
            const EnumInfo* e = TypeRegistry::FindEnum(f.value->type);
            EXPECT_NE(e, nullptr) << t->name << "." << f.name << " has no registered enumeration";
            auto it = defaults.find(f.name);
            if (!e || it == defaults.end()) continue;
            ++checked;
            EXPECT_TRUE(it->is_string() || (it->is_number_integer() && e->Allows(it->get<long long>())))
                << t->name << "." << f.name << " defaults to " << it->dump();
        }
    }
    EXPECT_GT(checked, 0);
}

// A button whose click clicks it again, started as it wakes.
TEST_F(HostileInputTest, AButtonThatClicksItselfAsItWakesStopsWithOneError) {
    const char* scene = R"({"objects": [{"name": "Loop", "id": 1, "components": [
        {"type": "Button", "fields": {"onClick": [{"target": 1, "component": "Button", "method": "Click"}]}},
        {"type": "CallFunctionOnAwake", "fields": {"func": [{"target": 1, "component": "Button", "method": "Click"}]}}]}]})";
    EXPECT_EQ(Build(scene), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 1) << First();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Event calls nest more than 32 deep (does an event list call itself?); Button.Click on \"Loop\" is skipped"))
        << First();
    Tick(3);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

// A scene whose awake step loads itself: each load waits for the next frame.
TEST_F(HostileInputTest, ASceneThatLoadsItselfAsItWakesReloadsOncePerFrame) {
    // The game's start-up hooks run with the first scene and read the bundled settings.
    for (const char* folder : {"resources", "templates"})
        std::filesystem::copy(std::filesystem::path(assets.previousRoot()) / folder, assets.dir() / folder,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    assets.Write("scenes/Again.json", R"({"objects": [{"name": "Loader", "id": 1, "components": [
        {"type": "LoadSceneSingle"},
        {"type": "CallFunctionOnAwake", "fields": {"func": [{"target": 1, "component": "LoadSceneSingle", "method": "Load", "argument": "Again"}]}}]}]})");
    Scene* first = SceneManager::LoadScene("Again");
    ASSERT_NE(first, nullptr);
    // By handle: a later scene may be made where the unloaded first one was.
    const int firstHandle = first->handle();
    const std::string warning = "Scene \"Again\" is asked for while scene \"Again\" wakes; it loads at the start of the next frame";
    EXPECT_EQ(log.Count(LogLevel::Warning, warning), 1);
    Tick(4);
    EXPECT_EQ(log.Count(LogLevel::Warning, warning), 5);
    EXPECT_NE(SceneManager::GetActiveScene()->handle(), firstHandle);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Again");
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << First();
}

}  // namespace
