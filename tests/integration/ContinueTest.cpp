// New Game, a death after the checkpoint, then Continue: two runs of the
// shamble program sharing one settings folder, as two sittings of a player.
#include "RunProgram.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using shamble_test::RunResult;

// A throw-away settings folder: the saves of the runs that share it.
struct SettingsDir {
    std::filesystem::path dir;
    SettingsDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "shamble-continue-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
    }
    ~SettingsDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// `seconds` 0 plays until the level is won or lost.
RunResult Play(const SettingsDir& settings, const std::string& script, int seconds) {
    const std::string length = seconds > 0 ? " --seconds " + std::to_string(seconds) : std::string();
    const std::string cmd = "SHAMBLE_SETTINGS_DIR='" + settings.dir.string() + "' " + SHAMBLE_BIN + " play" + length +
                            " --input " + SHAMBLE_ASSET_DIR "/input/" + script;
    return shamble_test::RunCommand(cmd);
}

std::vector<std::string> Starting(const RunResult& r, const std::string& prefix) {
    return shamble_test::LinesStarting(r, prefix);
}

// The index of the first line equal to `line`, or -1.
int LineOf(const RunResult& r, const std::string& line) {
    auto it = std::find(r.lines.begin(), r.lines.end(), line);
    return it == r.lines.end() ? -1 : static_cast<int>(it - r.lines.begin());
}

std::string Summary(const RunResult& r) {
    const auto s = Starting(r, "summary: ");
    return s.empty() ? std::string() : s.back();
}

// The player's health as the summary gives it; 1000 when it gives none.
int SummaryHealth(const std::string& summary) {
    const auto at = summary.find(", health ");
    if (at == std::string::npos) return 1000;
    char* end = nullptr;
    const char* from = summary.c_str() + at + 9;
    const long v = std::strtol(from, &end, 10);
    return end == from ? 1000 : static_cast<int>(v);
}

constexpr const char* kCheckpoint = "Level01: checkpoint at the crossing";

TEST(Continue, ADeathAfterTheCheckpointResumesAtTheCrossing) {
    SettingsDir settings;

    // The first sitting shoots walkers, runners and fatties only: it clears the
    // encounters up to the crossing, and the alley's spitters wear it down.
    RunResult first = Play(settings, "DieAfterCheckpoint.json", 0);
    ASSERT_EQ(first.exitCode, 0) << first.all;
    const int checkpoint = LineOf(first, kCheckpoint);
    const int alley = LineOf(first, "Level01: waypoint Alley reached");
    const int lost = LineOf(first, "show game lose panel");
    ASSERT_GE(checkpoint, 0) << first.all;
    EXPECT_LT(checkpoint, alley) << first.all;
    EXPECT_LT(alley, lost) << first.all;
    EXPECT_GT(LineOf(first, "Player was killed by zombie!"), checkpoint) << first.all;
    EXPECT_EQ(LineOf(first, "Level01: waypoint Gate reached"), -1) << first.all;
    const std::string firstSummary = Summary(first);
    EXPECT_EQ(firstSummary.rfind("summary: level Level01, outcome lost, ", 0), 0u) << first.all;
    EXPECT_LE(SummaryHealth(firstSummary), 0) << firstSummary;
    EXPECT_EQ(first.all.find("[error]"), std::string::npos) << first.all;

    // The second sitting presses Continue: the ride picks up at the crossing,
    // whose encounter is played again, and never passes the start or the yard.
    RunResult second = Play(settings, "Continue.json", 20);
    ASSERT_EQ(second.exitCode, 0) << second.all;
    const auto waypoints = Starting(second, "Level01: waypoint ");
    ASSERT_FALSE(waypoints.empty()) << second.all;
    EXPECT_EQ(waypoints.front(), "Level01: waypoint Crossing reached") << second.all;
    for (const char* before : {"Level01: waypoint Start reached", "Level01: waypoint Yard reached"})
        EXPECT_EQ(LineOf(second, before), -1) << before << "\n" << second.all;
    EXPECT_EQ(LineOf(second, "Level01: the ride begins"), -1) << second.all;
    EXPECT_EQ(Summary(second).rfind("summary: level Level01, ", 0), 0u) << second.all;
    EXPECT_EQ(second.all.find("[error]"), std::string::npos) << second.all;
}

TEST(Continue, WithoutAStoredCheckpointContinueIsNotThereToPress) {
    SettingsDir settings;
    RunResult r = Play(settings, "Continue.json", 5);
    ASSERT_EQ(r.exitCode, 0) << r.all;
    EXPECT_NE(LineOf(r, "[warning] Input script: \"ContinueButton\" took no click"), -1) << r.all;
    EXPECT_TRUE(Starting(r, "Level01: ").empty()) << r.all;
    EXPECT_EQ(Summary(r).rfind("summary: level MainMenu, outcome menu, ", 0), 0u) << r.all;
    EXPECT_EQ(r.all.find("[error]"), std::string::npos) << r.all;
}

}  // namespace
