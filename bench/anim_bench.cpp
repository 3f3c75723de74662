// Animator updates for 500 animated zombies against the 11.1 ms frame of a
// 90 Hz headset, side by side with a plain virtual-call loop that does the
// least any per-zombie state callback costs. Each zombie's model carries an
// animator with the zombie controller shape (blend-tree walk with a speed
// multiplier, attack loop with a time-mark behaviour, hurt on a trigger,
// any-state transitions) and a root-motion handler; every frame the game's
// per-frame parameter writes are made. Reported: ms per frame for 500,
// animator updates per second, the share of the frame budget, and heap
// allocations per frame (counted by replacing the global allocator).
#include "engine/anim/AnimService.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorMoveHandler.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/anim/AnimTypes.h"
#include "engine/data/Registration.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "CountingAllocator.h"

namespace {

// The benchmark names and the summary text spell out 500 themselves, so they have to change
// together with this number.
constexpr int kZombies = 500;
// The simulated step handed to each update. Nothing here waits for real time; frames run back to
// back.
constexpr float kFrame = 1.0f / 90.0f;
constexpr double kBudgetMs = 11.1;

// The attack notifier's work: one mark test per update.
class BenchAttackMark : public engine::StateMachineBehaviour {
public:
    float playbackTimeMark = 0.75f;
    // The loop in which the last hit was counted. Loops count from 0, so -1 lets the very first
    // one score.
    int lastLoopCount = -1;
    float markTime = 0;
    int hits = 0;
    void OnStateEnter(engine::Animator&, const engine::AnimatorStateInfo& info, int) override {
        lastLoopCount = -1;
        markTime = info.normalizedTime;
    }
    // Counts at most one hit per loop, at the first usable update at or past the mark. With the
    // mark at 0.75 and lastLoopCount 1, t = 2.80 has fraction 0.80 in loop 2 and scores; t = 2.81
    // is still loop 2 and does not. Updates during a transition return before markTime moves, so
    // the next d spans the whole transition.
    void OnStateUpdate(engine::Animator& a, const engine::AnimatorStateInfo& info, int layer) override {
        if (a.IsInTransition(layer)) return;
        const float t = info.normalizedTime, d = t - markTime;
        markTime = t;
        // A standstill, a step backwards or a jump of a whole loop or more scores nothing.
        // markTime has already moved, so the next update measures from the new place.
        if (d <= 0 || d >= 1) return;
        if (t - std::floor(t) >= playbackTimeMark && static_cast<int>(t) != lastLoopCount) {
            ++hits;
            lastLoopCount = static_cast<int>(t);
        }
    }
};

// The hurt state's bool writer.
class BenchHurtState : public engine::StateMachineBehaviour {
public:
    // Hashed once per behaviour object, so the SetBool of every update passes an integer and not a
    // string.
    int id = engine::Animator::StringToHash("IsHurting");
    void OnStateEnter(engine::Animator& a, const engine::AnimatorStateInfo&, int) override { a.SetBool(id, true); }
    void OnStateUpdate(engine::Animator& a, const engine::AnimatorStateInfo& info, int) override {
        // Written on every update, not just on a change: true while the clip is in its first pass,
        // false from the first update that sees normalizedTime at 1 or more.
        a.SetBool(id, info.normalizedTime < 1);
    }
};

}  // namespace

// The "fields" object of the Attack state in kController can set playbackTimeMark because it is
// declared here. The other members are running state and start from their initializers.
SHAMBLE_RECORD(BenchAttackMark) {
    t.Base<engine::StateMachineBehaviour>();
    SHAMBLE_FIELD(playbackTimeMark);
}
SHAMBLE_RECORD(BenchHurtState) { t.Base<engine::StateMachineBehaviour>(); }

