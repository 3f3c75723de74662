// Scene files: the input is assets/scenes/FuzzScene.json, loaded by name as
// the game loads a level (read, built, woken), then a few frames run so that
// its components start and update.
#include "FuzzSupport.h"
#include "engine/scene/SceneManager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    shamble_fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    shamble_fuzz::WriteAsset("scenes/FuzzScene.json", data, size);
    shamble_fuzz::FreshEngine engine;
    if (engine::SceneManager::LoadScene("FuzzScene")) {
        engine.Tick(5);
        engine.Tick(2, 0.25f);  // long frames bring timers, spawns and bursts due
    }
    return 0;
}
