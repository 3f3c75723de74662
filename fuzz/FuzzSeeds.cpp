// fuzz_seeds OUT: writes the seed corpus of every fuzz target into OUT/<target>/
// from the bundled assets, and the binary seeds from the engine's own code (a
// navigation mesh saved by NavMeshData, patch lists for the settings file).
// Nothing here is committed; `scripts/fuzz.sh` runs it before the targets.
#include "FuzzSupport.h"
#include "SettingsDbFile.h"
#include "engine/core/Math.h"
#include "engine/nav/NavGeometry.h"
#include "engine/nav/NavMeshData.h"
#include "engine/nav/NavMeshSettings.h"
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

std::vector<std::uint8_t> Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every .json file under `from` (recursively) into `to`, named after its path.
int CopyJson(const fs::path& from, const fs::path& to) {
    int n = 0;
    if (!fs::is_directory(from)) return 0;
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        if (!e.is_regular_file() || e.path().extension() != ".json") continue;
        std::string name = fs::relative(e.path(), from).string();
        for (char& c : name)
            if (c == '/') c = '_';
        Write(to / name, Read(e.path()));
        ++n;
    }
    return n;
}

// A floor with a block on it: one or more tiles, saved by the engine's code.
bool NavSeed(const fs::path& to, float floorSize) {
    engine::NavGeometry geometry;
    geometry.AddBox(engine::Mat4(1.0f), engine::Vec3(0, -0.5f, 0), engine::Vec3(floorSize, 1, floorSize));
    geometry.AddBox(engine::Mat4(1.0f), engine::Vec3(1, 0.5f, 1), engine::Vec3(1, 1, 1));
    engine::NavMeshData mesh;
    engine::NavMeshSettings settings;
    std::string error;
    fs::create_directories(to.parent_path());
    const fs::path tmp = to.string() + ".full";
    if (!mesh.Build(geometry, settings, error) || !mesh.Save(tmp.string(), error)) {
        std::fprintf(stderr, "fuzz_seeds: navigation mesh: %s\n", error.c_str());
        return false;
    }
    std::vector<std::uint8_t> bytes = Read(tmp);
    fs::remove(tmp);
    bytes.resize(bytes.size() - sizeof(std::uint64_t));  // the target appends the checksum
    Write(to, bytes);
    return true;
}

std::vector<std::uint8_t> Patch(int page, int offset, std::vector<std::uint8_t> bytes) {
    std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(page), static_cast<std::uint8_t>(offset & 0xff),
                                     static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(bytes.size())};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT\n");
        return 2;
    }
    shamble_fuzz::Init();
    const fs::path out = argv[1];
    const fs::path assets = shamble_fuzz::BundledRoot();
    int n = 0;
    n += CopyJson(assets / "scenes", out / "fuzz_scene");
    n += CopyJson(assets / "templates", out / "fuzz_template");
    n += CopyJson(assets / "resources/include", out / "fuzz_template");
    n += CopyJson(assets / "animators", out / "fuzz_animator");
    n += CopyJson(assets / "materials", out / "fuzz_material");
    n += CopyJson(assets / "input", out / "fuzz_input");
    for (std::size_t i = 0; i < shamble_fuzz::kResourceCount; ++i) {
        std::vector<std::uint8_t> bytes = Read(assets / "resources" / (std::string(shamble_fuzz::kResources[i].name) + ".json"));
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(i));
        Write(out / "fuzz_resource" / (std::string(shamble_fuzz::kResources[i].name) + ".json"), bytes);
        ++n;
        if (!shamble_fuzz::kResources[i].consumer[0]) {  // a template asset is also a template
            bytes.erase(bytes.begin());
            Write(out / "fuzz_template" / (std::string("resources_") + shamble_fuzz::kResources[i].name + ".json"), bytes);
            ++n;
        }
    }
    if (!NavSeed(out / "fuzz_navmesh" / "one-tile", 6) || !NavSeed(out / "fuzz_navmesh" / "four-tiles", 12)) return 1;
    n += 2;
    // The valid file untouched, a damaged header, a damaged first table page,
    // a page written past the end.
    Write(out / "fuzz_settings_db" / "untouched", {});
    Write(out / "fuzz_settings_db" / "header", Patch(0, 28, {0, 0, 0, 9}));
    Write(out / "fuzz_settings_db" / "table-page", Patch(1, 0, {0x0d, 0, 0, 0, 0x30}));
    Write(out / "fuzz_settings_db" / "past-end", Patch(255, 0, std::vector<std::uint8_t>(64, 0xab)));
    n += 4;
    std::printf("fuzz_seeds: %d seeds in %s\n", n, out.c_str());
    return 0;
}
