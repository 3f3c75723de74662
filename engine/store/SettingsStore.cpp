#include "engine/store/SettingsStore.h"

#include "engine/core/Log.h"
#include <sqlite3.h>
#include <algorithm>
#include <ctime>
#include <system_error>

namespace engine {
namespace fs = std::filesystem;

namespace {
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " kind INTEGER NOT NULL,"
    " value NOT NULL)";
// The rollback journal with full syncs: a commit is on disk before it
// returns, and an interrupted one is rolled back on the next open.
constexpr const char* kPragmas = "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;";

// The read at start may wait this long for another program's commit to end;
// a lock held longer costs no more than this.
constexpr int kStartBusyMs = 50;
// The writer waits this long on a lock per attempt (it is off the frame, but
// Flush and the exit wait for one attempt).
constexpr int kWriterBusyMs = 100;
// Retries of a failing commit back off from the first delay to the last.
constexpr std::chrono::milliseconds kRetryFirst{50};
constexpr std::chrono::milliseconds kRetryLast{1000};

// Codes that mean the file itself is bad (or not ours), as opposed to a
// lock held by another process, which is no reason to move a file away.
bool FileIsBroken(int code) {
    switch (code & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_FORMAT:
        case SQLITE_ERROR:  // schema of another program
        case SQLITE_MISMATCH:
            return true;
        default:
            return false;
    }
}

std::string Stamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

bool Exec(sqlite3* db, const char* sql, std::string& error) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        error = msg ? msg : sqlite3_errstr(rc);
        sqlite3_free(msg);
        return false;
    }
    return true;
}
}  // namespace

SettingsStore::SettingsStore(fs::path file) : file_(std::move(file)) {
    // Each connection's page cache takes its pages as it needs them, not in
    // one block of twenty made (and written through) at the first read: the
    // settings file is a few pages, and the block cost the launch about
    // twenty page faults for memory it never used. SQLite takes this only
    // before its first use in the process (refused, harmlessly, after it).
    static const int configured = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    (void)configured;
    std::string error;
    std::error_code ec;
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    int code = ec ? SQLITE_CANTOPEN : ReadFile(file_, error);
    if (ec) error = "cannot create the folder " + file_.parent_path().string() + ": " + ec.message();
    if (code == SQLITE_OK) {
        persistent_ = true;
    } else if (!ec && FileIsBroken(code) && !(movedAside_ = MoveAside()).empty()) {
        Log::Error("Saved settings: {} is unreadable ({}); moved it to {} and starting on defaults", file_.string(), error,
                   movedAside_.string());
        std::string error2;
        if (ReadFile(file_, error2) == SQLITE_OK) {
            persistent_ = true;
        } else {
            lastError_ = error2;
            failing_ = true;
            Log::Error("Saved settings: cannot create {}: {}; starting on defaults, changes are kept and saved when it works",
                       file_.string(), error2);
        }
    } else {
        // Locked by another program, or a folder we cannot write: nothing is
        // moved, the writer keeps trying with what the game sets.
        lastError_ = error;
        failing_ = true;
        Log::Error("Saved settings: cannot read {}: {}; starting on defaults, changes are kept and saved when it works",
                   file_.string(), error);
    }
    committed_ = values_;
}

void SettingsStore::StartWriter() {
    // Started with the first change: a run that only reads (most launches
    // until the player changes something) makes no thread, no stack and no
    // second copy of the thread-local memory.
    if (!writer_.joinable()) writer_ = std::thread([this] { WriterLoop(); });
}

SettingsStore::~SettingsStore() {
    if (groupDepth_ > 0) {
        groupDepth_ = 1;
        EndGroup();
    }
    Flush(kExitFlush);
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable()) writer_.join();
    Poll();
    const std::size_t lost = queue_.size();
    if (lost > 0)
        Log::Error("Saved settings: {} change(s) could not be saved in {} before exit: {}", lost, file_.string(), lastError_);
}

