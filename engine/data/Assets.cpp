#include "engine/data/Assets.h"
#include "engine/data/Reflection.h"

#include "engine/core/Log.h"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#ifndef SHAMBLE_ASSET_DIR
#define SHAMBLE_ASSET_DIR "assets"
#endif

namespace engine {
namespace {
std::string& RootStore() {
    static std::string root = [] {
        const char* env = std::getenv("SHAMBLE_ASSETS");
        return std::string(env && *env ? env : SHAMBLE_ASSET_DIR);
    }();
    return root;
}
}  // namespace

const std::string& Assets::Root() { return RootStore(); }
void Assets::SetRoot(std::string dir) { RootStore() = std::move(dir); }

bool Assets::CheckName(std::string_view name, std::string& why) {
    if (name.empty()) {
        why = "the name is empty";
        return false;
    }
    if (name.find("..") != std::string_view::npos) {
        why = "the name may not contain \"..\"";
        return false;
    }
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
        why = "the name may not contain a path separator";
        return false;
    }
    if (name.size() >= 2 && name[1] == ':') {
        why = "the name may not be an absolute path";
        return false;
    }
    for (char ch : name)
        if (static_cast<unsigned char>(ch) < 0x20) {
            why = "the name may not contain control characters";
            return false;
        }
    return true;
}

bool Assets::CheckRelativePath(std::string_view path, std::string& why) {
    if (path.empty()) {
        why = "the path is empty";
        return false;
    }
    if (path.front() == '/' || path.front() == '\\' || (path.size() >= 2 && path[1] == ':')) {
        why = "the path may not be absolute";
        return false;
    }
    if (path.find('\\') != std::string_view::npos) {
        why = "the path must use \"/\" between its parts";
        return false;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (!CheckName(part, why)) {
            why = "part \"" + std::string(part) + "\" of the path is refused: " + why;
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::string Assets::PathOf(std::string_view relative) { return Root() + "/" + std::string(relative); }

bool Assets::Exists(std::string_view relative) {
    std::error_code ec;
    return std::filesystem::is_regular_file(PathOf(relative), ec);
}

namespace {
struct TooDeep {
    std::string pointer;
};

// Where the first bracket outside a string opens a container deeper than
// `limit`, or npos. Counting every bracket outside strings never says less
// than the parser's own depth at any place it reaches.
std::size_t FirstTooDeep(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return i;
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        }
    }
    return std::string_view::npos;
}

// The 1-based line and column of that bracket; the text before it is
// well-formed JSON, so brackets outside strings are exactly its containers.
std::string WhereNestingExceeds(std::string_view text, int limit) {
    const std::size_t at = FirstTooDeep(text, limit);
    if (at == std::string_view::npos) return "an unknown place";
    const std::string_view before = text.substr(0, at);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lastBreak = before.rfind('\n');
    const std::size_t lineStart = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1);
}

std::string PointerPart(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}
// nlohmann's message, from "parse error" on: it carries the line and column.
std::string ParseErrorText(const Json::parse_error& e) {
    std::string what = e.what();
    auto pos = what.find("parse error");
    return pos == std::string::npos ? what : what.substr(pos);
}

// True when no bracket outside a string opens a container at kMaxJsonDepth
// or deeper: such text needs no depth watch while it is parsed.
bool ShallowerThanLimit(std::string_view text) {
    // Fewer brackets than the limit in all (strings included): nothing to
    // follow. Every bundled file is far below it.
    std::size_t brackets = 0;
    for (const char c : text) brackets += (c == '[') | (c == '{');
    if (brackets < static_cast<std::size_t>(Assets::kMaxJsonDepth)) return true;
    return FirstTooDeep(text, Assets::kMaxJsonDepth) == std::string_view::npos;
}
}  // namespace

std::optional<Json> Assets::ParseJsonText(std::string_view text, std::string& error) {
    // Most files are far from the nesting limit: they are parsed without the
    // watch below, which costs a call and a copied key per value. The result
    // and any error are the parser's same.
    if (ShallowerThanLimit(text)) {
        try {
            return Json::parse(text.begin(), text.end());
        } catch (const Json::parse_error& e) {
            error = ParseErrorText(e);
        } catch (const std::exception& e) {
            error = e.what();
        }
        return std::nullopt;
    }
    // The open containers: for an array the count of its elements so far,
    // for an object its current key; together the JSON pointer of the place.
    struct Open {
        bool array;
        std::size_t count = 0;
        std::string key;
    };
    std::vector<Open> open;
    auto step = [&](int depth, Json::parse_event_t event, Json& parsed) -> bool {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start:
                if (!open.empty() && open.back().array) ++open.back().count;
                if (depth >= kMaxJsonDepth) {
                    // The first levels say which field it is; the rest repeat.
                    constexpr std::size_t kShown = 16;
                    std::string pointer;
                    for (std::size_t i = 0; i < open.size() && i < kShown; ++i)
                        pointer += "/" + (open[i].array ? std::to_string(open[i].count - 1) : PointerPart(open[i].key));
                    if (open.size() > kShown) pointer += "/...";
                    throw TooDeep{pointer.empty() ? "/" : pointer};
                }
                open.push_back({event == Json::parse_event_t::array_start, 0, {}});
                break;
            case Json::parse_event_t::key:
                if (!open.empty()) open.back().key = parsed.get<std::string>();
                break;
            case Json::parse_event_t::value:
                if (!open.empty() && open.back().array) ++open.back().count;
                break;
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                if (!open.empty()) open.pop_back();
                break;
        }
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), step);
    } catch (const TooDeep& deep) {
        error = WhereNestingExceeds(text, kMaxJsonDepth) + ", at " + deep.pointer + ": values are nested deeper than " +
                std::to_string(kMaxJsonDepth) + " levels";
    } catch (const Json::parse_error& e) {
        error = ParseErrorText(e);
    } catch (const std::exception& e) {
        error = e.what();
    }
    return std::nullopt;
}

std::optional<Json> Assets::ParseJson(std::string_view text, const std::string& shownName) {
    std::string error;
    auto doc = ParseJsonText(text, error);
    if (!doc) Log::Error("{}: malformed JSON: {}", shownName, error);
    return doc;
}

std::optional<Json> Assets::ReadJsonFile(const std::string& fullPath, const std::string& shownName, bool* missing) {
    if (missing) *missing = false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fullPath, ec)) {
        if (missing) *missing = true;
        return std::nullopt;
    }
    std::ifstream in(fullPath, std::ios::binary);
    if (!in) {
        Log::Error("{}: cannot be read", shownName);
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseJson(ss.str(), shownName);
}

std::optional<Json> Assets::ReadJson(const std::string& relative, bool* missing) {
    return ReadJsonFile(PathOf(relative), relative, missing);
}

}  // namespace engine
