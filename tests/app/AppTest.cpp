// The shamble program: option parsing, and whole runs of the bundled
// bus self-test scenes through the real binary.
#include "app/Options.h"
#include "RunProgram.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <algorithm>
#include <array>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {
using shamble_app::Options;

using shamble_test::RunResult;

// The environment text stands before the binary in the command, so it may be an assignment such as
// SHAMBLE_SETTINGS_DIR=dir or a whole env -u call. SHAMBLE_BIN is a string literal joined in at
// compile time.
RunResult RunShamble(const std::string& args, const std::string& env = "") {
    std::string cmd = env + " " SHAMBLE_BIN " " + args;
    return shamble_test::RunCommand(cmd);
}

// One Options object goes through successive parses here, so the checks also show what a call does
// with values left by the one before.
TEST(ShambleOptions, ParsesEveryOptionAndRefusesBadOnes) {
    Options o;
    std::string err;
    ASSERT_TRUE(shamble_app::ParseOptions({"run", "Bus", "--frames", "5", "--seed", "9", "--fixed-dt", "0.02", "--log", "error"}, o, err)) << err;
    EXPECT_EQ(o.command, Options::Command::Run);
    EXPECT_EQ(o.scene, "Bus");
    EXPECT_EQ(*o.frames, 5);
    EXPECT_EQ(o.seed, 9u);
    EXPECT_FLOAT_EQ(o.frameDt, 0.02f);
    EXPECT_EQ(o.logLevel, engine::LogLevel::Error);
    ASSERT_TRUE(shamble_app::ParseOptions({"types", "Door"}, o, err)) << err;
    EXPECT_EQ(o.command, Options::Command::Types);
    // The types command keeps its type name in the same field that run uses for the scene.
    EXPECT_EQ(o.scene, "Door");
    ASSERT_TRUE(shamble_app::ParseOptions({"play", "--seconds", "2.5", "--input", "x.txt", "--sound-log"}, o, err)) << err;
    EXPECT_DOUBLE_EQ(*o.seconds, 2.5);
    EXPECT_EQ(o.inputFile, "x.txt");
    EXPECT_TRUE(o.soundLog);
    ASSERT_TRUE(shamble_app::ParseOptions({"run", "Bus", "--input", "clicks.json"}, o, err)) << err;
    EXPECT_EQ(o.inputFile, "clicks.json");
    ASSERT_TRUE(shamble_app::ParseOptions({"play"}, o, err)) << err;
    EXPECT_FALSE(o.window);
    ASSERT_TRUE(shamble_app::ParseOptions({"play", "--window", "--size", "800x600", "--fullscreen", "--screenshot", "a.png"}, o, err)) << err;
    EXPECT_TRUE(o.window);
    EXPECT_EQ(o.windowWidth, 800);
    EXPECT_EQ(o.windowHeight, 600);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.screenshot, "a.png");
    ASSERT_TRUE(shamble_app::ParseOptions({"run", "Bus", "--window"}, o, err)) << err;
    // The parse before this one left 800x600 in the same object; getting 1280x720 shows that a
    // call starts again from the defaults.
    EXPECT_EQ(o.windowWidth, 1280);
    EXPECT_EQ(o.windowHeight, 720);

    // The rows cover a missing or unknown command, a missing scene or value, and numbers out of
    // range or with trailing text, as in 3x. The rest are options that do not fit the command or
    // each other: --frames excludes --seconds, and --size is refused without --window even when it
    // names the default size.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"fly"},
        {"run"},
        {"run", "--frames", "3"},
        {"run", "S", "--frames"},
        {"run", "S", "--frames", "-1"},
        {"run", "S", "--frames", "3x"},
        {"run", "S", "--seed", "-5"},
        {"run", "S", "--fixed-dt", "0"},
        {"run", "S", "--fixed-dt", "nan"},
        {"run", "S", "--log", "loud"},
        {"run", "S", "--sound-log"},  // play only
        {"run", "S", "--input"},
        {"run", "S", "--frames", "2", "--seconds", "1"},
        {"play", "--bogus"},
        {"play", "--window", "--size", "800"},
        {"play", "--window", "--size", "0x600"},
        {"play", "--window", "--size", "800x-1"},
        {"play", "--window", "--size", "800x600x2"},
        {"play", "--window", "--screenshot"},
        {"play", "--screenshot", "a.png"},  // window only
        {"play", "--size", "1280x720"},
        {"run", "S", "--fullscreen"},
    };
    for (auto& args : bad) {
        std::string joined;
        for (auto& a : args) joined += a + " ";
        // Emptied for each row, so that the message of an earlier row cannot satisfy the check
        // below.
        err.clear();
        EXPECT_FALSE(shamble_app::ParseOptions(args, o, err)) << joined;
        EXPECT_FALSE(err.empty()) << joined;
    }
}

