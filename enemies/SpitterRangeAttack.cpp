#include "enemies/SpitterRangeAttack.h"

#include "enemies/Enemy.h"
#include "enemies/ToxicProjectileFlyTowardsCamera.h"
#include "enemies/Tracker.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/StartupHooks.h"
#include "engine/data/Registration.h"
#include "engine/data/Resources.h"
#include "framework/FastPoolManager.h"
#include <cmath>

using namespace engine;

void SpitterRangeAttack::RaiseOnAnimationHitEvent() {
    Transform* pt = transformSpawnPt.Get();
    if (!pt) {
        // A template without its spit point: nothing to spit from.
        if (!noSpitPointLogged_) {
            noSpitPointLogged_ = true;
            Log::Error("SpitterRangeAttack on \"{}\": no spit point (transformSpawnPt); the spit is skipped",
                       gameObject().name());
        }
        return;
    }
    GameObject* ball = FastPoolManager::Spawn(toxicBallPrefab, pt->position(), pt->rotation());
    auto* projectile = ball ? ball->GetComponent<ToxicProjectileFlyTowardsCamera>() : nullptr;
    if (!enemyLooked_) {
        enemyLooked_ = true;
        enemy_ = gameObject().GetComponentInParent<Enemy>();
    }
    Enemy* e = enemy_.Get();
    if (!projectile || !e) return;
    Tracker* tracker = e->GetComponent<Tracker>();
    if (tracker && tracker->TrackingType() == Tracker::TYPE::TRANSFORM && tracker->TransformTarget())
        projectile->target = tracker->TransformTarget();
}

void SpitterRangeAttack::Preload() {
    TemplateRef dummy = Resources::LoadTemplate("PreloadDummyPrefab");
    if (dummy.empty()) {
        Log::Error("PreloadDummyPrefab not found in Resources folder");
        return;
    }
    GameObject* go = GameObject::Create("[SpitterRangeAttack Preload]");
    go->transform().SetPosition(Vec3(-9999, -9999, -9999));
    auto* attack = go->AddComponent<SpitterRangeAttack>();
    attack->toxicBallPrefab = dummy;
    attack->transformSpawnPt = &go->transform();
    // The spit itself would make the ring pool (and build all its rings) when
    // none exists yet; the pool yields nothing for the dummy either way.
    if (Engine::Get().FindFirst<FastPoolManager>()) attack->RaiseOnAnimationHitEvent();
    Engine::DestroyImmediate(go);
}

static StartupHook spitterRangeAttackPreload(StartupGroup::AfterSceneLoad, "SpitterRangeAttack.Preload",
                                             &SpitterRangeAttack::Preload);

// ------------------------------------------------------------ SpitterAttackStateNotifier

void SpitterAttackStateNotifier::OnCreate() {
    AnimatorStateInfo empty;
    Enter(nullptr, empty);
    Step(nullptr, empty, 0);
    lastLoopCount = -1;
}

void SpitterAttackStateNotifier::Enter(Animator* animator, const AnimatorStateInfo& info) {
    lastLoopCount = -1;
    markTime = info.normalizedTime;
    if (!rangeAttacker_ && animator) rangeAttacker_ = animator->gameObject().GetComponent<SpitterRangeAttack>();
}

// At most one spit per loop number, on the first update at or after the mark;
// none while the layer blends, nor when time stood still, went back or jumped
// a whole loop or more.
void SpitterAttackStateNotifier::Step(Animator* animator, const AnimatorStateInfo& info, int layerIndex) {
    if (animator && animator->IsInTransition(layerIndex)) return;
    const float t = info.normalizedTime;
    const float d = t - markTime;
    markTime = t;
    if (!(d > 0) || d >= 1) return;
    const int loopNumber = static_cast<int>(std::trunc(t));
    if (std::fmod(t, 1.0f) < playbackTimeMark || loopNumber == lastLoopCount) return;
    if (SpitterRangeAttack* r = rangeAttacker_.Get()) r->RaiseOnAnimationHitEvent();
    lastLoopCount = loopNumber;
}

void SpitterAttackStateNotifier::OnStateEnter(Animator& animator, const AnimatorStateInfo& info, int) {
    Enter(&animator, info);
}

void SpitterAttackStateNotifier::OnStateUpdate(Animator& animator, const AnimatorStateInfo& info, int layerIndex) {
    Step(&animator, info, layerIndex);
}

SHAMBLE_COMPONENT(SpitterRangeAttack) {
    SHAMBLE_FIELD(toxicBallPrefab);
    SHAMBLE_FIELD(transformSpawnPt);
}

SHAMBLE_RECORD(SpitterAttackStateNotifier) {
    t.Base<StateMachineBehaviour>();
    SHAMBLE_FIELD(playbackTimeMark);
    SHAMBLE_FIELD(loop);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesSpitterRangeAttackTypes(engine::TypeRegistry& types) {
    types.Register<SpitterRangeAttack>();
    types.Register<SpitterAttackStateNotifier>();
}
// registered types (convert_registration.py): end
