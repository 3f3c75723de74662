#pragma once
// Where bundled data lives and how names become paths under it. Scene, level,
// template and resource names come from data and from the command line, so a
// name never leaves the assets folder: "..", path separators where a bare
// name is expected, and absolute paths are refused.
#include "engine/data/Registration.h"
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Assets {
public:
    // The assets folder: SetRoot, else $SHAMBLE_ASSETS, else the folder the
    // build was configured with.
    static const std::string& Root();
    static void SetRoot(std::string dir);

    // A bare name (a scene, a level, a settings asset): no "..", no "/" or
    // "\\", not absolute, not empty, no control characters. Returns false and
    // says why.
    static bool CheckName(std::string_view name, std::string& why);
    // A relative asset path such as "templates/Zombie.json": each part must be
    // a bare name. Returns false and says why.
    static bool CheckRelativePath(std::string_view path, std::string& why);
    // Root()/relative.
    static std::string PathOf(std::string_view relative);
    static bool Exists(std::string_view relative);

    // Reads and parses a JSON asset. Returns nothing when the file is
    // missing (`missing` set, no log) or malformed (one error naming the
    // file and the line and column).
    static std::optional<Json> ReadJson(const std::string& relative, bool* missing = nullptr);
    // The same for a file anywhere (tests, --input files); `shownName` names it in errors.
    static std::optional<Json> ReadJsonFile(const std::string& fullPath, const std::string& shownName, bool* missing = nullptr);
    // Parses text; errors name `shownName`.
    static std::optional<Json> ParseJson(std::string_view text, const std::string& shownName);
    // The one JSON parser of every file the game reads. Arrays and objects
    // nested deeper than kMaxJsonDepth are refused while parsing, before any
    // copy, dump or walk of the value could recurse that deep. Returns
    // nothing and says why in `error` (the line and column, and for too deep
    // a value its JSON pointer) when the text is malformed.
    static std::optional<Json> ParseJsonText(std::string_view text, std::string& error);
    // Two levels per object of a scene (the object and its children list)
    // for 256 nested objects, with room for their fields.
    static constexpr int kMaxJsonDepth = 1024;
};

}  // namespace engine
