// Animator controllers: the input is assets/animators/Fuzz.json, named by an
// Animator of a scene as the zombie templates name theirs. Every parameter is
// then driven through a few values while frames run, and the object is
// switched off and on again (which resets the animator).
#include "FuzzSupport.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/data/Assets.h"
#include <nlohmann/json.hpp>
#include "engine/data/SceneFile.h"

namespace {
constexpr const char* kScene = R"({"objects": [{"name": "Zombie", "components": [
    {"type": "Animator", "fields": {"controller": "Fuzz"}}]}]})";

void Drive(engine::Animator& animator, int step) {
    for (const engine::AnimatorParameter& p : animator.controller()->parameters()) {
        switch (p.type) {
            case engine::AnimatorParameterType::Float: animator.SetFloat(p.id, step * 0.75f - 1.0f); break;
            case engine::AnimatorParameterType::Int: animator.SetInteger(p.id, step - 1); break;
            case engine::AnimatorParameterType::Bool: animator.SetBool(p.id, step % 2 == 0); break;
            case engine::AnimatorParameterType::Trigger: animator.SetTrigger(p.id); break;
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    shamble_fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    shamble_fuzz::WriteAsset("animators/Fuzz.json", data, size);
    shamble_fuzz::FreshEngine engine;
    engine::Scene* scene = engine->CreateScene("Animators");
    engine->SetActiveScene(scene);
    engine::BuildResult built;
    if (auto doc = engine::Assets::ParseJson(kScene, "fuzz_animator"))
        engine::SceneFile::Build(*doc, "fuzz_animator", scene, &built);
    if (built.roots.empty()) return 0;
    engine::Ref<engine::GameObject> zombie = built.roots[0];
    engine.Tick(1);
    for (int step = 0; step < 6 && zombie; ++step) {
        engine::Animator* animator = zombie->GetComponent<engine::Animator>();
        if (!animator || !animator->hasController()) break;
        Drive(*animator, step);
        engine.Tick(step == 3 ? 30 : 3, 0.05f);
        if (step == 4 && zombie) {
            zombie->SetActive(false);
            zombie->SetActive(true);
        }
    }
    return 0;
}
