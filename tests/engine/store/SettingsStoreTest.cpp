#include "engine/core/Log.h"
#include "engine/store/SavedSettings.h"
#include "engine/store/SettingsStore.h"
#include "FaultyDisk.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::LogLevel;
using engine::SettingsStore;

namespace {

// Long enough for any commit on a loaded machine: a flush expected to land
// must not fail on a slow disk (a failing disk returns after one attempt).
constexpr std::chrono::seconds kAmple{60};

// A fresh folder per test, removed afterwards.
class StoreTest : public ::testing::Test {
protected:
    StoreTest() {
        std::string tmpl = (fs::temp_directory_path() / "shamble-store-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        file = dir / "settings.db";
    }
    ~StoreTest() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string ReadAll(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A value as it stands in the file, read past any store.
    std::optional<long long> OnDisk(const std::string& key) {
        sqlite3* db = nullptr;
        std::optional<long long> out;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* q = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?1", -1, &q, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(q, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(q) == SQLITE_ROW) out = sqlite3_column_int64(q, 0);
            }
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
        return out;
    }
    fs::path dir, file;
    LogCapture log;
};

// A second program holding the file: an exclusive transaction on a
// connection of its own, released on Release or destruction.
class OtherProgram {
public:
    explicit OtherProgram(const fs::path& file) {
        sqlite3_open(file.c_str(), &db_);
        locked_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~OtherProgram() { Release(); sqlite3_close(db_); }
    bool locked() const { return locked_; }
    void Release() {
        if (locked_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        locked_ = false;
    }

private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
};

TEST_F(StoreTest, ValuesOfEachKindSurviveReopening) {
    {
        SettingsStore s(file);
        ASSERT_TRUE(s.persistent());
        EXPECT_TRUE(s.SetInt("checkpoint", 7));
        EXPECT_TRUE(s.SetFloat("bgm", 0.25f));
        EXPECT_TRUE(s.SetString("checkpoint_level", "Level02"));
        EXPECT_TRUE(s.SetInt("overwritten", 1));
        EXPECT_TRUE(s.SetString("overwritten", "now text"));
        EXPECT_TRUE(s.Save());
    }
    SettingsStore s(file);
    EXPECT_EQ(s.GetInt("checkpoint", -1), 7);
    EXPECT_FLOAT_EQ(s.GetFloat("bgm", -1), 0.25f);
    EXPECT_EQ(s.GetString("checkpoint_level"), "Level02");
    EXPECT_EQ(s.GetString("overwritten"), "now text");
    // A key of another kind reads as missing, like an absent one.
    struct Case { const char* key; } cases[] = {{"checkpoint_level"}, {"bgm"}, {"missing"}};
    for (auto c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(s.GetInt(c.key, -5), -5);
    }
    EXPECT_FLOAT_EQ(s.GetFloat("checkpoint", 9.0f), 9.0f);
    EXPECT_FALSE(s.FindFloat("missing").has_value());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(StoreTest, DeletesAreCommittedToo) {
    {
        SettingsStore s(file);
        s.SetInt("a", 1);
        s.SetInt("b", 2);
        s.SetInt("c", 3);
        EXPECT_TRUE(s.DeleteKey("a"));
        EXPECT_TRUE(s.DeleteKey("never there"));
        EXPECT_FALSE(s.HasKey("a"));
    }
    {
        SettingsStore s(file);
        EXPECT_FALSE(s.HasKey("a"));
        EXPECT_TRUE(s.HasKey("b"));
        EXPECT_TRUE(s.DeleteAll());
        EXPECT_FALSE(s.HasKey("b"));
    }
    SettingsStore s(file);
    EXPECT_FALSE(s.HasKey("b"));
    EXPECT_FALSE(s.HasKey("c"));
}

// The writer starts with the first change, whichever way it comes: a store
// that only reads leaves the file alone, and a group that holds a store's
// first changes still reaches the disk.
TEST_F(StoreTest, FirstChangesReachTheDiskHoweverTheyCome) {
    {
        SettingsStore s(file);
        s.SetInt("checkpoint", 1);
        ASSERT_TRUE(s.Save());
    }
    const std::string before = ReadAll(file);
    {
        SettingsStore s(file);
        EXPECT_EQ(s.GetInt("checkpoint", -1), 1);
        EXPECT_TRUE(s.Save());
    }
    EXPECT_EQ(ReadAll(file), before);
    {
        SettingsStore s(file);
        s.BeginGroup();
        s.SetInt("checkpoint", 2);
        s.SetString("checkpoint_level", "Level02");
        s.EndGroup();
        EXPECT_TRUE(s.Save());
        EXPECT_EQ(OnDisk("checkpoint"), 2);
    }
    {
        SettingsStore s(file);
        s.BeginGroup();
        s.SetInt("checkpoint", 3);
        s.EndGroup();
    }  // closed without a flush of its own
    SettingsStore s(file);
    EXPECT_EQ(s.GetInt("checkpoint", -1), 3);
    EXPECT_EQ(s.GetString("checkpoint_level"), "Level02");
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(StoreTest, KeysAndValuesAreDataNotSql) {
    const std::string nasty = "x'); DROP TABLE settings; --";
    {
        SettingsStore s(file);
        EXPECT_TRUE(s.SetString(nasty, nasty));
        EXPECT_TRUE(s.SetInt("plain", 4));
    }
    SettingsStore s(file);
    EXPECT_EQ(s.GetString(nasty), nasty);
    EXPECT_EQ(s.GetInt("plain"), 4);
}

// Files that cannot serve as the store are moved aside untouched, the error
// is logged and the game starts on defaults with a working fresh file.
TEST_F(StoreTest, BrokenFilesAreMovedAsideAndDefaultsApply) {
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
    } cases[] = {
        {"garbage text", [](const fs::path& p) {
             std::ofstream(p) << std::string(5000, 'z') << "not a database at all";
         }},
        {"mangled header", [](const fs::path& p) {
             { SettingsStore s(p); s.SetInt("lost", 1); }
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.write("GARBAGEGARBAGE!!", 16);
         }},
        {"another program's table", [](const fs::path& p) {
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE settings (name TEXT, blob BLOB)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"a folder in its place", [](const fs::path& p) { fs::create_directory(p); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        for (auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path(), ec);
        c.make(file);
        const bool wasFolder = fs::is_directory(file);
        const std::string before = wasFolder ? "" : ReadAll(file);
        log.Clear();
        {
            SettingsStore s(file);
            EXPECT_EQ(log.Count(LogLevel::Error), 1);
            EXPECT_TRUE(log.Contains(LogLevel::Error, "unreadable"));
            ASSERT_FALSE(s.movedAside().empty());
            EXPECT_TRUE(log.Contains(s.movedAside().string()));
            ASSERT_TRUE(fs::exists(s.movedAside()));
            if (!wasFolder) {
                EXPECT_EQ(ReadAll(s.movedAside()), before);
            }
            EXPECT_TRUE(s.persistent());
            EXPECT_FALSE(s.HasKey("lost"));
            EXPECT_EQ(s.GetInt("volume", 3), 3);
            EXPECT_TRUE(s.SetInt("volume", 8));
        }
        SettingsStore again(file);
        EXPECT_EQ(again.GetInt("volume"), 8);
        EXPECT_TRUE(again.movedAside().empty());
    }
}

// A writer killed in the middle of many commits: the file opens cleanly and
// holds the last committed value, never a half-written one.
TEST_F(StoreTest, WriterKilledMidWriteLeavesLastCommittedValue) {
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipefd[0]);
        SettingsStore s(file);
        for (int i = 1; i < 1000000; ++i) {
            // Two keys that must agree after any kill: each is its own commit,
            // so "text" may lag "counter" by at most one.
            if (!s.SetInt("counter", i)) _exit(2);
            if (!s.SetString("text", std::string(200 + i % 50, static_cast<char>('a' + i % 26)))) _exit(2);
            if (!s.Flush(kAmple)) _exit(2);  // reported only once committed
            if (write(pipefd[1], &i, sizeof i) != sizeof i) _exit(3);
        }
        _exit(0);
    }
    close(pipefd[1]);
    int last = 0, got = 0;
    while (last < 150 && read(pipefd[0], &got, sizeof got) == sizeof got) last = got;
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    while (read(pipefd[0], &got, sizeof got) == sizeof got) last = got;
    close(pipefd[0]);

    SettingsStore s(file);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_TRUE(s.movedAside().empty());
    const int counter = s.GetInt("counter", -1);
    // Everything reported committed is there; at most the one step the child
    // had not reported yet comes on top.
    EXPECT_GE(counter, last);
    EXPECT_LE(counter, last + 1);
    const std::string text = s.GetString("text");
    const int textStep = text == std::string(200 + counter % 50, static_cast<char>('a' + counter % 26)) ? counter : counter - 1;
    EXPECT_EQ(text, std::string(200 + textStep % 50, static_cast<char>('a' + textStep % 26)));
}

// Whatever the disk does, the game reads back what it set; the failure is
// logged once per spell, the change retried, and it lands once the disk
// takes writes again.
TEST_F(StoreTest, DiskThatRefusesWritesLosesNothingForTheRun) {
    struct Case {
        const char* name;
        bool refuseBeforeOpen;  // else: the disk turns read-only mid-run
    } cases[] = {{"read-only file and folder from the start", true}, {"folder turns read-only mid-run", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(file, ec);
        { SettingsStore s(file); s.SetInt("Level01_checkpoint", 2); }
        log.Clear();
        shamble_test::FaultyDisk disk;
        disk.Refuse(c.refuseBeforeOpen);
        SettingsStore s(file);
        EXPECT_TRUE(s.persistent());  // reading still works
        EXPECT_EQ(s.GetInt("Level01_checkpoint"), 2);
        if (!c.refuseBeforeOpen) {
            // The writer's connection is open and has committed before.
            s.SetFloat("bgm", 0.5f);
            ASSERT_TRUE(s.Flush(kAmple));
        }
        disk.Refuse(true);
        EXPECT_TRUE(s.SetInt("Level01_checkpoint", 5));
        EXPECT_TRUE(s.SetFloat("sfx", 0.0f));
        EXPECT_EQ(s.GetInt("Level01_checkpoint"), 5);
        EXPECT_FALSE(s.Flush());
        // More writes and attempts in the same spell: still one error.
        for (int i = 6; i <= 8; ++i) {
            s.SetInt("Level01_checkpoint", i);
            EXPECT_FALSE(s.Flush());
        }
        EXPECT_EQ(s.GetInt("Level01_checkpoint"), 8);
        EXPECT_FLOAT_EQ(s.GetFloat("sfx", 1.0f), 0.0f);
        // What waits is one change per key, however long the spell.
        EXPECT_EQ(s.pending(), 2u);
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_TRUE(log.Contains(LogLevel::Error, file.string()));
        EXPECT_EQ(OnDisk("Level01_checkpoint"), 2);
        // The disk recovers: the kept changes land, one line says so.
        disk.Refuse(false);
        EXPECT_TRUE(s.Flush(kAmple));
        EXPECT_EQ(s.pending(), 0u);
        EXPECT_EQ(OnDisk("Level01_checkpoint"), 8);
        EXPECT_EQ(log.Count(LogLevel::Info, "Saved settings: saving in " + file.string() + " works again"), 1);
        // A second spell is a second error.
        disk.Refuse(true);
        s.SetInt("Level01_checkpoint", 9);
        EXPECT_FALSE(s.Flush());
        EXPECT_EQ(log.Count(LogLevel::Error), 2);
        disk.Refuse(false);
        EXPECT_TRUE(s.Flush(kAmple));
        EXPECT_EQ(OnDisk("Level01_checkpoint"), 9);
        EXPECT_EQ(log.Count(LogLevel::Error), 2);
    }
}

// The file (or its whole folder) deleted while the game runs is made again,
// holding every value of the run, and later values land in it.
TEST_F(StoreTest, FileDeletedMidRunIsMadeAgain) {
    for (bool folderToo : {false, true}) {
        SCOPED_TRACE(folderToo ? "folder deleted" : "file deleted");
        fs::path sub = dir / (folderToo ? "gone" : "kept");
        file = sub / "settings.db";
        SettingsStore s(file);
        s.SetInt("Level01_checkpoint", 3);
        s.SetFloat("bgm", 0.5f);
        ASSERT_TRUE(s.Flush(kAmple));
        ASSERT_EQ(OnDisk("Level01_checkpoint"), 3);
        if (folderToo)
            fs::remove_all(sub);
        else
            fs::remove(file);
        s.SetInt("Level01_checkpoint", 4);
        EXPECT_TRUE(s.Flush(kAmple));
        EXPECT_EQ(OnDisk("Level01_checkpoint"), 4);
        s.SetString("checkpoint_level", "Level01");
        EXPECT_TRUE(s.Flush(kAmple));
        SettingsStore again(file);
        EXPECT_EQ(again.GetInt("Level01_checkpoint"), 4);
        EXPECT_FLOAT_EQ(again.GetFloat("bgm"), 0.5f);
        EXPECT_EQ(again.GetString("checkpoint_level"), "Level01");
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Another program holding the file never holds up a setter: the call returns
// with the change still queued, the value reads back at once, no write is
// tried on the caller's thread (only the open at start reads the file there),
// and the change lands after the lock is released and a flush.
TEST_F(StoreTest, LockedFileNeverHoldsUpTheCaller) {
    struct Case {
        const char* name;
        bool lockAtStart;
    } cases[] = {{"locked while running", false}, {"locked at start", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(file, ec);
        { SettingsStore s(file); s.SetInt("Level01_checkpoint", 1); s.SetFloat("bgm", 0.25f); }
        log.Clear();
        std::optional<OtherProgram> other;
        if (c.lockAtStart) other.emplace(file);
        shamble_test::FaultyDisk disk;
        const auto self = std::this_thread::get_id();
        const int opensBefore = disk.OpensOn(self);
        SettingsStore s(file);
        EXPECT_EQ(disk.OpensOn(self), opensBefore + 1);
        if (c.lockAtStart) {
            ASSERT_TRUE(other->locked());
            // The file could not be read: defaults for this run, said once.
            EXPECT_FALSE(s.persistent());
            EXPECT_EQ(log.Count(LogLevel::Error), 1);
            EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot read " + file.string()));
        } else {
            EXPECT_EQ(s.GetInt("Level01_checkpoint"), 1);
            other.emplace(file);
            ASSERT_TRUE(other->locked());
        }
        const int opensBeforeWrites = disk.OpensOn(self);
        EXPECT_TRUE(s.SetInt("Level01_checkpoint", 2));
        EXPECT_TRUE(s.SetString("checkpoint_level", "Level01"));
        EXPECT_EQ(s.pending(), 2u);
        EXPECT_EQ(s.GetInt("Level01_checkpoint"), 2);
        EXPECT_EQ(s.GetString("checkpoint_level"), "Level01");
        EXPECT_FALSE(s.Flush());
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
        other->Release();
        EXPECT_TRUE(s.Flush(kAmple));
        EXPECT_EQ(disk.OpensOn(self), opensBeforeWrites);
        EXPECT_EQ(OnDisk("Level01_checkpoint"), 2);
        EXPECT_EQ(log.Count(LogLevel::Info, "Saved settings: saving in " + file.string() + " works again"), 1);
        other.reset();
        SettingsStore again(file);
        EXPECT_EQ(again.GetInt("Level01_checkpoint"), 2);
        EXPECT_EQ(again.GetString("checkpoint_level"), "Level01");
        EXPECT_FLOAT_EQ(again.GetFloat("bgm"), 0.25f);  // untouched keys stay
    }
}

// At exit a disk that never recovers costs one bounded flush: the store
// closes, says what was not saved, and the file keeps its last commit.
TEST_F(StoreTest, ExitWithADiskThatNeverRecoversIsBounded) {
    { SettingsStore s(file); s.SetInt("Level01_checkpoint", 2); }
    {
        shamble_test::FaultyDisk disk;
        disk.Refuse(true);
        {
            SettingsStore s(file);
            s.SetInt("Level01_checkpoint", 6);
            s.SetFloat("sfx", 0.0f);
        }
        ASSERT_EQ(log.Count(LogLevel::Error), 2);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot save in " + file.string()));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "2 change(s) could not be saved in " + file.string() + " before exit"));
    }
    EXPECT_EQ(OnDisk("Level01_checkpoint"), 2);
    SettingsStore s(file);
    EXPECT_EQ(s.GetInt("Level01_checkpoint"), 2);
}

TEST_F(StoreTest, FacadeFindsItsFolder) {
    struct Env { const char* chosen; const char* settingsDir; const char* xdg; const char* home; std::string expect; };
    const std::string d = dir.string();
    Env cases[] = {
        {"/opt/cli", "/tmp/env", "/xdg", "/home/u", "/opt/cli"},
        {nullptr, "/tmp/env", "/xdg", "/home/u", "/tmp/env"},
        {nullptr, nullptr, "/xdg", "/home/u", "/xdg/shamble"},
        {nullptr, nullptr, "relative/xdg", "/home/u", "/home/u/.local/share/shamble"},
        {nullptr, nullptr, nullptr, "/home/u", "/home/u/.local/share/shamble"},
    };
    auto keep = [](const char* n) { const char* v = std::getenv(n); return v ? std::optional<std::string>(v) : std::nullopt; };
    auto s1 = keep("SHAMBLE_SETTINGS_DIR"), s2 = keep("XDG_DATA_HOME"), s3 = keep("HOME");
    auto set = [](const char* n, const char* v) { v ? setenv(n, v, 1) : unsetenv(n); };
    for (auto& c : cases) {
        SCOPED_TRACE(c.expect);
        engine::SavedSettings::UseDirectory(c.chosen ? c.chosen : "");
        set("SHAMBLE_SETTINGS_DIR", c.settingsDir);
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(engine::SavedSettings::Directory(), fs::path(c.expect));
    }
    set("SHAMBLE_SETTINGS_DIR", s1 ? s1->c_str() : nullptr);
    set("XDG_DATA_HOME", s2 ? s2->c_str() : nullptr);
    set("HOME", s3 ? s3->c_str() : nullptr);

    engine::SavedSettings::UseDirectory(dir);
    EXPECT_TRUE(engine::SavedSettings::SetString("checkpoint_level", "Level01"));
    engine::SavedSettings::Close();
    EXPECT_EQ(engine::SavedSettings::GetString("checkpoint_level"), "Level01");
    EXPECT_TRUE(fs::exists(dir / "settings.db"));
    engine::SavedSettings::UseDirectory("");
}

}  // namespace
