#pragma once
// A key-value store of saved settings (checkpoints, sound volumes) in one
// SQLite file. Every change is its own committed transaction, so a process
// killed at any moment leaves the last committed value on disk. A file that
// cannot be read is moved aside (never deleted) and the store starts empty.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SettingsStore {
public:
    // Opens (or creates) the file. Never throws: when the file cannot be used
    // at all the store keeps values in memory only and says so in the log.
    explicit SettingsStore(std::filesystem::path file);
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

    // Each returns true once the change is committed; on failure the error is
    // logged, the stored and in-memory values stay as they were.
    bool SetInt(std::string_view key, int value);
    bool SetFloat(std::string_view key, float value);
    bool SetString(std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view key);
    bool DeleteAll();
    // Every change is already committed when its setter returns; Save only
    // reports whether the store is backed by its file and healthy.
    bool Save();

    const std::filesystem::path& file() const { return file_; }
    // False when the store runs in memory only (the file could not be opened).
    bool persistent() const { return persistent_; }
    // Where a broken file was moved on open, or empty.
    const std::filesystem::path& movedAside() const { return movedAside_; }

private:
    using Value = std::variant<int, float, std::string>;
    enum Kind { kInt = 0, kFloat = 1, kString = 2 };

    bool TryOpen(const std::filesystem::path& path, std::string& error, int& code);
    void OpenMemory();
    void Close();
    bool Prepare();
    bool Write(std::string_view key, const Value& v);
    bool Exec(const char* sql, std::string& error);
    std::filesystem::path MoveAside();
    const Value* Find(std::string_view key) const;

    std::filesystem::path file_;
    std::filesystem::path movedAside_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    bool persistent_ = false;
    bool healthy_ = true;
    std::map<std::string, Value, std::less<>> values_;
};

}  // namespace engine
