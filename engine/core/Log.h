#pragma once
// The engine's one log. Entries go to every installed sink; the stderr sink is
// installed by default and filters by level. Tests capture entries with
// LogCapture.
#include <fmt/format.h>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info = 0, Warning = 1, Error = 2, Exception = 3, None = 4 };

const char* ToString(LogLevel level);
// Parses "info", "warning", "error", "exception" or "none"; false when unknown.
bool ParseLogLevel(std::string_view text, LogLevel& out);

struct LogEntry {
    LogLevel level;
    std::string message;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, std::string_view message) = 0;
};

class Log {
public:
    static void Write(LogLevel level, std::string_view message);
    static void Info(std::string_view message) { Write(LogLevel::Info, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }
    static void Exception(const std::exception& e);
    static void Exception(std::string_view message) { Write(LogLevel::Exception, message); }

    template <class... A>
    static void Info(fmt::format_string<A...> f, A&&... args) { Write(LogLevel::Info, fmt::format(f, std::forward<A>(args)...)); }
    template <class... A>
    static void Warning(fmt::format_string<A...> f, A&&... args) { Write(LogLevel::Warning, fmt::format(f, std::forward<A>(args)...)); }
    template <class... A>
    static void Error(fmt::format_string<A...> f, A&&... args) { Write(LogLevel::Error, fmt::format(f, std::forward<A>(args)...)); }

    static void AddSink(LogSink* sink);
    static void RemoveSink(LogSink* sink);
    // Level at and above which the stderr sink prints; LogLevel::None silences it.
    static void SetStderrLevel(LogLevel level);
    static LogLevel StderrLevel();
    // Prefix every stderr line with its level, e.g. "[error] ..." (default on).
    static void SetStderrPrefix(bool on);
};

// Collects every entry written while it lives. By default it also keeps the
// stderr sink quiet so that expected errors do not clutter test output.
class LogCapture : public LogSink {
public:
    explicit LogCapture(bool muteStderr = true);
    ~LogCapture() override;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void Write(LogLevel level, std::string_view message) override;

    const std::vector<LogEntry>& entries() const { return entries_; }
    std::vector<std::string> Messages(LogLevel level) const;
    std::vector<std::string> Messages() const;  // all levels, in order
    int Count(LogLevel level) const;
    int Count(LogLevel level, std::string_view message) const;  // exact text
    bool Contains(std::string_view fragment) const;
    bool Contains(LogLevel level, std::string_view fragment) const;
    void Clear() { entries_.clear(); }

private:
    std::vector<LogEntry> entries_;
    LogLevel savedLevel_;
    bool muted_;
};

}  // namespace engine