int SettingsStore::ReadFile(const fs::path& path, std::string& error) {
    values_.clear();
    sqlite3* db = nullptr;
    sqlite3_stmt* read = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail = [&](int code) {
        if (error.empty()) error = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        if (error.empty() || error == "not an error") error = sqlite3_errstr(code);
        if (read) sqlite3_finalize(read);
        sqlite3_close(db);
        values_.clear();
        return code == SQLITE_OK ? SQLITE_ERROR : code;
    };
    error.clear();
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kStartBusyMs);
    if (!Exec(db, kPragmas, error)) return fail(sqlite3_extended_errcode(db));

    // Reading the header and every page catches a file that is not a
    // database or is damaged, before the game relies on it.
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &read, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_step(read);
    std::string verdict = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(read, 0)) : "";
    sqlite3_finalize(read);
    read = nullptr;
    if (rc != SQLITE_ROW) return fail(rc);
    if (verdict != "ok") {
        error = "integrity check failed: " + verdict;
        return fail(SQLITE_CORRUPT);
    }
    if (!Exec(db, kSchema, error)) return fail(sqlite3_extended_errcode(db));

    rc = sqlite3_prepare_v2(db, "SELECT key, kind, value FROM settings", -1, &read, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
        const unsigned char* k = sqlite3_column_text(read, 0);
        std::string key = k ? reinterpret_cast<const char*>(k) : "";
        switch (sqlite3_column_int(read, 1)) {
            case kInt: values_[key] = static_cast<int>(sqlite3_column_int64(read, 2)); break;
            case kFloat: values_[key] = static_cast<float>(sqlite3_column_double(read, 2)); break;
            case kString: {
                const unsigned char* s = sqlite3_column_text(read, 2);
                values_[key] = std::string(s ? reinterpret_cast<const char*>(s) : "");
                break;
            }
            default:
                Log::Warning("Saved settings: {}: key \"{}\" has an unknown kind and is ignored", path.string(), key);
        }
    }
    if (rc != SQLITE_DONE) return fail(rc);
    sqlite3_finalize(read);
    sqlite3_close(db);
    return SQLITE_OK;
}

fs::path SettingsStore::MoveAside() {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file_, ec))) return {};
    const std::string base = file_.string() + ".unreadable-" + Stamp();
    fs::path target = base;
    for (int n = 1; fs::exists(fs::symlink_status(target, ec)); ++n) target = base + "-" + std::to_string(n);
    fs::rename(file_, target, ec);
    if (ec) return {};
    // A journal left beside a broken file belongs to it; if it stayed, SQLite
    // would roll it into the fresh file.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        fs::path side = file_.string() + suffix;
        if (fs::exists(fs::symlink_status(side, ec))) fs::rename(side, target.string() + suffix, ec);
    }
    return target;
}

// ---- reads: the in-memory values only -------------------------------------

const SettingsStore::Value* SettingsStore::Find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

