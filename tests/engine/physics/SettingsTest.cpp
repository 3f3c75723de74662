/*
 * Checks the layer table and the physics settings behind it: name and number lookups, masks, the
 * pairwise collision matrix and the parsing of settings text. Lookups go through static Layers
 * calls backed by the running engine, while the parsing test fills a PhysicsSettings of its own.
 * Problems are expected to show up as log entries next to a result that is still usable, so the
 * fixture's log is read alongside the values.
 */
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
    // Known names add their bits: 256 + 1024 + 2048 = 3328. The zero error count below has to be
    // read before the unknown name is tried.
    EXPECT_EQ(Layers::GetMask({"Shootable", "SceneStatic", "ShootableDestructable"}), (1 << 8) | (1 << 10) | (1 << 11));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    // An unknown name adds no bit and is logged, and the known one still counts, which gives 256.
    EXPECT_EQ(Layers::GetMask({"Shootable", "Nope"}), 1 << 8);
    EXPECT_TRUE(log.Contains("no layer is named 'Nope'"));
    EXPECT_TRUE(Layers::Contains(Layers::kDefaultRaycastLayers, 0));
    EXPECT_FALSE(Layers::Contains(Layers::kDefaultRaycastLayers, 2));
    EXPECT_TRUE(Layers::Contains(Layers::kAll, 31));
}

TEST_F(EngineTest, BundledPhysicsSettingsLoadCleanly) {
    const PhysicsSettings& s = PhysicsSettings::Get();
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(s.gravity.y, -9.81f);
    EXPECT_EQ(s.layerNames[11], "ShootableDestructable");
    EXPECT_FALSE(Layers::GetIgnoreCollision(8, 10));
}

TEST_F(EngineTest, LayerMatrixChangesLastAsLongAsTheEngine) {
    // Set as (4, 8) and read as (8, 4): the matrix does not depend on the order of the pair.
    Layers::IgnoreCollision(4, 8);
    EXPECT_TRUE(Layers::GetIgnoreCollision(8, 4));
    Shutdown();
    Engine fresh;
    EXPECT_FALSE(Layers::GetIgnoreCollision(8, 4));
}

TEST_F(EngineTest, BadPhysicsSettingsNameTheFileAndPlaceAndKeepTheRest) {
    PhysicsSettings s;
    // Holds five faults that must give one error each: index 40, the second "Bones", "Nowhere",
    // zero iterations and a string for a boolean.
    const char* text = R"({"type": "ProjectPhysicsSetting", "fields": {
        "gravity": [0, -20, 0],
        "layers": [{"index": 40, "name": "TooHigh"}, {"index": 13, "name": "Bones"}, {"index": 14, "name": "Bones"}],
        "ignoreCollisions": [{"a": "Bones", "b": "0"}, {"a": "Bones", "b": "Nowhere"}],
        "solverIterations": 0,
        "autoSimulation": "yes"
    }})";
    EXPECT_FALSE(PhysicsSettings::Parse(text, "ProjectPhysicsSetting.json", s));
    EXPECT_TRUE(log.Contains("ProjectPhysicsSetting.json: /fields/layers/0/index: a layer number must be 0 to 31 (got 40)"));
    EXPECT_TRUE(log.Contains("ProjectPhysicsSetting.json: /fields/layers/2/name: 'Bones' already names layer 13"));
    EXPECT_TRUE(log.Contains("/fields/ignoreCollisions/1: unknown layer 'Nowhere'"));
    EXPECT_TRUE(log.Contains("/fields/solverIterations: must be 1 to 255"));
    EXPECT_TRUE(log.Contains("/fields/autoSimulation"));
    EXPECT_EQ(log.Count(LogLevel::Error), 5);
    // The good parts are kept.
    EXPECT_EQ(s.gravity.y, -20);
    EXPECT_EQ(s.layerNames[13], "Bones");
    // The pair "Bones" and "0" names one layer by name and one by number. Both masks lose a bit:
    // layer 13 loses bit 0 and layer 0 loses bit 13.
    EXPECT_EQ(s.collisionMasks[13] & 1u, 0u);
    EXPECT_EQ(s.collisionMasks[0] & (1u << 13), 0u);
    // Refused values leave the field as it was, so the 0 and the "yes" change nothing.
    EXPECT_EQ(s.solverIterations, 10);
    EXPECT_TRUE(s.autoSimulation);

    log.Clear();
    EXPECT_FALSE(PhysicsSettings::Parse("{ not json", "broken.json", s));
    EXPECT_TRUE(log.Contains("broken.json"));
    EXPECT_EQ(s.layerNames[8], "Shootable");  // the built-in defaults stand in
}