TEST(ShambleRun, BusSelfTestPrintsTheDeliveryOrder) {
    RunResult r = RunShamble("run BusSelfTest --frames 5");
    EXPECT_EQ(r.exitCode, 0) << r.all;
    // The deliveries stand between one start line and the next, so a message sent in a start
    // arrives before the next component starts. A hears its own TestData, but not the TestData2
    // that B sends later. The lists are compared whole, so an extra line fails too.
    const std::vector<std::string> expected = {
        "A start",         "A received TestData",  "B received TestData", "C received TestData", "B start",
        "B received TestData2", "C received TestData2", "C start",          "C received TestData3",
    };
    EXPECT_EQ(r.lines, expected) << r.all;
}

TEST(ShambleRun, LimitSceneHitsTheNestingLimitOnce) {
    RunResult r = RunShamble("run BusSelfTestLimit --frames 3");
    EXPECT_EQ(r.exitCode, 0) << r.all;
    // One start line, 100 nested deliveries and one error make 102.
    ASSERT_EQ(r.lines.size(), 102u) << r.all;
    EXPECT_EQ(r.lines[0], "D start");
    for (int i = 1; i <= 100; ++i) EXPECT_EQ(r.lines[i], "D received TestData, you should see an infinite exception later") << i;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // line begins with the text; what follows it is free.
    EXPECT_EQ(r.lines[101].rfind("[error] MAX_INFINITE_BREAK reached!", 0), 0u) << r.lines[101];
}

TEST(ShambleRun, PlayStartsInTheMenuAndLogLevelsFilter) {
    RunResult play = RunShamble("play --seconds 0.1");
    EXPECT_EQ(play.exitCode, 0) << play.all;
    ASSERT_FALSE(play.lines.empty());
    EXPECT_EQ(play.lines.back().rfind("summary: level MainMenu, outcome menu,", 0), 0u) << play.all;
    RunResult quiet = RunShamble("run BusSelfTestLimit --frames 2 --log error");
    // The start line and the 100 deliveries are below error level and drop out, which leaves the
    // limit error alone.
    ASSERT_EQ(quiet.lines.size(), 1u) << quiet.all;
    EXPECT_NE(quiet.lines[0].find("MAX_INFINITE_BREAK"), std::string::npos);
}

TEST(ShambleRun, AWindowWithoutADisplayIsOneClearErrorAndExitCodeOne) {
    // The variables are removed for the child process only, so the result is the same on a desktop
    // and on a machine without a display. SDL_VIDEODRIVER goes as well, since it could select a
    // driver that needs no display.
    RunResult r = RunShamble("play --window --frames 3", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    EXPECT_EQ(r.exitCode, 1) << r.all;
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), "shamble: cannot draw in a window: no display to open a window on (DISPLAY is not set; "
                              "run under xvfb-run for a virtual one)")
        << r.all;
    EXPECT_EQ(r.all.find("summary:"), std::string::npos) << "nothing ran";
}

TEST(ShambleRun, PlayRidesFromTheMenuIntoTheLevelWhereAPlayerWhoNeverFiresLoses) {
    // A fresh settings folder: no stored checkpoint, so New Game loads at once.
    // The idle script only starts a new game; the first walkers come up and
    // the player, who never fires, is killed about half a minute in.
    const std::string dir = ::testing::TempDir() + "shamble-play-settings";
    std::filesystem::remove_all(dir);
    // The 33 seconds leave a little room after the death, which comes about half a minute in.
    RunResult play = RunShamble("play --sound-log --seconds 33 --input " SHAMBLE_ASSET_DIR "/input/NewGameIdle.json", "SHAMBLE_SETTINGS_DIR=" + dir);
    EXPECT_EQ(play.exitCode, 0) << play.all;
    // Each text must equal a complete line, but the order of the four is not checked.
    for (const char* line : {"Send current level data", "Got current level data Level01", "Level01: the ride begins",
                             "Player was killed by zombie!"})
        EXPECT_NE(std::find(play.lines.begin(), play.lines.end(), line), play.lines.end()) << line << "\n" << play.all;
    EXPECT_EQ(play.all.find("[error]"), std::string::npos) << play.all;
    ASSERT_FALSE(play.lines.empty());
    // The comma after the 0 is part of the match, so the kill count has to be exactly 0.
    EXPECT_EQ(play.lines.back().rfind("summary: level Level01, outcome lost, kills 0,", 0), 0u) << play.all;
    std::filesystem::remove_all(dir);
}

namespace {

// The number after "NAME " in the summary line, or -1.
int SummaryCount(const std::string& summary, const std::string& name) {
    // The comma and space in front and the space behind make the name match as a whole field, not
    // as part of a longer one.
    const std::size_t at = summary.find(", " + name + " ");
    if (at == std::string::npos) return -1;
    // Skips the comma and space, the name and the space after it. For \", walker 12\" that is 6 +
    // 3 = 9 characters, which lands on the 1; atoi then stops at the first character that is no
    // digit.
    return std::atoi(summary.c_str() + at + name.size() + 3);
}

}  // namespace