namespace {

// Parsed once, by TheWorld. The behaviour types are given by name, so they must be registered
// before that, and the parameter names must match the strings hashed into the ids further down.
const char* kController = R"({
  "parameters": [
    {"name": "IsIdling", "type": "bool", "default": true}, {"name": "IsWalking", "type": "bool"},
    {"name": "IsRunning", "type": "bool"}, {"name": "IsAttacking", "type": "bool"}, {"name": "IsHurting", "type": "bool"},
    {"name": "IsPlayHurtAnimationWhenHurt", "type": "bool", "default": true}, {"name": "Hurt", "type": "trigger"},
    {"name": "WALK_TYPE", "type": "float"}, {"name": "ATTACK_TYPE", "type": "float"}, {"name": "HURT_TYPE", "type": "float"},
    {"name": "WALK_SPEED_MULTIPLIER", "type": "float", "default": 1}, {"name": "RUN_SPEED_MULTIPLIER", "type": "float", "default": 1},
    {"name": "ATTACK_SPEED_MULTIPLIER", "type": "float", "default": 1}, {"name": "SPAWN_POSE_TYPE", "type": "float"}
  ],
  "layers": [{
    "name": "Base Layer", "entry": "Idle",
    "states": [
      {"name": "Idle", "clip": {"length": 2.4, "loop": true}},
      {"name": "Walk", "speedParameter": "WALK_SPEED_MULTIPLIER", "blendTree": {"parameter": "WALK_TYPE", "children": [
        {"threshold": 0, "clip": {"length": 1.2, "loop": true, "forwardSpeed": 0.6}},
        {"threshold": 1, "clip": {"length": 1.1, "loop": true, "forwardSpeed": 0.7}},
        {"threshold": 2, "clip": {"length": 1.4, "loop": true, "forwardSpeed": 0.5}},
        {"threshold": 3, "clip": {"length": 1.6, "loop": true, "forwardSpeed": 0.4, "turnRate": 5}},
        {"threshold": 4, "clip": {"length": 1.0, "loop": true, "forwardSpeed": 0.8}},
        {"threshold": 5, "clip": {"length": 1.3, "loop": true, "forwardSpeed": 0.7}},
        {"threshold": 6, "clip": {"length": 1.2, "loop": true, "forwardSpeed": 0.6}}]}},
      {"name": "Run", "speedParameter": "RUN_SPEED_MULTIPLIER", "clip": {"length": 0.8, "loop": true, "forwardSpeed": 3}},
      {"name": "Attack", "speedParameter": "ATTACK_SPEED_MULTIPLIER", "clip": {"length": 1.5, "loop": true},
       "behaviours": [{"type": "BenchAttackMark", "fields": {"playbackTimeMark": 0.75}}]},
      {"name": "Hurt", "clip": {"length": 0.7}, "behaviours": [{"type": "BenchHurtState"}]}
    ],
    "transitions": [
      {"from": "AnyState", "to": "Hurt", "conditions": [{"parameter": "Hurt"}, {"parameter": "IsPlayHurtAnimationWhenHurt", "mode": "if"}], "duration": 0.1},
      {"from": "Idle", "to": "Walk", "conditions": [{"parameter": "IsWalking", "mode": "if"}], "duration": 0.25},
      {"from": "Idle", "to": "Attack", "conditions": [{"parameter": "IsAttacking", "mode": "if"}], "duration": 0.2},
      {"from": "Walk", "to": "Attack", "conditions": [{"parameter": "IsAttacking", "mode": "if"}], "duration": 0.2},
      {"from": "Walk", "to": "Idle", "conditions": [{"parameter": "IsWalking", "mode": "ifNot"}], "duration": 0.25},
      {"from": "Attack", "to": "Walk", "conditions": [{"parameter": "IsAttacking", "mode": "ifNot"}, {"parameter": "IsWalking", "mode": "if"}], "duration": 0.2},
      {"from": "Attack", "to": "Idle", "conditions": [{"parameter": "IsAttacking", "mode": "ifNot"}], "duration": 0.2},
      {"from": "Hurt", "to": "Walk", "exitTime": 0.9, "conditions": [{"parameter": "IsWalking", "mode": "if"}], "duration": 0.15},
      {"from": "Hurt", "to": "Idle", "exitTime": 0.9, "duration": 0.15}
    ]
  }]
})";

