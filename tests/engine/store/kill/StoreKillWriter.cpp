// The writer of scripts/kill_test.sh: saves checkpoints and volumes through
// the game's saved-settings store in a loop, and checks a file left by a
// killed run.
//
//   store_kill_writer run DIR    saves step after step of the game's keys;
//                                prints "start N" once the store is open
//                                and "committed N" after each step's flush
//   store_kill_writer check DIR L   the file passes integrity_check, opens
//                                without error, and every key holds the
//                                value of step L (last reported) or L+1 (in
//                                flight when killed); prints the counter read
//
// Each step writes the values of one number N in one group: the checkpoint
// index, its level name, a bus volume and a long text, so a torn, foreign or
// half-landed step shows.
#include "engine/core/Log.h"
#include "engine/store/SavedSettings.h"

#include <sqlite3.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;
using engine::SavedSettings;

constexpr const char* kCounter = "Level01_checkpoint";
constexpr const char* kLevel = "checkpoint_level";
constexpr const char* kVolume = "audio.bus.SFX";
constexpr const char* kText = "kill.text";

std::string LevelOf(int n) { return "Level" + std::to_string(n); }
float VolumeOf(int n) { return static_cast<float>(n % 1000) / 1000.0f; }
std::string TextOf(int n) { return std::string(300 + n % 700, static_cast<char>('a' + n % 26)); }

class ErrorCount : public engine::LogSink {
public:
    void Write(engine::LogLevel level, std::string_view message) override {
        if (level >= engine::LogLevel::Error) {
            ++errors;
            std::fprintf(stderr, "log: %.*s\n", static_cast<int>(message.size()), message.data());
        }
    }
    int errors = 0;
};

int Run(const fs::path& dir) {
    SavedSettings::UseDirectory(dir);
    int n = SavedSettings::GetInt(kCounter, 0);
    std::printf("start %d\n", n);
    std::fflush(stdout);
    for (;;) {
        ++n;
        {
            engine::SavedSettingsGroup step;
            SavedSettings::SetInt(kCounter, n);
            SavedSettings::SetString(kLevel, LevelOf(n));
            SavedSettings::SetFloat(kVolume, VolumeOf(n));
            SavedSettings::SetString(kText, TextOf(n));
        }
        if (!SavedSettings::Flush(std::chrono::seconds(60))) return 1;
        std::printf("committed %d\n", n);
        std::fflush(stdout);
    }
}

int Check(const fs::path& dir, int last) {
    const fs::path file = dir / "settings.db";
    if (fs::exists(file)) {
        sqlite3* db = nullptr;
        std::string verdict = "cannot open";
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_stmt* q = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
                verdict = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
        if (verdict != "ok") {
            std::printf("integrity_check: %s\n", verdict.c_str());
            return 1;
        }
    }
    ErrorCount errors;
    engine::Log::SetStderrLevel(engine::LogLevel::None);
    engine::Log::AddSink(&errors);
    SavedSettings::UseDirectory(dir);
    int bad = 0;
    auto fail = [&](const std::string& what) {
        std::printf("bad: %s (last committed %d)\n", what.c_str(), last);
        ++bad;
    };
    const int n = SavedSettings::GetInt(kCounter, 0);
    if (n != last && n != last + 1) fail("counter " + std::to_string(n));
    // A step lands whole: every key holds the counter's step.
    auto step = [&](const char* key, auto valueOf, auto read) {
        if (n == 0 && !SavedSettings::HasKey(key)) return;
        if (read() != valueOf(n)) fail(std::string("key ") + key);
    };
    step(kLevel, LevelOf, [] { return SavedSettings::GetString(kLevel); });
    step(kVolume, VolumeOf, [] { return SavedSettings::GetFloat(kVolume, -1.0f); });
    step(kText, TextOf, [] { return SavedSettings::GetString(kText); });
    if (!SavedSettings::Store().movedAside().empty()) fail("file moved aside");
    SavedSettings::Close();
    engine::Log::RemoveSink(&errors);
    if (errors.errors > 0) fail("errors logged on open");
    std::printf("%d\n", n);
    return bad == 0 ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "run" && argc == 3) return Run(argv[2]);
    if (mode == "check" && argc == 4) return Check(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: store_kill_writer run DIR | check DIR LAST\n");
    return 2;
}
