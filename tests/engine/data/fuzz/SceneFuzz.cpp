// libFuzzer target: arbitrary bytes as a scene file. Built only with clang
// (see the CMakeLists); run with
//   build-fuzz/tests/engine/data/scene_fuzz tests/engine/data/assets/scenes
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"
#include "../TestComponents.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so the first input builds the engine and later ones reuse it; log level and asset
    // root are set before it exists.
    static std::unique_ptr<engine::Engine> engine = [] {
        engine::Log::SetStderrLevel(engine::LogLevel::None);
        engine::Assets::SetRoot(SHAMBLE_TEST_DIR "/engine/data/assets");
        return std::make_unique<engine::Engine>();
    }();
    auto doc = engine::Assets::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
    // Input that does not parse ends here, before a scene is created.
    if (!doc) return 0;
    engine::Scene* s = engine->CreateScene("fuzz");
    engine::SceneFile::Build(*doc, "fuzz.json", s);
    // One step of 1/60 second runs with the scene loaded, another after its unload.
    engine->Tick(1.0f / 60.0f);
    engine->UnloadScene(s);
    engine->Tick(1.0f / 60.0f);
    return 0;
}
