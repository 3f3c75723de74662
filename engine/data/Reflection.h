#pragma once
// Reading and writing registered values as JSON: the read and write
// contexts, and typed entry points to the codecs of Reflection.cpp. Code
// that only registers types includes engine/data/Registration.h instead.
//
// Values travel as JSON; every read reports bad data through a ReadContext,
// which names the file and the JSON path, and never throws.
#include "engine/data/Registration.h"
#include <nlohmann/json.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

// ------------------------------------------------------------ contexts

// State of one read: the file, the JSON path of the value being read, the
// errors so far, and how references of the same file are resolved.
class ReadContext {
public:
    explicit ReadContext(std::string file = "<memory>") : file_(std::move(file)) {}

    const std::string& file() const { return file_; }
    // JSON pointer of the current value, e.g. "/objects/2/components/0/fields/speed".
    std::string Path() const;
    void Push(std::string key) { path_.push_back(std::move(key)); }
    void Push(std::size_t index) { path_.push_back(std::to_string(index)); }
    void Pop() { path_.pop_back(); }
    // Logs "<file>: <path>: <message>" as an error.
    void Error(std::string_view message);
    void ErrorAt(const std::string& path, std::string_view message);
    int errors() const { return errors_; }
    // Counts errors without logging them (a read made to learn whether a
    // value reads cleanly, not on behalf of the file's reader).
    void SetQuiet(bool quiet) { quiet_ = quiet; }

    // Resolves a local id (or a clone's external handle) to an object; null
    // when references are not allowed here (settings assets).
    std::function<Object*(const Json& value, std::string& why)> resolve;
    // Reference fields are filled in after every object of the file exists.
    void Defer(std::function<void()> fn) { deferred_.push_back(std::move(fn)); }
    void RunDeferred();
    std::size_t deferredCount() const { return deferred_.size(); }

    struct Scope {
        Scope(ReadContext& c, std::string key) : ctx(c) { ctx.Push(std::move(key)); }
        Scope(ReadContext& c, std::size_t index) : ctx(c) { ctx.Push(index); }
        ~Scope() { ctx.Pop(); }
        ReadContext& ctx;
    };

private:
    std::string file_;
    std::vector<std::string> path_;
    std::vector<std::function<void()>> deferred_;
    int errors_ = 0;
    bool quiet_ = false;
};

// State of one write: how an object is written as a reference (a local id of
// the same file, or null when it cannot be named).
class WriteContext {
public:
    std::function<Json(const Object*)> refOf;
};

// ------------------------------------------------------------ value codecs

namespace detail {

const char* JsonTypeName(const Json& j);
// A value as JSON text for an error message: cut to a readable length, and
// never throwing (text that is not UTF-8 is shown with replacement marks).
std::string ShortDump(const Json& j);
bool ReadFloats(const Json& j, float* out, int n, const char* what, ReadContext& ctx);
bool ReadQuat(const Json& j, Quat& q, ReadContext& ctx);
bool ReadColor(const Json& j, Color& c, ReadContext& ctx);
bool ReadEnumValue(const EnumInfo* info, const char* cppName, const Json& j, long long& out, ReadContext& ctx);
bool ReadEventList(EventList& list, const Json& j, ReadContext& ctx);
void WriteEventList(const EventList& list, Json& j, WriteContext& ctx);
bool ReadRecord(std::type_index type, const char* cppName, void* self, const Json& j, ReadContext& ctx);
void WriteRecord(std::type_index type, const void* self, Json& j, WriteContext& ctx);
std::string RecordName(std::type_index type, const char* cppName);

template <class V>
bool ReadValue(V& v, const Json& j, ReadContext& ctx) {
    return ReadValueOf(ValueTypeOf<V>(), &v, j, ctx);
}

template <class V>
void WriteValue(const V& v, Json& j, WriteContext& ctx) {
    WriteValueOf(ValueTypeOf<V>(), &v, j, ctx);
}

}  // namespace detail
}  // namespace engine
