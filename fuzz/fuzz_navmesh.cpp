// Navigation mesh files: the input (less its checksum, see NavFile.h) is
// loaded through NavMesh::Load as a level would load a saved mesh; when it
// loads, queries, an agent walking to a point and an obstacle carving the
// mesh run against it.
#include "FuzzSupport.h"
#include "NavFile.h"
#include "engine/data/Assets.h"
#include <nlohmann/json.hpp>
#include "engine/data/SceneFile.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"

namespace {
constexpr const char* kScene = R"({"objects": [
    {"name": "Agent", "transform": {"position": [1, 0, 1]}, "components": [{"type": "NavMeshAgent"}]},
    {"name": "Obstacle", "transform": {"position": [0, 0, 0]},
     "components": [{"type": "NavMeshObstacle", "fields": {"shape": "Capsule"}}]}]})";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    shamble_fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = shamble_fuzz::ScratchDir("nav") / "Fuzz.navmesh";
    const std::vector<std::uint8_t> bytes = shamble_fuzz::WithChecksum(data, size);
    shamble_fuzz::WriteFile(file, bytes.data(), bytes.size());
    shamble_fuzz::FreshEngine engine;
    if (!engine::NavMesh::Load(file.string())) return 0;
    engine::Vec3 hit;
    engine::NavMesh::SamplePosition(engine::Vec3(0, 0, 0), hit, 5.0f);
    engine::NavMeshPath path;
    engine::NavMesh::CalculatePath(engine::Vec3(-3, 0, -3), engine::Vec3(3, 0, 3), path);
    engine::Scene* scene = engine->CreateScene("Nav");
    engine->SetActiveScene(scene);
    engine::BuildResult built;
    if (auto doc = engine::Assets::ParseJson(kScene, "fuzz_navmesh"))
        engine::SceneFile::Build(*doc, "fuzz_navmesh", scene, &built);
    engine.Tick(1);
    if (!built.roots.empty())
        if (engine::Ref<engine::NavMeshAgent> agent = built.roots[0]->GetComponent<engine::NavMeshAgent>())
            agent->SetDestination(engine::Vec3(3, 0, 3));
    engine.Tick(10);
    return 0;
}
