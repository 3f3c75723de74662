// Material files: the input is assets/materials/Fuzz.json, named by a
// renderer of a scene as the game's scenes name materials; the renderer then
// makes its own copy (as components that change values do) and a few frames
// run.
#include "FuzzSupport.h"
#include "engine/core/GameObject.h"
#include "engine/data/Assets.h"
#include <nlohmann/json.hpp>
#include "engine/data/SceneFile.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialLibrary.h"
#include "engine/render/Renderer.h"

namespace {
constexpr const char* kScene = R"({"objects": [{"name": "Shape", "components": [
    {"type": "MeshFilter"},
    {"type": "MeshRenderer", "fields": {"materials": [{"path": "materials/Fuzz.json"}]}}]}]})";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    shamble_fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    shamble_fuzz::WriteAsset("materials/Fuzz.json", data, size);
    shamble_fuzz::FreshEngine engine;
    engine::Scene* scene = engine->CreateScene("Materials");
    engine->SetActiveScene(scene);
    engine::BuildResult built;
    if (auto doc = engine::Assets::ParseJson(kScene, "fuzz_material"))
        engine::SceneFile::Build(*doc, "fuzz_material", scene, &built);
    for (engine::GameObject* g : built.roots)
        if (auto* r = g->GetComponent<engine::Renderer>())
            if (engine::Material* own = r->material()) own->SetFloat("_Cutoff", 0.5f);
    if (engine::Material* shared = engine::MaterialLibrary::Load("materials/Fuzz.json")) {
        auto copy = engine::Material::Instantiate(*shared);
        (void)copy->renderQueue();
    }
    engine.Tick(2);
    return 0;
}
