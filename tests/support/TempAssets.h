#pragma once
// A throw-away assets folder for one test: made empty (or holding the
// project's layers and physics defaults), made the assets root, written to by
// the test, and removed with the previous root back when it goes. Keep it a
// member of the fixture: the fixture's destructor shuts the engine down
// first, then the folder goes.
#include "engine/data/Assets.h"
#include "engine/data/Resources.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace shamble_test {

class TempAssets {
public:
    enum class Seed { Empty, ProjectPhysics };

    // `tag` names the folder in the temporary directory ("shamble-TAG-XXXXXX").
    explicit TempAssets(const std::string& tag, Seed seed = Seed::Empty) {
        std::string tmpl = (std::filesystem::temp_directory_path() / ("shamble-" + tag + "-XXXXXX")).string();
        dir_ = mkdtemp(tmpl.data());
        previousRoot_ = engine::Assets::Root();
        if (seed == Seed::ProjectPhysics) {
            std::filesystem::create_directories(dir_ / "resources");
            std::filesystem::copy_file(std::filesystem::path(previousRoot_) / "resources/ProjectPhysicsSetting.json",
                                       dir_ / "resources/ProjectPhysicsSetting.json");
        }
        engine::Assets::SetRoot(dir_.string());
        engine::Resources::ClearCache();
    }
    ~TempAssets() {
        engine::Resources::ClearCache();
        engine::Assets::SetRoot(previousRoot_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempAssets(const TempAssets&) = delete;
    TempAssets& operator=(const TempAssets&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    // The assets root in use before this folder (the bundled assets).
    const std::string& previousRoot() const { return previousRoot_; }

    // Writes a file under the folder; settings assets are read afresh after.
    void Write(const std::string& relative, const std::string& text) {
        std::filesystem::path p = dir_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
        engine::Resources::ClearCache();
    }
    void Remove(const std::string& relative) {
        std::filesystem::remove(dir_ / relative);
        engine::Resources::ClearCache();
    }

private:
    std::filesystem::path dir_;
    std::string previousRoot_;
};

}  // namespace shamble_test
