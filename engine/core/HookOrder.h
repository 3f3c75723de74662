#pragma once
// The one table of frame-hook orders: every Engine::AddHook call names its
// order here. Within a phase hooks run by ascending order; the values are
// distinct and rise in frame order (phase by phase, as Engine::Tick runs
// them), so that no two hooks tie and no order depends on which module
// happened to start first.
namespace engine::HookOrder {

// Phase::FixedStep
inline constexpr int PhysicsStep = 100;  // the physics step of each fixed step
// Phase::AfterFixedStep
inline constexpr int CollisionEvents = 200;  // collision callbacks of that step
// Phase::Input
inline constexpr int SceneLoads = 300;     // pending scene loads step first, so a loaded scene starts this frame
inline constexpr int NavMeshBuild = 310;   // a requested navmesh build sees every object of that scene
inline constexpr int InputBackends = 320;  // the controller and desktop backends poll
// Phase::Routines
inline constexpr int SchedulerUpdate = 400;    // the scheduler's per-frame segment
inline constexpr int SchedulerRealtime = 410;  // its real-time segment
inline constexpr int EngineRoutines = 420;     // routines started by components
inline constexpr int Invokes = 430;            // invoke timers
// Phase::Animate
inline constexpr int Audio = 500;       // sound voices advance
inline constexpr int Animators = 510;   // transitions, state behaviours, root motion
inline constexpr int Navigation = 520;  // agents move
inline constexpr int Animations = 530;  // clip animations
inline constexpr int Particles = 540;   // after what particles follow has moved
inline constexpr int Tweens = 550;
inline constexpr int PathMovers = 560;
// Phase::LateRoutines
inline constexpr int SchedulerLate = 600;  // the scheduler's late segment
// Phase::EndOfFrame
inline constexpr int EndOfFrameRoutines = 700;

namespace detail {
constexpr bool Rising(const int* v, int n) {
    for (int i = 1; i < n; ++i)
        if (v[i] <= v[i - 1]) return false;
    return true;
}
inline constexpr int kAll[] = {PhysicsStep,     CollisionEvents, SceneLoads,    NavMeshBuild,       InputBackends,
                               SchedulerUpdate, SchedulerRealtime, EngineRoutines, Invokes,          Audio,
                               Animators,       Navigation,      Animations,    Particles,          Tweens,
                               PathMovers,      SchedulerLate,   EndOfFrameRoutines};
static_assert(Rising(kAll, sizeof(kAll) / sizeof(kAll[0])), "hook orders must be distinct and rise in frame order");
}  // namespace detail

}  // namespace engine::HookOrder
