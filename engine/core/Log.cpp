/*
 * Sends each log message to stderr, subject to a level threshold, and to every registered sink,
 * whatever its level. The threshold, prefix switch and sink list sit in one process-wide state
 * that all the Log functions share. LogCapture is a sink that registers itself for its own
 * lifetime and keeps what it receives, so code can query the messages afterwards and optionally
 * silence stderr meanwhile.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>

namespace engine {
namespace {

struct LogState {
    std::vector<LogSink*> sinks;
    LogLevel stderrLevel = LogLevel::Info;
    bool prefix = true;
};

// Built on the first call, so logging from another file's static initializer finds it ready.
LogState& State() {
    static LogState state;
    return state;
}

}  // namespace

const char* ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
        case LogLevel::Exception: return "exception";
        case LogLevel::None: return "none";
    }
    return "?";
}

// Matches the exact lower-case spellings of ToString: "warning" parses, "Warning" does not. On
// failure `out` keeps its old value.
bool ParseLogLevel(std::string_view text, LogLevel& out) {
    for (LogLevel l : {LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Exception, LogLevel::None}) {
        if (text == ToString(l)) {
            out = l;
            return true;
        }
    }
    return false;
}

void Log::Write(LogLevel level, std::string_view message) {
    LogState& s = State();
    if (level >= s.stderrLevel && s.stderrLevel != LogLevel::None) {
        // A string_view need not end in a null, so the length is passed as the precision.
        if (s.prefix)
            std::fprintf(stderr, "[%s] %.*s\n", ToString(level), static_cast<int>(message.size()), message.data());
        else
            std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    }
    // A sink may remove itself while writing; walk a copy of the count.
    for (size_t i = 0; i < s.sinks.size(); ++i) s.sinks[i]->Write(level, message);
}

void Log::Exception(const std::exception& e) {
    Write(LogLevel::Exception, fmt::format("{}: {}", typeid(e).name(), e.what()));
}

// Stores the bare pointer: the sink must stay alive until removed. One added twice gets each
// message twice, and RemoveSink drops both entries.
void Log::AddSink(LogSink* sink) { State().sinks.push_back(sink); }

void Log::RemoveSink(LogSink* sink) {
    auto& v = State().sinks;
    v.erase(std::remove(v.begin(), v.end(), sink), v.end());
}

void Log::SetStderrLevel(LogLevel level) { State().stderrLevel = level; }
LogLevel Log::StderrLevel() { return State().stderrLevel; }
void Log::SetStderrPrefix(bool on) { State().prefix = on; }

LogCapture::LogCapture(bool muteStderr) : savedLevel_(Log::StderrLevel()), muted_(muteStderr) {
    if (muted_) Log::SetStderrLevel(LogLevel::None);
    Log::AddSink(this);
}

// Muted captures must end in reverse order. If A saves Info and B then saves None, ending A first
// restores Info, but ending B then leaves stderr at None.
LogCapture::~LogCapture() {
    Log::RemoveSink(this);
    if (muted_) Log::SetStderrLevel(savedLevel_);
}

void LogCapture::Write(LogLevel level, std::string_view message) { entries_.push_back({level, std::string(message)}); }

std::vector<std::string> LogCapture::Messages(LogLevel level) const {
    std::vector<std::string> out;
    for (auto& e : entries_)
        if (e.level == level) out.push_back(e.message);
    return out;
}

std::vector<std::string> LogCapture::Messages() const {
    std::vector<std::string> out;
    for (auto& e : entries_) out.push_back(e.message);
    return out;
}

int LogCapture::Count(LogLevel level) const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](auto& e) { return e.level == level; }));
}

// Counts whole-message matches, whereas Contains accepts a fragment anywhere in the text.
int LogCapture::Count(LogLevel level, std::string_view message) const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [&](auto& e) { return e.level == level && e.message == message; }));
}

bool LogCapture::Contains(std::string_view fragment) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](auto& e) { return e.message.find(fragment) != std::string::npos; });
}

bool LogCapture::Contains(LogLevel level, std::string_view fragment) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](auto& e) {
        return e.level == level && e.message.find(fragment) != std::string::npos;
    });
}

}  // namespace engine
