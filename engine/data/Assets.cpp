#include "engine/data/Assets.h"
#include "engine/data/Reflection.h"

#include "engine/core/Log.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

std::optional<Json> Assets::ParseJson(std::string_view text, const std::string& shownName) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        // nlohmann's message carries the line and column.
        std::string what = e.what();
        auto pos = what.find("parse error");
        Log::Error("{}: malformed JSON: {}", shownName, pos == std::string::npos ? what : what.substr(pos));
    } catch (const std::exception& e) {
        Log::Error("{}: malformed JSON: {}", shownName, e.what());
    }
    return std::nullopt;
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
