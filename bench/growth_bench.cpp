// Work that must grow in step with the input, not with its square. Each
// benchmark runs at 10k and 100k items: the time per item ("s/item") should
// stay about the same between the two. Against it, a reference that does the
// least such work can do (a plain vector filled and emptied) shows what
// linear growth looks like on this machine.
//   - top-level objects: made, then destroyed one by one in creation order
//     (each leaves the scene's list of top-level objects);
//   - a material file with N keywords, and one with N floats;
//   - N sound groups added to the audio manager, then each looked up once.
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/MaterialLibrary.h"
#include "engine/store/SavedSettings.h"
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "CountingAllocator.h"

namespace {

void PerItem(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["s/item"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Reference: N pointers pushed, then removed front to back by swapping with
// the last (the least a list of N items can cost).
void BM_LinearReference(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<int> storage(static_cast<std::size_t>(n));
    for (auto _ : state) {
        std::vector<int*> list;
        for (int i = 0; i < n; ++i) list.push_back(&storage[static_cast<std::size_t>(i)]);
        for (int i = 0; i < n; ++i) {
            list[static_cast<std::size_t>(i) % list.size()] = list.back();
            list.pop_back();
        }
        benchmark::DoNotOptimize(list.data());
    }
    PerItem(state);
}
BENCHMARK(BM_LinearReference)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// N top-level objects made, then destroyed now, first made first.
void BM_TopLevelObjects(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        engine::Engine e;
        std::vector<engine::GameObject*> made;
        made.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) made.push_back(engine::GameObject::Create("Crate"));
        for (engine::GameObject* g : made) engine::Engine::DestroyImmediate(g);
        e.Tick(1.0f / 90);  // frees them
        benchmark::DoNotOptimize(e.activeScene()->rootCount());
    }
    PerItem(state);
}
BENCHMARK(BM_TopLevelObjects)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

nlohmann::json MaterialWith(const char* table, int n) {
    nlohmann::json j = {{"shader", "Standard"}};
    if (std::string(table) == "keywords") {
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < n; ++i) list.push_back("KEYWORD_" + std::to_string(i));
        j["keywords"] = std::move(list);
    } else {
        nlohmann::json values = nlohmann::json::object();
        for (int i = 0; i < n; ++i) values["_Value" + std::to_string(i)] = i * 0.5;
        j[table] = std::move(values);
    }
    return j;
}

void ParseMaterial(benchmark::State& state, const char* table) {
    const int n = static_cast<int>(state.range(0));
    engine::Engine e;
    const nlohmann::json j = MaterialWith(table, n);
    for (auto _ : state) {
        auto m = engine::MaterialLibrary::Parse(j, "materials/Big.json");
        benchmark::DoNotOptimize(m.get());
    }
    PerItem(state);
}

void BM_MaterialKeywords(benchmark::State& state) { ParseMaterial(state, "keywords"); }
BENCHMARK(BM_MaterialKeywords)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_MaterialFloats(benchmark::State& state) { ParseMaterial(state, "floats"); }
BENCHMARK(BM_MaterialFloats)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// N groups added, each on a bus of its own, then each looked up by name.
void BM_SoundGroups(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string tmpl = (std::filesystem::temp_directory_path() / "shamble-growth-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(tmpl.data());
    engine::SavedSettings::UseDirectory(dir / "settings");
    std::vector<engine::SoundGroup> groups(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        groups[static_cast<std::size_t>(i)].name = "group_" + std::to_string(i);
        groups[static_cast<std::size_t>(i)].bus = "bus_" + std::to_string(i);
        groups[static_cast<std::size_t>(i)].variations.push_back({"clip_" + std::to_string(i), 0.5f});
    }
    for (auto _ : state) {
        engine::Engine e;
        auto& audio = engine::Audio::System();
        for (const engine::SoundGroup& g : groups) audio.AddGroup(g);
        int found = 0;
        for (const engine::SoundGroup& g : groups) found += audio.HasGroup(g.name) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    PerItem(state);
    engine::SavedSettings::Close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_SoundGroups)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