TEST(ShambleRun, DefaultPlayFightsTheLevelToTheEndAndPlaysAgainOverTheCheckpoint) {
    // A fresh settings folder first: New Game loads at once. The second run
    // finds the checkpoint the first stored, so New Game asks to confirm.
    const std::string dir = ::testing::TempDir() + "shamble-default-play";
    std::filesystem::remove_all(dir);
    // The settings folder is deliberately kept between the two rounds, because the second needs
    // the checkpoint stored in it.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "fresh settings" : "a checkpoint stored");
        // No frame or time limit is given, so the run has to end by itself.
        RunResult play = RunShamble("play", "SHAMBLE_SETTINGS_DIR=" + dir);
        EXPECT_EQ(play.exitCode, 0) << play.all;
        EXPECT_EQ(play.all.find("[warning]"), std::string::npos) << play.all;
        EXPECT_EQ(play.all.find("[error]"), std::string::npos) << play.all;
        ASSERT_FALSE(play.lines.empty());
        const std::string& summary = play.lines.back();
        EXPECT_EQ(summary.rfind("summary: level Level01, outcome won,", 0), 0u) << play.all;
        // Only the first round is asked for kinds, pickups, props and the checkpoint line; the
        // second must win without warnings or errors and stop in time.
        if (run == 0) {
            for (const char* kind : {"walker", "runner", "fatty", "spitter"})
                EXPECT_GE(SummaryCount(summary, kind), 1) << kind << ": " << summary;
            EXPECT_GE(SummaryCount(summary, "pickups"), 1) << summary;
            EXPECT_GE(SummaryCount(summary, "props"), 1) << summary;
            EXPECT_NE(std::find(play.lines.begin(), play.lines.end(), "Level01: checkpoint at the crossing"),
                      play.lines.end())
                << play.all;
        }
        // It stops soon after the win, not at the bound.
        const int frames = SummaryCount(summary, "frames");
        // Also catches a summary without the field, for which SummaryCount gives -1.
        EXPECT_GT(frames, 0) << summary;
        EXPECT_LT(frames, 300 * 60) << summary;
    }
    std::filesystem::remove_all(dir);
}

TEST(ShambleRun, SameSeedAndScriptGiveTheSameLog) {
    std::string logs[2];
    for (int run = 0; run < 2; ++run) {
        // Each run gets its own emptied folder: a checkpoint left by the first would change how
        // the second starts, and with it the log.
        const std::string dir = ::testing::TempDir() + "shamble-same-log-" + std::to_string(run);
        std::filesystem::remove_all(dir);
        logs[run] = RunShamble("play --seed 7 --sound-log", "SHAMBLE_SETTINGS_DIR=" + dir).all;
        std::filesystem::remove_all(dir);
    }
    // Two runs that failed in the same way would also give equal logs, so the first has to have
    // reached the level.
    EXPECT_NE(logs[0].find("summary: level Level01"), std::string::npos) << logs[0];
    EXPECT_TRUE(logs[0] == logs[1]) << "first run:\n" << logs[0] << "\nsecond run:\n" << logs[1];
}

TEST(ShambleRun, TypesListsEveryRegisteredTypeWithDefaults) {
    // Making a default of every registered type must not crash anything.
    RunResult all = RunShamble("types");
    EXPECT_EQ(all.exitCode, 0) << all.all;
    EXPECT_NE(all.all.find("\"name\": \"TestMessageSystem.D\""), std::string::npos);
    RunResult one = RunShamble("types CallFunctionOnAwake");
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_NE(one.all.find("\"type\": \"EventList\""), std::string::npos) << one.all;
    EXPECT_EQ(RunShamble("types NoSuchType").exitCode, 1);
}

TEST(ShambleRun, ErrorsGiveAMessageAndAFailingExitCode) {
    struct Case {
        const char* args;
        const char* env;
        const char* fragment;
        int code;
    };
    // Code 2 goes with a command line refused for its options or paths, code 1 with a scene that
    // cannot be loaded. The SHAMBLE_ASSETS row names a folder that exists, so it gets past the
    // folder check and fails only at the scene file.
    const Case cases[] = {
        {"run NoSuchScene", "", "Scene \"NoSuchScene\" not found", 1},
        {"run ../../etc/passwd", "", "is refused", 1},
        {"run BusSelfTest --frames lots", "", "--frames needs a whole number", 2},
        {"sing", "", "unknown command \"sing\"", 2},
        {"run BusSelfTest --assets /nonexistent-dir", "", "the assets folder \"/nonexistent-dir\" does not exist", 2},
        {"run BusSelfTest", "SHAMBLE_ASSETS=/tmp", "Scene \"BusSelfTest\" not found (no file /tmp/scenes/BusSelfTest.json)", 1},
        {"play --input /nonexistent-file", "", "the input script \"/nonexistent-file\" does not exist", 2},
    };
    for (const Case& c : cases) {
        RunResult r = RunShamble(c.args, c.env);
        EXPECT_EQ(r.exitCode, c.code) << c.args << "\n" << r.all;
        EXPECT_NE(r.all.find(c.fragment), std::string::npos) << c.args << "\n" << r.all;
    }
}

}  // namespace
