// The weapon and explosion test scenes, played headless by the shamble
// program with their input scripts: each run's log shows its tool at work.
#include "RunProgram.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using shamble_test::RunResult;

RunResult RunScene(const std::string& scene, int frames) {
    const std::string cmd = std::string(SHAMBLE_BIN) + " run " + scene + " --frames " + std::to_string(frames) +
                            " --input " + SHAMBLE_ASSET_DIR "/input/" + scene + ".json";
    return shamble_test::RunCommand(cmd);
}

std::vector<std::string> Starting(const RunResult& r, const std::string& prefix) {
    return shamble_test::LinesStarting(r, prefix);
}

TEST(DevToolScenes, PointToShootShowsOneConcreteImpactOnTheWoodenWall) {
    RunResult r = RunScene("PointToShoot", 20);
    ASSERT_EQ(r.exitCode, 0) << r.all;
    // The second click points past the wall and hits nothing.
    EXPECT_EQ(Starting(r, "Impact"),
              std::vector<std::string>{"Impact CONCRETE at (0.00, 1.00, -0.50) normal (0.00, 0.00, -1.00)"})
        << r.all;
    EXPECT_EQ(r.all.find("[error]"), std::string::npos) << r.all;
}

TEST(DevToolScenes, DemoExplosiveArmsTheBarrelBehindTheTriggerAndTheGlassNotTheOneBehindTheWall) {
    RunResult r = RunScene("DemoExplosive", 90);
    ASSERT_EQ(r.exitCode, 0) << r.all;
    // A is clicked (through a trigger and an unmasked pane), its blast arms B;
    // the click toward C stops at the wall.
    EXPECT_EQ(Starting(r, "Barrel"),
              (std::vector<std::string>{"BarrelA.isBlown: false", "BarrelB.isBlown: false", "BarrelC.isBlown: false",
                                        "BarrelA.isBlown: true", "BarrelB.isBlown: true"}))
        << r.all;
    EXPECT_EQ(r.all.find("[error]"), std::string::npos) << r.all;
}

TEST(DevToolScenes, TestFiringFiresFromTheFirstKeyToTheSecond) {
    RunResult r = RunScene("TestFiring", 120);
    ASSERT_EQ(r.exitCode, 0) << r.all;
    const auto counts = Starting(r, "Weapon.bulletsLeft: ");
    ASSERT_GE(counts.size(), 3u) << r.all;
    EXPECT_EQ(counts.front(), "Weapon.bulletsLeft: 30");
    // Every line is one shot; 30 frames of fire at one shot per 6 frames.
    for (std::size_t i = 1; i < counts.size(); ++i)
        EXPECT_EQ(counts[i], "Weapon.bulletsLeft: " + std::to_string(30 - static_cast<int>(i))) << r.all;
    EXPECT_EQ(counts.size(), 1u + 5u) << r.all;
    EXPECT_EQ(r.all.find("[error]"), std::string::npos) << r.all;
}

TEST(DevToolScenes, DebugGunPositioningReadsOutEachNudge) {
    RunResult r = RunScene("DebugGunPositioning", 15);
    ASSERT_EQ(r.exitCode, 0) << r.all;
    EXPECT_EQ(Starting(r, "Label.text: "),
              (std::vector<std::string>{"Label.text: \"0.1, -0.2, 0.35 | elbow z: -0.3\"",
                                        "Label.text: \"0.35, -0.2, 0.35 | elbow z: -0.3\"",
                                        "Label.text: \"0.35, -0.2, 0.35 | elbow z: -0.8\""}))
        << r.all;
    EXPECT_EQ(r.all.find("[error]"), std::string::npos) << r.all;
}

}  // namespace