// The root-motion relay of a zombie model: reads the step and keeps it.
class BenchRootProxy : public engine::Component, public engine::IAnimatorMoveHandler {
public:
    // Not owned, and OnAnimatorMove uses it without a test, so it has to be set before the first
    // animator update; TheWorld does so right after adding the component.
    engine::Animator* animator = nullptr;
    engine::Vec3 moved{0};
    void OnAnimatorMove() override { moved += animator->deltaPosition(); }
};
class BenchMarker : public engine::Component {};

// The one set of zombies that all benchmarks and the closing summary share. The animators are
// plain pointers to components living in the engine, valid only as long as it is. The frame
// counter runs on from one measurement to the next.
struct World {
    std::unique_ptr<engine::Engine> engine;
    std::vector<engine::Animator*> animators;
    int frame = 0;
};

// Builds the world on the first call and returns the same one afterwards, with w.engine as the
// sign that it exists. The engine is made before any game object. Callers fetch the world ahead of
// their timed loops, so building it is never part of a measurement, whichever benchmark a filter
// selects.
World& TheWorld() {
    static World w;
    if (w.engine) return w;
    w.engine = std::make_unique<engine::Engine>();
    auto controller = engine::AnimatorController::FromJson(kController, "bench");
    for (int i = 0; i < kZombies; ++i) {
        auto* root = engine::GameObject::Create("Zombie");
        auto* model = engine::GameObject::Create("Model");
        model->transform().SetParent(&root->transform(), false);
        model->AddComponent<BenchMarker>();
        auto* a = model->AddComponent<engine::Animator>();
        auto* proxy = model->AddComponent<BenchRootProxy>();
        proxy->animator = a;
        a->SetController(controller);
        // i % 7 gives 0 to 6, exactly the thresholds of the seven Walk clips, so the blend tree's
        // children are used about evenly: 72 zombies each for types 0 to 2 and 71 each for 3 to 6.
        a->SetFloat("WALK_TYPE", static_cast<float>(i % 7));
        w.animators.push_back(a);
    }
    return w;
}

// Hashed during static initialization, before main, so the per-frame writes do not hash names.
const int kWalkSpeed = engine::Animator::StringToHash("WALK_SPEED_MULTIPLIER");
const int kRunSpeed = engine::Animator::StringToHash("RUN_SPEED_MULTIPLIER");
const int kAttackSpeed = engine::Animator::StringToHash("ATTACK_SPEED_MULTIPLIER");
const int kIsWalking = engine::Animator::StringToHash("IsWalking");
const int kIsAttacking = engine::Animator::StringToHash("IsAttacking");
const int kHurt = engine::Animator::StringToHash("Hurt");

// The game's writes of one frame: the walker's three speed parameters on
// every zombie, and a walk / attack / hurt cycle staggered across them.
void DriveParameters(World& w) {
    // Never reset: a later run picks up the cycle where the previous one stopped, and the zombies'
    // states still fit their phases.
    const int f = w.frame++;
    for (int i = 0; i < kZombies; ++i) {
        engine::Animator* a = w.animators[i];
        a->SetFloat(kWalkSpeed, 1.1f);
        a->SetFloat(kRunSpeed, 1.0f);
        a->SetFloat(kAttackSpeed, 1.0f);
        // 7 shares no factor with 600, so the 500 zombies have 500 different phases and no two
        // reach the same event in one frame. Zombie 100 starts at 700 % 600 = 100 and gets its
        // walk write at frame 500, where 500 + 700 = 1200.
        const int phase = (f + i * 7) % 600;  // a 6.7 s life cycle at 90 Hz
        if (phase == 0) a->SetBool(kIsWalking, true);
        // The attack flag stays on for 200 frames, but the hurt trigger cuts in after 150. Those
        // are about 1.67 s of the 1.5 s clip, enough for its mark at 0.75 * 1.5 = 1.125 s to pass
        // once.
        if (phase == 300) a->SetBool(kIsAttacking, true);
        if (phase == 450) a->SetTrigger(kHurt);
        if (phase == 500) a->SetBool(kIsAttacking, false);
        if (phase == 590) a->SetBool(kIsWalking, false);
    }
}

