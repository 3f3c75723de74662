// Pools against making and destroying objects, side by side. Each benchmark
// reports ns per hand-out-and-take-back and heap allocations per operation
// (counted by replacing the global allocator):
//   - a named pool (engine/pool) vs creating and destroying the same object;
//   - the ring pool (FastPoolManager) vs making the template afresh;
//   - a sound-group play on the null output, warm.
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"
#include "engine/pool/PoolManager.h"
#include "engine/store/SavedSettings.h"
#include "framework/FastPoolManager.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/RenderTypes.h"
#include "engine/audio/AudioTypes.h"
#include "engine/ui/UiTypes.h"
#include "engine/pool/PoolTypes.h"
#include "engine/xr/XrTypes.h"
#include "framework/FrameworkTypes.h"
#include "engine/data/Registration.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <unistd.h>

#include "CountingAllocator.h"

namespace {

// A small effect as the game pools them: a root with two children.
const char* kEffect = R"({"name": "Impact", "children": [{"name": "Sparks"}, {"name": "Smoke"}]})";

// A throw-away assets folder with the effect template and a ring setting.
struct Assets {
    std::filesystem::path dir;
    std::string oldRoot;
    Assets() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "shamble-bench-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        std::filesystem::create_directories(dir / "templates");
        std::filesystem::create_directories(dir / "resources");
        std::ofstream(dir / "templates/Impact.json") << kEffect;
        std::ofstream(dir / "resources/FastPoolManagerSetting.json")
            << R"({"type": "FastPoolManagerSetting", "fields": {"prefabList": [{"prefab": "templates/Impact.json", "max": 16}]}})";
        std::ofstream(dir / "resources/SoundGroups.json") << R"({"type": "SoundBank", "fields": {"groups": [
            {"name": "blood", "bus": "game", "variations": [{"clip": "blood_01", "length": 0.05}, {"clip": "blood_02", "length": 0.05}]}]}})";
        oldRoot = engine::Assets::Root();
        engine::Assets::SetRoot(dir.string());
        engine::SavedSettings::UseDirectory(dir / "settings");
    }
    ~Assets() {
        engine::Assets::SetRoot(oldRoot);
        engine::SavedSettings::Close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const engine::TemplateRef kImpact("templates/Impact.json");

void Report(benchmark::State& state, std::size_t allocations) {
    state.counters["allocs/op"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

// Sixteen effects handed out and taken back per frame-sized batch.
void BM_NamedPool(benchmark::State& state) {
    Assets assets;
    engine::Engine e;
    engine::Pool* pool = engine::PoolManager::Pools().Create("FX");
    pool->Register(kImpact, 16);
    engine::GameObject* out[16];
    auto batch = [&] {
        for (int i = 0; i < 16; ++i) out[i] = pool->Spawn(kImpact, engine::Vec3(float(i), 0, 0), engine::kIdentity);
        for (int i = 0; i < 16; ++i) pool->Despawn(out[i]);
    };
    batch();
    e.Tick(1.0f / 90);
    shamble_bench::allocations = 0;
    for (auto _ : state) {
        batch();
        benchmark::DoNotOptimize(out[15]);
    }
    Report(state, shamble_bench::allocations);
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_NamedPool);

// Reference: the same sixteen objects made from the template and destroyed.
void BM_InstantiateAndDestroy(benchmark::State& state) {
    Assets assets;
    engine::Engine e;
    engine::GameObject* out[16];
    engine::Instantiate(kImpact);  // the template file is read and cached once
    e.Tick(1.0f / 90);
    shamble_bench::allocations = 0;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) out[i] = engine::Instantiate(kImpact, engine::Vec3(float(i), 0, 0), engine::kIdentity);
        for (int i = 0; i < 16; ++i) engine::Engine::Destroy(out[i]);
        e.Tick(1.0f / 90);  // destroys happen at the end of the frame
    }
    Report(state, shamble_bench::allocations);
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_InstantiateAndDestroy);

// The ring pool: sixteen requests go once round a ring of sixteen.
void BM_RingPool(benchmark::State& state) {
    Assets assets;
    engine::Engine e;
    engine::GameObject* last = FastPoolManager::Spawn(kImpact, engine::Vec3(0), engine::kIdentity);
    e.Tick(1.0f / 90);
    shamble_bench::allocations = 0;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) last = FastPoolManager::Spawn(kImpact, engine::Vec3(float(i), 0, 0), engine::kIdentity);
        benchmark::DoNotOptimize(last);
    }
    Report(state, shamble_bench::allocations);
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_RingPool);

// A sound-group play, warm (the null output's ring has gone round).
void BM_SoundPlay(benchmark::State& state) {
    Assets assets;
    engine::Engine e;
    auto& audio = engine::Audio::System();
    for (int i = 0; i < 5000; ++i) audio.Play("blood", 1, 1);
    e.Tick(1.0f / 90);
    shamble_bench::allocations = 0;
    for (auto _ : state) {
        engine::SoundHandle h = audio.Play("blood", 0.8f, 1.0f);
        benchmark::DoNotOptimize(h);
    }
    Report(state, shamble_bench::allocations);
}
BENCHMARK(BM_SoundPlay);

}  // namespace

int main(int argc, char** argv) {
    auto& types = engine::TypeRegistry::Instance();
    engine::RegisterPhysicsTypes(types);
    engine::RegisterRenderTypes(types);
    engine::RegisterAudioTypes(types);
    engine::RegisterUiTypes(types);
    engine::RegisterPoolTypes(types);
    engine::RegisterXrTypes(types);
    RegisterFrameworkTypes(types);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
