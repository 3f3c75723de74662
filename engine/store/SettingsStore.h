#pragma once
// A key-value store of saved settings (checkpoints, sound volumes) in one
// SQLite file.
//
// The values the game reads are the ones it set, for the rest of the run,
// whatever the disk does: a setter changes the in-memory value at once and
// queues the change for a writer thread, which commits it on a connection of
// its own and never holds up a frame. Changes queued together are committed
// in one transaction (a checkpoint's level and index land together). A
// commit that fails (file read-only, locked by another program, deleted, its
// folder gone) is kept and retried; the file and its folder are made again
// when they vanished, holding every value of the run. A failure spell is
// logged once, when writes start failing, and once more when they succeed
// again. The log is written on the calling thread by the store's own calls
// (setters, Flush, Poll), never by the writer.
//
// Every commit uses the rollback journal with full syncs, so a process killed
// at any moment leaves the last committed value on disk. A file that cannot
// be read is moved aside (never deleted) and the store starts empty.
//
// A store is used from one thread; its writer touches only its own SQLite
// connection and the queue.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SettingsStore {
public:
    // How long Flush waits by default at a scene change, and the destructor
    // at exit, for queued changes to be committed. Only a slow disk that
    // works waits that long: a failing one returns after one attempt.
    static constexpr std::chrono::milliseconds kSceneChangeFlush{2000};
    static constexpr std::chrono::milliseconds kExitFlush{10000};

    // Opens (or creates) the file and reads it. Never throws and never waits
    // long: when the file cannot be read (locked by another program, folder
    // not writable) the store starts on defaults, says so in the log, and its
    // writer keeps trying to save what the game sets.
    explicit SettingsStore(std::filesystem::path file);
    // Flushes with kExitFlush, then stops the writer; changes still unsaved
    // after that are logged as lost.
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // A getter returns the fallback when the key is missing or holds another kind.
    int GetInt(std::string_view key, int fallback = 0) const;
    float GetFloat(std::string_view key, float fallback = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view fallback = {}) const;
    std::optional<int> FindInt(std::string_view key) const;
    std::optional<float> FindFloat(std::string_view key) const;
    std::optional<std::string> FindString(std::string_view key) const;
    bool HasKey(std::string_view key) const;

    // Each changes the value the game reads at once, queues the change for
    // the disk and returns true without waiting for it.
    bool SetInt(std::string_view key, int value);
    bool SetFloat(std::string_view key, float value);
    bool SetString(std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view key);
    bool DeleteAll();
    // Changes made between BeginGroup and EndGroup reach the writer together
    // and are committed in one transaction: a kill leaves all or none of
    // them. Groups nest; the outermost EndGroup hands the changes over.
    void BeginGroup() { ++groupDepth_; }
    void EndGroup();
    // Waits at most `bound` for every queued change to be committed; when the
    // writer is failing, waits for one more attempt only. True when nothing
    // is left to commit.
    bool Flush(std::chrono::milliseconds bound = kSceneChangeFlush);
    // Flush, and true when the store was read from its file and everything
    // is committed to it.
    bool Save();
    // Logs a failure spell that began or ended since the last call (the
    // setters and Flush do this too).
    void Poll();

    const std::filesystem::path& file() const { return file_; }
    // False when the file could not be read at start (the store began on
    // defaults).
    bool persistent() const { return persistent_; }
    // Where a broken file was moved on open, or empty.
    const std::filesystem::path& movedAside() const { return movedAside_; }
    // Changes queued and not yet committed.
    std::size_t pending() const;

private:
    using Value = std::variant<int, float, std::string>;
    enum Kind { kInt = 0, kFloat = 1, kString = 2 };
    // One queued change: set (value present), delete one key, or delete all.
    struct Change {
        enum Type { kSet, kDelete, kDeleteAll } type;
        std::string key;
        Value value;
        unsigned long long seq = 0;  // order of hand-over to the writer
    };
    // A spell beginning (with its error) or ending, for the caller's log.
    struct Turn {
        bool failing;
        std::string error;
    };

    // Start: read the file on the calling thread. Returns the SQLite code.
    int ReadFile(const std::filesystem::path& path, std::string& error);
    std::filesystem::path MoveAside();
    const Value* Find(std::string_view key) const;
    bool Queue(Change change);
    void HandOver(Change change);  // under mutex_

    // Writer thread.
    void StartWriter();  // on the calling thread, at the first hand-over
    void WriterLoop();
    bool Commit(const std::vector<Change>& batch, std::string& error);
    bool OpenWriter(std::string& error);
    void CloseWriter();
    bool WriteValue(const std::string& key, const Value& v, std::string& error);
    static void Apply(std::map<std::string, Value, std::less<>>& to, const Change& c);

    std::filesystem::path file_;
    std::filesystem::path movedAside_;
    bool persistent_ = false;
    std::map<std::string, Value, std::less<>> values_;  // what the game reads
    int groupDepth_ = 0;
    std::vector<Change> held_;  // changes of an open group

    // Shared with the writer, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // the writer waits on it
    std::condition_variable done_;  // Flush waits on it
    // In hand-over order; a change replaces a queued one of the same key, so
    // a disk that fails for hours holds one entry per key, not one per call.
    // Committed changes leave from the front.
    std::deque<Change> queue_;
    unsigned long long nextSeq_ = 1;
    std::vector<Turn> turns_;       // not yet logged
    std::string lastError_;
    bool failing_ = false;
    bool stop_ = false;
    bool retryNow_ = false;
    unsigned long long attemptsStarted_ = 0;
    unsigned long long attemptsDone_ = 0;

    // The writer's own: its connection and what it holds committed.
    sqlite3* wdb_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    bool writeAll_ = false;  // the file was made again: write every value
    std::map<std::string, Value, std::less<>> committed_;

    std::thread writer_;  // last: started (StartWriter) once everything above is set
};

}  // namespace engine
