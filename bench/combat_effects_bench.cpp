// Bullet impacts and blasts in steady state: impacts through the impact
// service onto the level's emitters, and blasts through the explosion service
// onto 60 handler colliders, against a reference that makes and destroys an
// effect object per impact. Reports nanoseconds and heap allocations per
// impact or blast (the global allocator counts them).
#include "combat/BulletImpactFxSystem.h"
#include "combat/ExplosionSystem.h"
#include "combat/ImpactFx.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/data/Assets.h"
#include "engine/data/Resources.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include "devtools/AllTypes.h"
#include "engine/data/Registration.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "CountingAllocator.h"

namespace {

// Three benchmarks share one pattern: build a fresh engine, snapshot the allocation counter, then
// do one frame of effects and one engine tick per iteration, so the measured time holds the tick
// as well as the effect calls. The two service benchmarks first run untimed frames to get past
// start-up costs. The assets are redirected to a small temporary folder before an engine is made,
// and main fills the type registry before that. Report turns the snapshot and the count of impacts
// or blasts into the printed counters.
constexpr float kFrame = 1.0f / 90.0f;

// Assets with the explosion settings (every layer), shared by every run.
void UseBenchAssets() {
    // The library may call a benchmark function several times while it settles on an iteration
    // count. A second pass would read the redirected root as the project and try to copy the
    // physics settings onto themselves.
    static bool done = false;
    if (done) return;
    done = true;
    const std::string project = engine::Assets::Root();
    const auto dir = std::filesystem::temp_directory_path() / "shamble-combat-bench";
    std::filesystem::create_directories(dir / "resources");
    // With an error code, a failed copy does not throw; the run goes on without the copied physics
    // settings.
    std::error_code ec;
    std::filesystem::copy_file(std::filesystem::path(project) / "resources/ProjectPhysicsSetting.json",
                               dir / "resources/ProjectPhysicsSetting.json",
                               std::filesystem::copy_options::overwrite_existing, ec);
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the root moves. The mask -1 has every bit set.
    std::ofstream(dir / "resources/ExplosionSetting.json")
        << R"({"type": "ExplosionSetting", "fields": {"explosionLayerMask": -1, "explodeFxPrefab": ""}})";
    std::ofstream(dir / "resources/BulletImpactFxSetting.json") << R"({"type": "BulletImpactFxSetting", "fields": {}})";
    engine::Assets::SetRoot(dir.string());
    // Cleared after the root has changed, so that later loads read the new folder and not results
    // kept from the old one.
    engine::Resources::ClearCache();
}

// Both the service's emitters and the per-object reference use this set-up, so the two sides
// simulate like particles. The burst of 6 matches the 6 that the reference emits by hand.
engine::ParticleSystem* ImpactSystem(engine::GameObject* g) {
    auto* ps = g->AddComponent<engine::ParticleSystem>();
    ps->main.playOnAwake = false;
    ps->main.simulationSpace = engine::ParticleSimulationSpace::World;
    ps->main.maxParticles = 300;
    ps->main.startLifetime = engine::MinMaxValue(0.3f, 0.6f);
    ps->shape.shapeType = engine::ParticleShapeType::Cone;
    ps->emission.bursts.push_back(engine::ParticleBurst(0, 6.0f));
    return ps;
}

// The object is inactive while it is put together; switching it on last means activation finds the
// effect component and its child particle system both in place.
template <class Fx>
void Emitter(const char* name) {
    auto* g = engine::GameObject::Create(name);
    g->SetActive(false);
    g->AddComponent<Fx>();
    auto* child = engine::GameObject::Create("Ps");
    child->transform().SetParent(&g->transform(), false);
    ImpactSystem(child);
    g->SetActive(true);
}

// The tag follows the index: i = 6 gives 6 % 4 = 2, ZOMBIE. Ten hits in a row therefore cover all
// four tags, and only the position is random.
BulletImpactData Hit(int i) {
    static constexpr FastTag::TAGS tags[] = {FastTag::TAGS::CONCRETE, FastTag::TAGS::METAL, FastTag::TAGS::ZOMBIE,
                                             FastTag::TAGS::WOOD};
    BulletImpactData d;
    d.point = engine::Vec3(engine::Random::Range(-5.0f, 5.0f), 1, engine::Random::Range(-5.0f, 5.0f));
    d.normal = engine::Vec3(0, 1, 0);
    d.tag = tags[i % 4];
    d.fxScale = engine::Vec3(1);
    return d;
}

void Report(benchmark::State& state, std::size_t before, std::int64_t n, const char* what) {
    state.counters[std::string("ns_per_") + what] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters[std::string("allocs_per_") + what] =
        static_cast<double>(shamble_bench::allocations - before) / static_cast<double>(n ? n : 1);
}

// Ten impacts a frame through the service.
void BM_ImpactService(benchmark::State& state) {
    UseBenchAssets();
    engine::LogCapture quiet;
    // The per-object reference starts from the same seed, so that runs are repeatable on both
    // sides.
    engine::Random::InitState(7);
    auto eng = std::make_unique<engine::Engine>();
    Emitter<ImpactConcreteFx>("Concrete");
    Emitter<ImpactMetalFx>("Metal");
    Emitter<ImpactWoodFx>("Wood");
    Emitter<ImpactBloodShotFx>("Shot");
    Emitter<ImpactBloodGroundFx>("Ground");
    Emitter<ImpactBulletHoleFx>("Hole");
    BulletImpactFxSystem* fx = BulletImpactFxSystem::Instance();
    int i = 0;
    // 120 frames at 90 a second are about 1.3 s, longer than the longest particle life of 0.6 s,
    // so particles are already dying as well as being born when timing starts.
    for (int warm = 0; warm < 120; ++warm) {
        for (int k = 0; k < 10; ++k) fx->Handle(Hit(i++));
        eng->Tick(kFrame);
    }
    const std::size_t before = shamble_bench::allocations;
    std::int64_t impacts = 0;
    for (auto _ : state) {
        for (int k = 0; k < 10; ++k) fx->Handle(Hit(i++));
        eng->Tick(kFrame);
        impacts += 10;
    }
    Report(state, before, impacts, "impact");
}

// Reference: an effect object made and destroyed per impact.
void BM_ObjectPerImpact(benchmark::State& state) {
    UseBenchAssets();
    engine::LogCapture quiet;
    engine::Random::InitState(7);
    auto eng = std::make_unique<engine::Engine>();
    int i = 0;
    const std::size_t before = shamble_bench::allocations;
    std::int64_t impacts = 0;
    for (auto _ : state) {
        for (int k = 0; k < 10; ++k) {
            auto* g = engine::GameObject::Create("Impact");
            g->transform().SetPosition(Hit(i++).point);
            ImpactSystem(g)->Emit(6);
            // The half-second delay spans about 45 frames, so with ten impacts a frame the number
            // of live objects levels off near 450.
            engine::Engine::Destroy(g, 0.5f);
        }
        eng->Tick(kFrame);
        impacts += 10;
    }
    Report(state, before, impacts, "impact");
}

// One blast a frame over 60 handler colliders (the barrels' own handler).
class Sink : public engine::Component, public Quorvel::IMessageSystemHandler<ExplosionData> {
public:
    // Summing the damage gives each delivery a little work without a heap allocation.
    float taken = 0;
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(ExplosionData data) override { taken += data.damage; }
};

void BM_BlastService(benchmark::State& state) {
    UseBenchAssets();
    engine::LogCapture quiet;
    auto eng = std::make_unique<engine::Engine>();
    ExplosionSystem* sys = ExplosionSystem::Instance();
    for (int k = 0; k < 60; ++k) {
        auto* g = engine::GameObject::Create("Target");
        // Ten columns run from x = -4.5 to 4.5 and six rows from z = -3 to 2; k / 10 must stay an
        // integer division to form rows. The farthest centre is about 5.4 from the origin, less
        // than the blast radius of 8.
        g->transform().SetPosition(engine::Vec3(static_cast<float>(k % 10) - 4.5f, 0, static_cast<float>(k / 10) - 3));
        g->AddComponent<engine::BoxCollider>()->SetSize(engine::Vec3(0.5f));
        g->AddComponent<Sink>();
    }
    ExplosionData d;
    d.radius = 8;
    d.damage = 1;
    // Thirty blasts go first, so that storage set up on first use is not charged to the measured
    // ones.
    for (int warm = 0; warm < 30; ++warm) {
        sys->Handle(d);
        eng->Tick(kFrame);
    }
    const std::size_t before = shamble_bench::allocations;
    std::int64_t blasts = 0;
    for (auto _ : state) {
        sys->Handle(d);
        eng->Tick(kFrame);
        ++blasts;
    }
    Report(state, before, blasts, "blast");
}

BENCHMARK(BM_ImpactService);
BENCHMARK(BM_ObjectPerImpact);
BENCHMARK(BM_BlastService);

}  // namespace

int main(int argc, char** argv) {
    auto& types = engine::TypeRegistry::Instance();
    // The settings files written above name their types, so the registry is filled before a
    // benchmark can load them.
    RegisterAllTypes(types);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows; anything left over, such as a mistyped flag, ends the
    // program with 1 before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