void Report(benchmark::State& state, std::size_t allocations) {
    // The library multiplies this by the iterations and divides by the time: 500 zombies at 1 ms
    // per frame give 500,000 updates per second.
    state.counters["updates_per_s"] = benchmark::Counter(kZombies, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

// Calls the animator service directly, leaving out the rest of the engine's tick. The parameter
// writes are inside the timed loop and part of the result. The library may call this function
// several times with growing iteration counts, and each call repeats the untimed warm-up.
void BM_Animators500(benchmark::State& state) {
    World& w = TheWorld();
    engine::AnimService& service = w.engine->Service<engine::AnimService>();
    // Warm up past one whole staggered cycle, so every path has run once.
    for (int i = 0; i < 700; ++i) {
        DriveParameters(w);
        service.UpdateAnimators(kFrame);
    }
    // Read after the warm-up, so buffers that grow on first use do not count as per-frame
    // allocations.
    const std::size_t before = shamble_bench::allocations;
    for (auto _ : state) {
        DriveParameters(w);
        service.UpdateAnimators(kFrame);
    }
    // The difference is worked out before Report's body runs, so what the counters themselves
    // allocate stays out of it.
    Report(state, shamble_bench::allocations - before);
}

// Whole engine frames with the same 500 zombies (phases, hooks, the rest).
void BM_EngineTick500(benchmark::State& state) {
    // In the registered order this world has already been through BM_Animators500; selected alone
    // by a filter, the 100 frames below are its only warm-up.
    World& w = TheWorld();
    for (int i = 0; i < 100; ++i) {
        DriveParameters(w);
        w.engine->Tick(kFrame);
    }
    const std::size_t before = shamble_bench::allocations;
    for (auto _ : state) {
        DriveParameters(w);
        w.engine->Tick(kFrame);
    }
    Report(state, shamble_bench::allocations - before);
}

// The reference: per zombie one virtual state callback and a time step, the
// floor under any animator that calls game behaviours.
struct RefZombie {
    float time = 0;
    // Points into the marks vector of the benchmark, which owns the object.
    BenchAttackMark* mark;
};
void BM_VirtualLoopReference(benchmark::State& state) {
    World& w = TheWorld();
    std::vector<std::unique_ptr<BenchAttackMark>> marks;
    std::vector<RefZombie> zombies;
    for (int i = 0; i < kZombies; ++i) {
        // Each mark has its own heap block, so the pointers kept in zombies stay valid when the
        // vector of owners grows.
        marks.push_back(std::make_unique<BenchAttackMark>());
        zombies.push_back({0, marks.back().get()});
    }
    engine::StateMachineBehaviour* base = nullptr;
    const std::size_t before = shamble_bench::allocations;
    for (auto _ : state) {
        for (RefZombie& z : zombies) {
            // 1.5 is the length of the Attack clip in kController, so a frame is 1 / 90 / 1.5 =
            // 0.0074 of a loop and a mark lands about every 135 updates.
            z.time += kFrame / 1.5f;
            engine::AnimatorStateInfo info;
            info.normalizedTime = z.time;
            base = z.mark;
            // The callback asks the animator whether it is in a transition. Nothing advances
            // animators[0] in this loop, so the answer is the same for every call.
            base->OnStateUpdate(*w.animators[0], info, 0);
        }
        // Makes the compiler treat memory as read here, so it cannot drop or merge the loop's
        // stores across frames.
        benchmark::ClobberMemory();
    }
    Report(state, shamble_bench::allocations - before);
}

// One iteration is one frame of all 500 zombies, so the times shown are microseconds per frame.
// Benchmarks run in the order they are registered here.
BENCHMARK(BM_Animators500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineTick500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VirtualLoopReference)->Unit(benchmark::kMicrosecond);

}  // namespace

void RegisterBenchAnimBenchTypes(engine::TypeRegistry& types);

// Both registrations come before anything calls TheWorld, because the controller text refers to
// the two behaviours by type name. The library's benchmarks run first, then a separately timed
// summary over the same world.
int main(int argc, char** argv) {
    engine::RegisterAnimTypes(engine::TypeRegistry::Instance());
    RegisterBenchAnimBenchTypes(engine::TypeRegistry::Instance());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The summary against the frame budget, timed here over 2000 frames.
    World& w = TheWorld();
    engine::AnimService& service = w.engine->Service<engine::AnimService>();
    // Wall time of one call. The lambdas passed in capture by reference, so their changes to the
    // world and the reference arrays last.
    auto seconds = [](auto fn) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    // 2000 frames are three and a third of the 600-frame cycles, so every zombie passes each event
    // at least three times.
    constexpr int kFrames = 2000;
    const std::size_t allocBefore = shamble_bench::allocations;
    const double animSec = seconds([&] {
        for (int i = 0; i < kFrames; ++i) {
            DriveParameters(w);
            service.UpdateAnimators(kFrame);
        }
    });
    const std::size_t allocs = shamble_bench::allocations - allocBefore;
    // With animSec at 2 s this is 2 * 1000 / 2000 = 1 ms per frame, printed as 9.01 % of the 11.1
    // ms budget and 500 * 2000 / 2 / 1e6 = 0.5 million updates per second.
    const double msPerFrame = animSec * 1e3 / kFrames;
    std::printf("500 animated zombies: %.3f ms per frame = %.2f %% of the %.1f ms budget; %.2f million animator updates/s; "
                "%.3f heap allocations per frame\n",
                msPerFrame, 100.0 * msPerFrame / kBudgetMs, kBudgetMs, kZombies * kFrames / animSec / 1e6,
                static_cast<double>(allocs) / kFrames);
    // The reference loop over the same number of zombies, for the ratio.
    std::vector<BenchAttackMark> refMarks(kZombies);
    // Times and marks lie in two contiguous arrays here, unlike the separately allocated marks of
    // BM_VirtualLoopReference, so the two reference figures need not agree.
    std::vector<float> refTimes(kZombies, 0.0f);
    const double refSec = seconds([&] {
        for (int f = 0; f < kFrames; ++f)
            for (int i = 0; i < kZombies; ++i) {
                refTimes[i] += kFrame / 1.5f;
                engine::AnimatorStateInfo info;
                info.normalizedTime = refTimes[i];
                engine::StateMachineBehaviour& b = refMarks[i];
                b.OnStateUpdate(*w.animators[0], info, 0);
                // Keeps the hit count observable; with no later reader of refMarks, the optimizer
                // could otherwise discard the work being timed.
                benchmark::DoNotOptimize(refMarks[i].hits);
            }
    });
    // Both timings cover the same 2000 frames of 500 zombies, so their plain quotient is the cost
    // ratio.
    std::printf("reference virtual-call loop: %.4f ms per frame; animators cost %.1f times the bare callback loop\n",
                refSec * 1e3 / kFrames, animSec / refSec);
    // hits is not cleared on entering a state, so this sum takes in the warm-ups and benchmark
    // runs too. The reference loops use mark objects of their own and add nothing to it.
    int hits = 0;
    for (auto* a : w.animators)
        if (auto* m = a->GetBehaviour<BenchAttackMark>()) hits += m->hits;
    std::printf("attack marks landed during the runs: %d\n", hits);
    // The pointers go before the engine that holds their components. Ending the engine here,
    // inside main, keeps its teardown out of static destruction, where other globals may already
    // be gone.
    w.animators.clear();
    w.engine.reset();
    return 0;
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterBenchAnimBenchTypes(engine::TypeRegistry& types) {
    // Only the behaviours that the controller text names are registered here; BenchRootProxy and
    // BenchMarker are added from code by their C++ type.
    types.Register<BenchAttackMark>();
    types.Register<BenchHurtState>();
}
// registered types (convert_registration.py): end
