// Input scripts: the input is a script file read as `shamble play --input`
// reads one, played for up to six seconds of frames against the shared scene
// "engine" (the player's camera rig and hands, the HUD) and a few objects to
// click and aim at.
#include "FuzzSupport.h"
#include "engine/data/Assets.h"
#include <nlohmann/json.hpp>
#include "engine/data/SceneFile.h"
#include "engine/scene/SceneManager.h"
#include "engine/xr/InputSystem.h"
#include "engine/xr/ScriptedInputBackend.h"

namespace {
constexpr const char* kScene = R"({"objects": [
    {"name": "NewGameButton", "components": [{"type": "RectTransform"}, {"type": "Button"}]},
    {"name": "CrateA", "tag": "CONCRETE", "transform": {"position": [0, 1, 5]}, "components": [{"type": "BoxCollider"}]},
    {"name": "Walker", "transform": {"position": [2, 0, 8]}, "children": [{"name": "Hips", "transform": {"position": [0, 1, 0]}}],
     "components": [{"type": "CapsuleCollider"}]}]})";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    shamble_fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = shamble_fuzz::ScratchDir("input") / "Fuzz.json";
    shamble_fuzz::WriteFile(file, data, size);
    shamble_fuzz::FreshEngine engine;
    engine::Scene* scene = engine::SceneManager::LoadScene("engine");
    if (!scene) return 0;
    if (auto doc = engine::Assets::ParseJson(kScene, "fuzz_input")) engine::SceneFile::Build(*doc, "fuzz_input", scene);
    auto backend = engine::ScriptedInputBackend::LoadFile(file.string());
    if (!backend) return 0;
    auto* script = engine::InputSystem::Get().AddBackend(std::move(backend));
    for (int i = 0; i < 360 && !script->finished(); ++i) engine.Tick(1);
    return 0;
}
