#include "engine/store/SettingsStore.h"

#include "engine/core/Log.h"
#include <sqlite3.h>
#include <chrono>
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
}  // namespace

SettingsStore::SettingsStore(fs::path file) : file_(std::move(file)) {
    std::string error;
    int code = SQLITE_OK;
    std::error_code ec;
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    if (ec) {
        Log::Error("Saved settings: cannot create the folder {}: {}; settings are kept in memory only",
                   file_.parent_path().string(), ec.message());
        OpenMemory();
        return;
    }
    if (TryOpen(file_, error, code)) return;
    if (!FileIsBroken(code)) {
        Log::Error("Saved settings: cannot open {}: {}; settings are kept in memory only", file_.string(), error);
        OpenMemory();
        return;
    }
    fs::path aside = MoveAside();
    if (aside.empty()) {
        Log::Error("Saved settings: {} is unreadable ({}) and could not be moved aside; settings are kept in memory only",
                   file_.string(), error);
        OpenMemory();
        return;
    }
    movedAside_ = aside;
    Log::Error("Saved settings: {} is unreadable ({}); moved it to {} and starting on defaults", file_.string(), error,
               aside.string());
    std::string error2;
    if (TryOpen(file_, error2, code)) return;
    Log::Error("Saved settings: cannot create {}: {}; settings are kept in memory only", file_.string(), error2);
    OpenMemory();
}

SettingsStore::~SettingsStore() { Close(); }

void SettingsStore::Close() {
    if (upsert_) sqlite3_finalize(upsert_);
    if (delete_) sqlite3_finalize(delete_);
    upsert_ = delete_ = nullptr;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

bool SettingsStore::Exec(const char* sql, std::string& error) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        error = msg ? msg : sqlite3_errstr(rc);
        sqlite3_free(msg);
        return false;
    }
    return true;
}

bool SettingsStore::TryOpen(const fs::path& path, std::string& error, int& code) {
    Close();
    values_.clear();
    auto fail = [&](int rc) {
        code = rc;
        if (error.empty()) error = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        if (error.empty()) error = sqlite3_errstr(rc);
        Close();
        values_.clear();
        return false;
    };
    error.clear();
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 2000);
    // The rollback journal with full syncs: a commit is on disk before it
    // returns, and an interrupted one is rolled back on the next open.
    if (!Exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", error)) return fail(sqlite3_errcode(db_));

    // Reading the header and every page catches a file that is not a
    // database or is damaged, before the game relies on it.
    {
        sqlite3_stmt* check = nullptr;
        rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
        rc = sqlite3_step(check);
        std::string verdict = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0)) : "";
        sqlite3_finalize(check);
        if (rc != SQLITE_ROW) return fail(rc);
        if (verdict != "ok") {
            error = "integrity check failed: " + verdict;
            return fail(SQLITE_CORRUPT);
        }
    }
    if (!Exec(kSchema, error)) return fail(sqlite3_errcode(db_));

    sqlite3_stmt* read = nullptr;
    rc = sqlite3_prepare_v2(db_, "SELECT key, kind, value FROM settings", -1, &read, nullptr);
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
    sqlite3_finalize(read);
    if (rc != SQLITE_DONE) return fail(rc);
    if (!Prepare()) return fail(sqlite3_errcode(db_));
    persistent_ = path != ":memory:";
    healthy_ = true;
    return true;
}

bool SettingsStore::Prepare() {
    return sqlite3_prepare_v2(db_,
                              "INSERT INTO settings (key, kind, value) VALUES (?1, ?2, ?3) "
                              "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                              -1, &upsert_, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db_, "DELETE FROM settings WHERE key = ?1", -1, &delete_, nullptr) == SQLITE_OK;
}

void SettingsStore::OpenMemory() {
    std::string error;
    int code = 0;
    if (!TryOpen(":memory:", error, code)) Log::Error("Saved settings: cannot even open an in-memory store: {}", error);
    persistent_ = false;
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

bool SettingsStore::Write(std::string_view key, const Value& v) {
    if (!db_ || !upsert_) {
        Log::Error("Saved settings: no store is open; \"{}\" was not saved", key);
        return false;
    }
    std::string error;
    if (!Exec("BEGIN IMMEDIATE", error)) {
        Log::Error("Saved settings: cannot save \"{}\" in {}: {}", key, file_.string(), error);
        healthy_ = false;
        return false;
    }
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
    int rc = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    if (rc != SQLITE_DONE || !Exec("COMMIT", error)) {
        if (error.empty()) error = sqlite3_errmsg(db_);
        std::string ignored;
        Exec("ROLLBACK", ignored);
        Log::Error("Saved settings: cannot save \"{}\" in {}: {}", key, file_.string(), error);
        healthy_ = false;
        return false;
    }
    auto it = values_.find(key);
    if (it == values_.end())
        values_.emplace(std::string(key), v);
    else
        it->second = v;
    return true;
}

bool SettingsStore::SetInt(std::string_view key, int value) { return Write(key, Value(value)); }
bool SettingsStore::SetFloat(std::string_view key, float value) { return Write(key, Value(value)); }
bool SettingsStore::SetString(std::string_view key, std::string_view value) { return Write(key, Value(std::string(value))); }

bool SettingsStore::DeleteKey(std::string_view key) {
    if (!db_ || !delete_) return false;
    sqlite3_reset(delete_);
    sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int rc = sqlite3_step(delete_);  // one statement: its own transaction
    sqlite3_reset(delete_);
    if (rc != SQLITE_DONE) {
        Log::Error("Saved settings: cannot delete \"{}\" in {}: {}", key, file_.string(), sqlite3_errmsg(db_));
        healthy_ = false;
        return false;
    }
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
    return true;
}

bool SettingsStore::DeleteAll() {
    if (!db_) return false;
    std::string error;
    if (!Exec("DELETE FROM settings", error)) {
        Log::Error("Saved settings: cannot delete all keys in {}: {}", file_.string(), error);
        healthy_ = false;
        return false;
    }
    values_.clear();
    return true;
}

bool SettingsStore::Save() { return db_ != nullptr && persistent_ && healthy_; }

}  // namespace engine
