#pragma once
// Window tests need a display. With one, a test runs where it is; without
// one it runs itself again in a child process on a virtual display
// (xvfb-run, with Mesa's software OpenGL) and reports how that went; and
// without xvfb-run it is skipped, saying why. Start such a test with
// SHAMBLE_ON_A_DISPLAY().
#include "RunProgram.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace shamble_test {

enum class DisplayRun { Here, RanElsewhere, Skip };

// With a display the test runs here. Without one it runs this same test in
// a child process on a virtual display and reports how that went.
inline DisplayRun OnADisplay(std::string& note) {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return DisplayRun::Here;
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) {
        note = "xvfb-run is not installed (scripts/setup.sh installs it), so there is no display to draw on";
        return DisplayRun::Skip;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // A random first display number keeps parallel tests from racing for one.
    // The system's OpenGL and D-Bus libraries keep allocations to the end
    // of the process (some in a driver unloaded by then), which a sanitizer
    // build would report as leaks of ours; the other checks stay on.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Each child saves in a folder of its own (removed afterwards): tests of
    // one program run in parallel, and one's checkpoint must not show
    // another's Continue button.
    const std::string cmd = "d=$(mktemp -d) && (SHAMBLE_SETTINGS_DIR=\"$d\" ASAN_OPTIONS='" + std::string(asan ? asan : "") +
                            ":detect_leaks=0' xvfb-run -a -n " + std::to_string(100 + getpid() % 800) +
                            " -s '-screen 0 1280x720x24 -nolisten tcp' '" + self + "' --gtest_filter=" +
                            info->test_suite_name() + "." + info->name() + " 2>&1; rc=$?; rm -rf \"$d\"; exit $rc)";
    const auto r = RunCommand(cmd);
    EXPECT_EQ(r.exitCode, 0) << cmd << "\n" << r.all;
    EXPECT_NE(r.all.find("[  PASSED  ] 1 test"), std::string::npos) << r.all;
    return DisplayRun::RanElsewhere;
}

}  // namespace shamble_test

#define SHAMBLE_ON_A_DISPLAY()                                               \
    do {                                                                     \
        std::string note_;                                                   \
        switch (shamble_test::OnADisplay(note_)) {                           \
            case shamble_test::DisplayRun::Here: break;                      \
            case shamble_test::DisplayRun::RanElsewhere: return;             \
            case shamble_test::DisplayRun::Skip: GTEST_SKIP() << note_;      \
        }                                                                    \
    } while (0)
