// Template files: the input is assets/templates/Fuzz.json, instantiated twice
// (the second copy comes from the engine's cache and remaps its references
// again), run for a few frames, then one copy is destroyed.
#include "FuzzSupport.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/data/SceneFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    shamble_fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    shamble_fuzz::WriteAsset("templates/Fuzz.json", data, size);
    shamble_fuzz::FreshEngine engine;
    const engine::TemplateRef ref("templates/Fuzz.json");
    // Its own components may destroy the copy while the frames run.
    engine::Ref<engine::GameObject> first = engine::Instantiate(ref, engine::Vec3(0, 0, 0), engine::Quat(1, 0, 0, 0));
    engine.Tick(3);
    engine::GameObject* parent = engine::GameObject::Create("Parent");
    engine::Instantiate(ref, &parent->transform());
    engine.Tick(2, 0.25f);  // long frames bring timers and bursts due
    if (first) engine::Engine::Destroy(first.Get());
    engine.Tick(1);
    return 0;
}
