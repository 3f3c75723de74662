#include "EngineFixture.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsSettings.h"

using namespace engine;
using shamble_test::EngineTest;

TEST_F(EngineTest, LayerNamesAndMasks) {
    EXPECT_EQ(Layers::NameToLayer("Default"), 0);
    EXPECT_EQ(Layers::NameToLayer("Ignore Raycast"), 2);
    EXPECT_EQ(Layers::NameToLayer("Shootable"), 8);
    EXPECT_EQ(Layers::NameToLayer("SceneStatic"), 10);
    EXPECT_EQ(Layers::NameToLayer("ShootableDestructable"), 11);
    EXPECT_EQ(Layers::NameToLayer("shootable"), -1);  // names are exact
    EXPECT_EQ(Layers::NameToLayer(""), -1);
    EXPECT_EQ(Layers::LayerToName(10), "SceneStatic");
    EXPECT_EQ(Layers::LayerToName(40), "");
    EXPECT_EQ(Layers::GetMask({"Shootable", "SceneStatic", "ShootableDestructable"}), (1 << 8) | (1 << 10) | (1 << 11));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(Layers::GetMask({"Shootable", "Nope"}), 1 << 8);
    EXPECT_TRUE(log.Contains("no layer is named 'Nope'"));
    EXPECT_TRUE(Layers::Contains(Layers::kDefaultRaycastLayers, 0));
    EXPECT_FALSE(Layers::Contains(Layers::kDefaultRaycastLayers, 2));
    EXPECT_TRUE(Layers::Contains(Layers::kAll, 31));
}

TEST_F(EngineTest, BundledPhysicsSettingsLoadCleanly) {
    EXPECT_TRUE(PhysicsSettings::Load(PhysicsSettings::DefaultPath()));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(PhysicsSettings::Get().gravity.y, -9.81f);
    EXPECT_FALSE(Layers::GetIgnoreCollision(8, 10));
}

TEST_F(EngineTest, BadPhysicsSettingsNameTheFileAndPlaceAndKeepTheRest) {
    PhysicsSettings s;
    const char* text = R"({
        "gravity": [0, -20, 0],
        "layers": {"40": "TooHigh", "12": 5, "13": "Bones"},
        "ignoreCollisions": [["Bones", "Default"], ["Bones", "Nowhere"], [1]],
        "autoSimulation": "yes",
        "speed": 3
    })";
    EXPECT_FALSE(PhysicsSettings::Parse(text, "ProjectPhysicsSetting.json", s));
    EXPECT_TRUE(log.Contains("ProjectPhysicsSetting.json: /layers/40: a layer number must be 0 to 31"));
    EXPECT_TRUE(log.Contains("ProjectPhysicsSetting.json: /layers/12: a layer name must be a text"));
    EXPECT_TRUE(log.Contains("/ignoreCollisions/1: unknown layer \"Nowhere\""));
    EXPECT_TRUE(log.Contains("/ignoreCollisions/2: expected a pair of layers"));
    EXPECT_TRUE(log.Contains("/autoSimulation: expected true or false"));
    EXPECT_TRUE(log.Contains("/speed: unknown setting 'speed'"));
    EXPECT_EQ(log.Count(LogLevel::Error), 6);
    // The good parts are kept.
    EXPECT_EQ(s.gravity.y, -20);
    EXPECT_EQ(s.layerNames[13], "Bones");
    EXPECT_EQ(s.collisionMasks[13] & 1u, 0u);
    EXPECT_EQ(s.collisionMasks[0] & (1u << 13), 0u);
    EXPECT_TRUE(s.autoSimulation);

    log.Clear();
    EXPECT_FALSE(PhysicsSettings::Parse("{ not json", "broken.json", s));
    EXPECT_TRUE(log.Contains("broken.json: byte"));
    EXPECT_EQ(s.layerNames[8], "Shootable");  // the built-in defaults stand in
    log.Clear();
    EXPECT_FALSE(PhysicsSettings::Load("/nonexistent/ProjectPhysicsSetting.json"));
    EXPECT_TRUE(log.Contains("/nonexistent/ProjectPhysicsSetting.json: physics settings not found"));
    EXPECT_EQ(Layers::NameToLayer("Shootable"), 8);
    PhysicsSettings::Load(PhysicsSettings::DefaultPath());
}
