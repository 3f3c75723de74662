// Work that must grow in step with the input, not with its square. Each
// benchmark runs at 10k and 100k items: the time per item ("s/item") should
// stay about the same between the two, where work that grows with the square
// of the input takes ten times as long per item. References that do the
// least such work can do show what linear growth looks like on this machine:
// a plain vector, and a hash map for the look-ups by name.
//   - top-level objects: made, then destroyed one by one in creation order
//     (each leaves the scene's list of top-level objects);
//   - a material file with N keywords, and one with N floats;
//   - N sound groups added to the audio manager, then each looked up once.
#include "engine/audio/Audio.h"
#include "engine/audio/AudioTypes.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/data/Registration.h"
#include "engine/render/MaterialLibrary.h"
#include "engine/render/RenderTypes.h"
#include "engine/store/SavedSettings.h"
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <unordered_map>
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

// Reference for the look-ups by name: N names put in a hash map, then each
// found once. Its time per item grows too from 10k to 100k, as the table
// outgrows the caches; that much growth is the machine's, not the code's.
void BM_HashReference(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("group_" + std::to_string(i));
    for (auto _ : state) {
        std::unordered_map<std::string, int> index;
        for (int i = 0; i < n; ++i) index.emplace(names[static_cast<std::size_t>(i)], i);
        int found = 0;
        for (const std::string& name : names) found += index.count(name) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    PerItem(state);
}
BENCHMARK(BM_HashReference)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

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
    const std::string oldRoot = engine::Assets::Root();
    engine::Assets::SetRoot(dir.string());  // no bank: only the groups added here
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
    engine::Assets::SetRoot(oldRoot);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_SoundGroups)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    auto& types = engine::TypeRegistry::Instance();
    engine::RegisterRenderTypes(types);
    engine::RegisterAudioTypes(types);
    // The sound groups come from the code; the missing bank's warning is expected.
    engine::Log::SetStderrLevel(engine::LogLevel::Error);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
