#include "FuzzSupport.h"

#include "devtools/AllTypes.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/StartupHooks.h"
#include "engine/data/Assets.h"
#include "engine/data/Reflection.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace shamble_fuzz {
namespace fs = std::filesystem;

// A scene that holds what reads each settings asset: the component whose
// creation loads it, or for templates nothing (the target instantiates them).
const ResourceEntry kResources[] = {
    {"BulletImpactFxSetting", R"({"objects": [{"name": "S", "components": [{"type": "BulletImpactFxSystem"}]}]})"},
    {"ExplosionSetting", R"({"objects": [{"name": "S", "components": [{"type": "ExplosionSystem"}]}]})"},
    {"FastPoolManagerSetting", R"({"objects": [{"name": "S", "components": [{"type": "FastPoolManager"}]}]})"},
    {"NavMeshSetting",
     R"({"objects": [{"name": "Floor", "components": [{"type": "NavMeshSurface", "fields": {"size": [8, 1, 8]}}]}]})"},
    {"PreloadDummyPrefab", ""},
    {"ProjectPhysicsSetting",
     R"({"objects": [{"name": "Box", "components": [{"type": "BoxCollider"}, {"type": "Rigidbody"}]}]})"},
    {"RaycastSystemSetting", R"({"objects": [{"name": "S", "components": [{"type": "RaycastSystem"}]}]})"},
    {"SoundGroups", R"({"objects": [{"name": "S", "components": [{"type": "AudioSource"}]}]})"},
    {"ZombiePreloadDummy", ""},
    {"ZombieSkinSetting",
     R"({"objects": [{"name": "S", "components": [{"type": "SpawnZombieOnEnable", "fields": {"type": "WALKER"}}]}]})"},
};
const std::size_t kResourceCount = sizeof kResources / sizeof kResources[0];

namespace {

fs::path& Root() {
    static fs::path root;
    return root;
}

// Prints the engine's log when SHAMBLE_FUZZ_LOG asks for it (reproducing a
// finding); otherwise nothing is printed, though everything is still logged.
void SetUpLog() {
    engine::LogLevel level = engine::LogLevel::None;
    if (const char* env = std::getenv("SHAMBLE_FUZZ_LOG")) {
        if (!engine::ParseLogLevel(env, level)) std::fprintf(stderr, "fuzz: SHAMBLE_FUZZ_LOG=%s is no log level\n", env);
    }
    engine::Log::SetStderrLevel(level);
}

// Mirrors `from` in `to`: a real folder whose entries link to the bundled ones.
void Mirror(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from)) fs::create_symlink(e.path(), to / e.path().filename());
}

void RemoveScratch() {
    std::error_code ec;
    if (!Root().empty()) fs::remove_all(Root(), ec);
}

void MakeScratch() {
    // Memory-backed when the machine has it: the settings store syncs every
    // write. scripts/fuzz.sh names a folder it removes after the run, since a
    // target that crashes leaves its scratch folder behind.
    const char* given = std::getenv("SHAMBLE_FUZZ_SCRATCH");
    fs::path base = given && *given          ? fs::path(given)
                    : fs::exists("/dev/shm") ? fs::path("/dev/shm")
                                             : fs::temp_directory_path();
    std::string tmpl = (base / "shamble-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::perror("fuzz: mkdtemp");
        std::abort();
    }
    Root() = tmpl;
    std::atexit(RemoveScratch);
    const fs::path bundled = BundledRoot();
    fs::create_directories(Root() / "assets");
    for (const auto& e : fs::directory_iterator(bundled)) {
        const fs::path to = Root() / "assets" / e.path().filename();
        if (e.is_directory())
            Mirror(e.path(), to);  // one level of real folders: enough for every file a target writes
        else
            fs::create_symlink(e.path(), to);
    }
    engine::Assets::SetRoot((Root() / "assets").string());
    fs::create_directories(Root() / "settings");
    setenv("SHAMBLE_SETTINGS_DIR", (Root() / "settings").c_str(), 1);
}

}  // namespace

fs::path BundledRoot() {
    const char* env = std::getenv("SHAMBLE_ASSETS");
    return fs::path(env && *env ? env : SHAMBLE_ASSET_DIR);
}

void Init() {
    static bool done = false;
    if (done) return;
    done = true;
    SetUpLog();
    MakeScratch();
    RegisterAllTypes(engine::TypeRegistry::Instance());
}

const fs::path& ScratchRoot() { return Root(); }

fs::path ScratchDir(const std::string& name) {
    fs::path dir = Root() / name;
    fs::create_directories(dir);
    return dir;
}

void WriteFile(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::error_code ec;
    fs::remove(path, ec);  // a link to a bundled file goes; the bundled file stays
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}

void WriteAsset(const std::string& relative, const std::uint8_t* data, std::size_t size) {
    const fs::path p = Root() / "assets" / relative;
    fs::create_directories(p.parent_path());
    WriteFile(p, data, size);
}

void WriteAsset(const std::string& relative, std::string_view text) {
    WriteAsset(relative, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void RestoreAsset(const std::string& relative) {
    const fs::path p = Root() / "assets" / relative;
    std::error_code ec;
    fs::remove(p, ec);
    const fs::path bundled = BundledRoot() / relative;
    if (fs::exists(bundled)) fs::create_symlink(bundled, p);
}

FreshEngine::FreshEngine() {
    engine::StartupHooks::ResetRan();
    engine::Random::InitState(1234);
    engine_ = std::make_unique<engine::Engine>();
}

FreshEngine::~FreshEngine() { engine_.reset(); }

void FreshEngine::Tick(int frames, float dt) {
    for (int i = 0; i < frames && !engine_->quitRequested(); ++i) engine_->Tick(dt);
}

}  // namespace shamble_fuzz
