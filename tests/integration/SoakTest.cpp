// The short soak: the program plays the bundled level round after round
// (menu, level, win or loss, back to the menu the game's own way), and
// afterwards the settings file is sound and holds what the game stored.
#include "RunProgram.h"
#include "engine/store/SavedSettings.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using shamble_test::RunResult;

struct SettingsDir {
    std::filesystem::path dir;
    SettingsDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "shamble-soak-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
    }
    ~SettingsDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// PRAGMA integrity_check of a database file, opened read-only: "ok" when sound.
std::string IntegrityCheck(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const std::string why = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        return why;
    }
    std::string result;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (!result.empty()) result += "; ";
            result += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
    } else {
        result = sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

double MiBAfter(const std::string& line, const std::string& label) {
    const std::size_t at = line.find(label);
    return at == std::string::npos ? -1 : std::atof(line.c_str() + at + label.size());
}

TEST(Soak, RoundsGoBackToTheMenuAndPlayAgainWithFlatMemoryAndASoundSettingsFile) {
    SettingsDir settings;
    // A player's stored volumes, which the game reads at start and keeps.
    engine::SavedSettings::UseDirectory(settings.dir);
    ASSERT_TRUE(engine::SavedSettings::SetFloat("audio.bus.bgm", 0.25f));
    ASSERT_TRUE(engine::SavedSettings::SetFloat("audio.bus.ui", 0.75f));
    engine::SavedSettings::Close();
    const RunResult r = shamble_test::RunCommand("SHAMBLE_SETTINGS_DIR='" + settings.dir.string() + "' " SHAMBLE_BIN
                                                 " play --loop 3 --rss-every 30");
    EXPECT_EQ(r.exitCode, 0) << r.all;
    EXPECT_EQ(r.all.find("[error]"), std::string::npos) << r.all;
    EXPECT_EQ(r.all.find("[warning]"), std::string::npos) << r.all;

    // Every round is decided, and each one is a new game from the menu.
    const std::vector<std::string> rounds = shamble_test::LinesStarting(r, "round ");
    ASSERT_EQ(rounds.size(), 3u) << r.all;
    const std::regex decided(R"(round (\d+): level Level01, outcome (won|lost), kills (\d+), .*, frames (\d+), game seconds [0-9.]+, rss ([0-9.]+) MiB, heap in use ([0-9.]+) MiB)");
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(rounds[i], m, decided)) << rounds[i];
        EXPECT_EQ(std::stoul(m[1]), i + 1) << rounds[i];
        EXPECT_GT(std::stoi(m[3]), 0) << "a round without kills was no new game: " << rounds[i];
    }
    int rideStarts = 0;
    for (const std::string& line : r.lines) rideStarts += line == "Level01: the ride begins";
    EXPECT_EQ(rideStarts, 3) << r.all;
    EXPECT_FALSE(shamble_test::LinesStarting(r, "rss: game seconds 30.0,").empty()) << r.all;

    ASSERT_FALSE(r.lines.empty());
    const std::string& summary = r.lines.back();
    ASSERT_EQ(summary.rfind("summary: rounds 3, ", 0), 0u) << r.all;
    // No growth from round to round: the last round ends where the first did,
    // give or take the allocator's slack.
    const double first = MiBAfter(summary, "first round "), last = MiBAfter(summary, "last round ");
    ASSERT_GT(first, 0) << summary;
    EXPECT_LE(last, first * 1.05 + 2.0) << summary;

    // The settings file is sound and reads back what it held and what the
    // last round left: a win erases the progress, a loss keeps its checkpoint.
    const std::filesystem::path file = settings.dir / "settings.db";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(IntegrityCheck(file), "ok");
    engine::SavedSettings::UseDirectory(settings.dir);
    EXPECT_EQ(engine::SavedSettings::GetFloat("audio.bus.bgm", -1), 0.25f);
    EXPECT_EQ(engine::SavedSettings::GetFloat("audio.bus.ui", -1), 0.75f);
    if (rounds.back().find("outcome won") != std::string::npos) {
        EXPECT_FALSE(engine::SavedSettings::HasKey("checkpoint_level"));
        EXPECT_FALSE(engine::SavedSettings::HasKey("Level01_checkpoint"));
    } else {
        EXPECT_EQ(engine::SavedSettings::GetString("checkpoint_level", "-"), "Level01");
        EXPECT_GE(engine::SavedSettings::GetInt("Level01_checkpoint", -1), 0);
    }
    engine::SavedSettings::Close();
}

TEST(Soak, LostRoundsGoBackToTheMenuByThemselves) {
    // A player who never fires loses; the game takes the loss back to the
    // menu itself, and the next round is a new game again.
    SettingsDir settings;
    const RunResult r = shamble_test::RunCommand("SHAMBLE_SETTINGS_DIR='" + settings.dir.string() + "' " SHAMBLE_BIN
                                                 " play --loop 2 --input " SHAMBLE_ASSET_DIR "/input/NewGameIdle.json");
    EXPECT_EQ(r.exitCode, 0) << r.all;
    EXPECT_EQ(r.all.find("[error]"), std::string::npos) << r.all;
    EXPECT_EQ(r.all.find("[warning]"), std::string::npos) << r.all;
    const std::vector<std::string> rounds = shamble_test::LinesStarting(r, "round ");
    ASSERT_EQ(rounds.size(), 2u) << r.all;
    for (const std::string& line : rounds)
        EXPECT_NE(line.find(": level Level01, outcome lost, kills 0,"), std::string::npos) << line;
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back().rfind("summary: rounds 2, won 0, lost 2, ", 0), 0u) << r.all;
    EXPECT_EQ(IntegrityCheck(settings.dir / "settings.db"), "ok");
}

}  // namespace
