// Settings assets: the first byte picks one of the bundled assets
// (kResources), the rest replaces assets/resources/NAME.json. Then what the
// game reads it with is made: the component whose creation loads it, or for a
// template asset an instance of it, and a few frames run.
#include "FuzzSupport.h"
#include "engine/core/GameObject.h"
#include "engine/data/Assets.h"
#include <nlohmann/json.hpp>
#include "engine/data/Resources.h"
#include "engine/data/SceneFile.h"
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    shamble_fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const shamble_fuzz::ResourceEntry& entry = shamble_fuzz::kResources[data[0] % shamble_fuzz::kResourceCount];
    const std::string file = std::string("resources/") + entry.name + ".json";
    shamble_fuzz::WriteAsset(file, data + 1, size - 1);
    {
        shamble_fuzz::FreshEngine engine;
        if (*entry.consumer) {
            auto doc = engine::Assets::ParseJson(entry.consumer, "consumer");
            engine::Scene* scene = engine->CreateScene("Consumer");
            engine->SetActiveScene(scene);
            if (doc) engine::SceneFile::Build(*doc, "consumer", scene);
        } else if (engine::TemplateRef t = engine::Resources::LoadTemplate(entry.name)) {
            engine::Instantiate(t);
        }
        engine.Tick(3);
    }
    shamble_fuzz::RestoreAsset(file);
    return 0;
}