std::optional<int> SettingsStore::FindInt(std::string_view key) const {
    const Value* v = Find(key);
    if (v && std::holds_alternative<int>(*v)) return std::get<int>(*v);
    return std::nullopt;
}
std::optional<float> SettingsStore::FindFloat(std::string_view key) const {
    const Value* v = Find(key);
    if (v && std::holds_alternative<float>(*v)) return std::get<float>(*v);
    return std::nullopt;
}
std::optional<std::string> SettingsStore::FindString(std::string_view key) const {
    const Value* v = Find(key);
    if (v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(*v);
    return std::nullopt;
}
int SettingsStore::GetInt(std::string_view key, int fallback) const { return FindInt(key).value_or(fallback); }
float SettingsStore::GetFloat(std::string_view key, float fallback) const { return FindFloat(key).value_or(fallback); }
std::string SettingsStore::GetString(std::string_view key, std::string_view fallback) const {
    const Value* v = Find(key);
    if (v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(*v);
    return std::string(fallback);
}
bool SettingsStore::HasKey(std::string_view key) const { return Find(key) != nullptr; }

// ---- changes: memory at once, the disk through the queue ------------------

void SettingsStore::Apply(std::map<std::string, Value, std::less<>>& to, const Change& c) {
    switch (c.type) {
        case Change::kSet: {
            auto it = to.find(c.key);
            if (it == to.end())
                to.emplace(c.key, c.value);
            else
                it->second = c.value;
            break;
        }
        case Change::kDelete: {
            auto it = to.find(c.key);
            if (it != to.end()) to.erase(it);
            break;
        }
        case Change::kDeleteAll: to.clear(); break;
    }
}

bool SettingsStore::Queue(Change change) {
    Apply(values_, change);
    if (groupDepth_ > 0) {
        held_.push_back(std::move(change));
        return true;
    }
    StartWriter();
    {
        std::lock_guard lock(mutex_);
        HandOver(std::move(change));
    }
    wake_.notify_one();
    Poll();
    return true;
}

void SettingsStore::HandOver(Change change) {
    // The writer commits the whole queue in one transaction, so dropping an
    // older change that a later one overrides never commits a state the game
    // did not have.
    if (change.type == Change::kDeleteAll)
        queue_.clear();
    else
        std::erase_if(queue_, [&](const Change& c) { return c.type != Change::kDeleteAll && c.key == change.key; });
    change.seq = nextSeq_++;
    queue_.push_back(std::move(change));
}

void SettingsStore::EndGroup() {
    if (groupDepth_ == 0 || --groupDepth_ > 0 || held_.empty()) return;
    StartWriter();
    {
        std::lock_guard lock(mutex_);
        for (Change& c : held_) HandOver(std::move(c));
    }
    held_.clear();
    wake_.notify_one();
    Poll();
}

bool SettingsStore::SetInt(std::string_view key, int value) { return Queue({Change::kSet, std::string(key), value}); }
bool SettingsStore::SetFloat(std::string_view key, float value) { return Queue({Change::kSet, std::string(key), value}); }
bool SettingsStore::SetString(std::string_view key, std::string_view value) {
    return Queue({Change::kSet, std::string(key), std::string(value)});
}
bool SettingsStore::DeleteKey(std::string_view key) { return Queue({Change::kDelete, std::string(key), 0}); }
bool SettingsStore::DeleteAll() { return Queue({Change::kDeleteAll, {}, 0}); }

std::size_t SettingsStore::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

bool SettingsStore::Flush(std::chrono::milliseconds bound) {
    bool empty = false;
    {
        std::unique_lock lock(mutex_);
        if (!queue_.empty()) {
            // Wait for the queue to drain, or for one attempt that starts
            // after this call to fail: a disk that keeps failing costs one
            // attempt, not the whole bound.
            const unsigned long long after = attemptsStarted_;
            retryNow_ = true;
            wake_.notify_one();
            done_.wait_for(lock, bound, [&] { return queue_.empty() || (failing_ && attemptsDone_ > after); });
        }
        empty = queue_.empty();
    }
    Poll();
    return empty;
}

bool SettingsStore::Save() { return Flush() && persistent_; }

void SettingsStore::Poll() {
    std::vector<Turn> turns;
    {
        std::lock_guard lock(mutex_);
        if (turns_.empty()) return;
        turns.swap(turns_);
    }
    for (const Turn& t : turns) {
        if (t.failing)
            Log::Error("Saved settings: cannot save in {}: {}; the values are kept and saving is retried", file_.string(),
                       t.error);
        else
            Log::Info("Saved settings: saving in {} works again", file_.string());
    }
}

// ---- the writer thread ----------------------------------------------------

void SettingsStore::WriterLoop() {
    std::chrono::milliseconds delay = kRetryFirst;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (failing_ && !queue_.empty() && !retryNow_ && !stop_) {
            wake_.wait_for(lock, delay, [&] { return retryNow_ || stop_; });
        } else {
            wake_.wait(lock, [&] { return !queue_.empty() || stop_; });
        }
        if (stop_) break;
        if (queue_.empty()) continue;
        retryNow_ = false;
        std::vector<Change> batch(queue_.begin(), queue_.end());
        ++attemptsStarted_;
        lock.unlock();

        std::string error;
        const bool ok = Commit(batch, error);

        lock.lock();
        ++attemptsDone_;
        if (ok) {
            // Changes handed over meanwhile stay (some may have replaced
            // entries of the batch, which are gone already).
            const unsigned long long last = batch.back().seq;
            while (!queue_.empty() && queue_.front().seq <= last) queue_.pop_front();
            if (failing_) turns_.push_back({false, {}});
            failing_ = false;
            delay = kRetryFirst;
        } else {
            lastError_ = error;
            if (!failing_) turns_.push_back({true, error});
            failing_ = true;
            delay = std::min(delay * 2, kRetryLast);
        }
        done_.notify_all();
    }
    lock.unlock();
    CloseWriter();
}

void SettingsStore::CloseWriter() {
    if (upsert_) sqlite3_finalize(upsert_);
    if (delete_) sqlite3_finalize(delete_);
    upsert_ = delete_ = nullptr;
    if (wdb_) sqlite3_close(wdb_);
    wdb_ = nullptr;
}

bool SettingsStore::OpenWriter(std::string& error) {
    std::error_code ec;
    // A connection to a file that was deleted or replaced writes nowhere.
    if (wdb_ && !fs::exists(file_, ec)) CloseWriter();
    if (wdb_) return true;
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    const bool existed = fs::exists(file_, ec);
    int rc = sqlite3_open_v2(file_.c_str(), &wdb_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(wdb_, 1);
        sqlite3_busy_timeout(wdb_, kWriterBusyMs);
        if (Exec(wdb_, kPragmas, error) && Exec(wdb_, kSchema, error) &&
            sqlite3_prepare_v2(wdb_,
                               "INSERT INTO settings (key, kind, value) VALUES (?1, ?2, ?3) "
                               "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                               -1, &upsert_, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(wdb_, "DELETE FROM settings WHERE key = ?1", -1, &delete_, nullptr) == SQLITE_OK) {
            // A file made again gets every value of the run, not only the
            // changes after it vanished.
            if (!existed) writeAll_ = true;
            return true;
        }
    }
    if (error.empty()) error = wdb_ ? sqlite3_errmsg(wdb_) : sqlite3_errstr(rc);
    if (!ec && !existed) fs::remove(file_, ec);  // no empty file left by a failed set-up
    CloseWriter();
    return false;
}

bool SettingsStore::WriteValue(const std::string& key, const Value& v, std::string& error) {
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(upsert_, 2, static_cast<int>(v.index()));
    if (auto* i = std::get_if<int>(&v))
        sqlite3_bind_int64(upsert_, 3, *i);
    else if (auto* f = std::get_if<float>(&v))
        sqlite3_bind_double(upsert_, 3, *f);
    else {
        const std::string& s = std::get<std::string>(v);
        sqlite3_bind_text(upsert_, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
    const int rc = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(wdb_);
    return rc == SQLITE_DONE;
}

bool SettingsStore::Commit(const std::vector<Change>& batch, std::string& error) {
    if (!OpenWriter(error)) return false;
    auto after = committed_;
    for (const Change& c : batch) Apply(after, c);
    bool ok = Exec(wdb_, "BEGIN IMMEDIATE", error);
    if (ok && writeAll_) {
        ok = Exec(wdb_, "DELETE FROM settings", error);
        for (auto it = after.begin(); ok && it != after.end(); ++it) ok = WriteValue(it->first, it->second, error);
    } else {
        for (auto it = batch.begin(); ok && it != batch.end(); ++it) {
            const Change& c = *it;
            if (c.type == Change::kSet) {
                ok = WriteValue(c.key, c.value, error);
            } else if (c.type == Change::kDelete) {
                sqlite3_reset(delete_);
                sqlite3_bind_text(delete_, 1, c.key.data(), static_cast<int>(c.key.size()), SQLITE_STATIC);
                ok = sqlite3_step(delete_) == SQLITE_DONE;
                sqlite3_reset(delete_);
                if (!ok) error = sqlite3_errmsg(wdb_);
            } else {
                ok = Exec(wdb_, "DELETE FROM settings", error);
            }
        }
    }
    if (ok) ok = Exec(wdb_, "COMMIT", error);
    if (!ok) {
        if (error.empty()) error = sqlite3_errmsg(wdb_);
        if (!sqlite3_get_autocommit(wdb_)) {
            std::string ignored;
            Exec(wdb_, "ROLLBACK", ignored);
        }
        // Open afresh next time: the file may be gone or changed underneath.
        CloseWriter();
        return false;
    }
    committed_ = std::move(after);
    writeAll_ = false;
    return true;
}

}  // namespace engine
