/*
 * Turns the walker's orders into animator parameters. Move, Idle and Plank all go through
 * EnterStance, which selects standing or floor, clears old bools and raises the wanted one. Styles
 * are kept in fields and also written to the animator as floats, so their enum numbers choose the
 * animation variant. DrawStyles picks a fresh set of them, while the warm-up methods exercise the
 * ragdoll and the animator in advance. Update passes on the enemy's attack call and speeds, and
 * holds back turning while the wake-up timer runs.
 */
#include "enemies/HumanoidController.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/Enemy.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "framework/MessageSystem.h"
#include "engine/data/Registration.h"
#include <string>
#include <unordered_set>

// The table lives in a service of the engine, so all walkers read the same one; LoadSkinTable is
// what fills it.
const ZombieSkinSetting* HumanoidController::zombieSkinsRes() {
    return engine::Engine::Get().Service<ZombieSkinsRes<HumanoidController>>().Get();
}

// ---- creation, activation, model load ----

void HumanoidController::LoadSkinTable() { engine::Engine::Get().Service<ZombieSkinsRes<HumanoidController>>().LoadIfEmpty(); }

// The ragdoll's switch and the first parameter read, before the first life.
namespace {
// The model templates whose ragdoll switch has been run once in this engine.
// Switching it takes every body and collider of the ragdoll out of the world
// and back, which is a first-use cost of the template, not of each zombie.
class RagdollWarmUps final : public engine::EngineService {
public:
    explicit RagdollWarmUps(engine::Engine&) {}
    // True the first time a template is named.
    bool First(const std::string& templatePath) { return done_.insert(templatePath).second; }

private:
    // Template paths already seen. They stay for the life of the service, so a later model from
    // the same path skips the ragdoll switch.
    std::unordered_set<std::string> done_;
};
}  // namespace

void HumanoidController::WarmUpModel() {
    // The ragdoll is tested first, so a model without one does not mark its template as done.
    if (RagdollController* r = model.ragdoll.Get())
        if (engine::Engine::Get().Service<RagdollWarmUps>().First(model.modelPrefab.path)) {
            // On, then off: the order leaves the ragdoll disabled, as a living zombie needs it.
            r->EnableRagdoll(true);
            r->DisableRagdoll();
        }
    if (engine::Animator* a = model.animator.Get()) (void)a->GetFloat(AnimParam::ATTACK_TYPE);
}

void HumanoidController::WarmUpAnimator() {
    if (engine::Animator* a = model.animator.Get()) {
        (void)a->GetBool(AnimParam::IsPlayHurtAnimationWhenHurt);
        // Each write is undone at once, so no hurt reaction stays pending and IsAttacking ends
        // false. It would also end an attack already under way, so this belongs before the zombie
        // acts.
        a->SetTrigger(AnimParam::Hurt);
        a->ResetTrigger(AnimParam::Hurt);
        a->SetBool(AnimParam::IsAttacking, true);
        a->SetBool(AnimParam::IsAttacking, false);
    }
}

// The fields are set even without an animator. The crawl style is not drawn here and keeps its
// earlier value.
void HumanoidController::DrawStyles() {
    // Drawn in this order, then written with one look-up of the animator.
    attackStyle = RandomAttackStyle();
    walkStyle = RandomWalkStyle();
    hurtStyle = RandomHurtStyle();
    runStyle = RandomRunStyle();
    if (engine::Animator* a = model.animator.Get()) {
        a->SetFloat(AnimParam::ATTACK_TYPE, static_cast<float>(attackStyle));
        a->SetFloat(AnimParam::WALK_TYPE, static_cast<float>(walkStyle));
        a->SetFloat(AnimParam::HURT_TYPE, static_cast<float>(hurtStyle));
        a->SetFloat(AnimParam::RUN_TYPE, static_cast<float>(runStyle));
    }
}

// ---- attack, locomotion, stances ----

void HumanoidController::Attack() { SetBool(AnimParam::IsAttacking, true); }
// The style is written before the attack bool, so the animator has the right variant when the
// attack begins.
void HumanoidController::Attack(ATTACK_STYLE style) {
    SetAttackStyle(style);
    Attack();
}

// The stance changes below write eight or nine bools: one look-up of the
// animator serves them all (without one each write did nothing).
void HumanoidController::ChangeStance(engine::Animator& a, ZOMBIE_STANCE stance) {
    // Both are cleared before one is set, so exactly one stance bool is true afterwards. Any
    // stance other than STANDING counts as FLOORING.
    a.SetBool(AnimParam::StanceStanding, false);
    a.SetBool(AnimParam::StanceFlooring, false);
    a.SetBool(stance == ZOMBIE_STANCE::STANDING ? AnimParam::StanceStanding : AnimParam::StanceFlooring, true);
}

void HumanoidController::ResetBools(engine::Animator& a, ZOMBIE_STANCE stance) {
    // Standing clears only these four bools; the floor bools are not touched on this path. The
    // caller must raise its own bool afterwards, since it may be among those cleared.
    if (stance == ZOMBIE_STANCE::STANDING) {
        a.SetBool(AnimParam::IsIdling, false);
        a.SetBool(AnimParam::IsWalking, false);
        a.SetBool(AnimParam::IsRunning, false);
        a.SetBool(AnimParam::IsWalkingSad, false);
    } else {
        ResetFloorBools();
    }
}

// `on` is a parameter id, converted from an AnimParamName. It is set last because ResetBools may
// just have cleared it: a walker told to walk again has IsWalking turned off and then on. Without
// an animator nothing happens, and the order is not remembered.
void HumanoidController::EnterStance(ZOMBIE_STANCE stance, int on) {
    engine::Animator* a = model.animator.Get();
    if (!a) return;
    ChangeStance(*a, stance);
    ResetBools(*a, stance);
    a->SetBool(on, true);
}

void HumanoidController::Move() {
    switch (moveStyle) {
        case MoveStyle::WALK: EnterStance(ZOMBIE_STANCE::STANDING, AnimParam::IsWalking); break;
        case MoveStyle::RUN: EnterStance(ZOMBIE_STANCE::STANDING, AnimParam::IsRunning); break;
        case MoveStyle::CRAWL: EnterStance(ZOMBIE_STANCE::FLOORING, AnimParam::IsCrawling); break;
        default: break;  // an unknown style leaves the bools as they were
    }
}

void HumanoidController::Idle() { EnterStance(ZOMBIE_STANCE::STANDING, AnimParam::IsIdling); }

void HumanoidController::Plank() { EnterStance(ZOMBIE_STANCE::FLOORING, AnimParam::IsPlanking); }

void HumanoidController::Run(RUN_STYLE style) {
    SetRunStyle(style);
    // Must precede Move, which chooses stance and bool from moveStyle at the time of the call.
    moveStyle = MoveStyle::RUN;
    Move();
}

// Plays a random flinch only if the animator's own switch allows it. The overload with a style
// does not ask that switch, and it records the style even when there is no animator.
void HumanoidController::Hurt() {
    engine::Animator* a = model.animator.Get();
    if (!a || !a->GetBool(AnimParam::IsPlayHurtAnimationWhenHurt)) return;
    // Written before the trigger, so the reaction starts with the new variant instead of the
    // previous one.
    SetHurtStyle(RandomHurtStyle());
    a->SetTrigger(AnimParam::Hurt);
}

void HumanoidController::Hurt(HURT_STYLE style) {
    SetHurtStyle(style);
    if (engine::Animator* a = model.animator.Get()) a->SetTrigger(AnimParam::Hurt);
}

// ---- styles ----

HumanoidController::ATTACK_STYLE HumanoidController::RandomAttackStyle() {
    // The upper bound is exclusive: a count of 3 gives 0, 1 or 2, which are the valid attack
    // styles.
    return static_cast<ATTACK_STYLE>(engine::Random::Range(0, AttackStylesCount()));
}
HumanoidController::WALK_STYLE HumanoidController::RandomWalkStyle() {
    return static_cast<WALK_STYLE>(engine::Random::Range(0, WalkStylesCount()));
}
HumanoidController::HURT_STYLE HumanoidController::RandomHurtStyle() {
    // An empty list is filled once with all five styles and then kept. A list filled beforehand
    // limits the choice to its entries, and an entry listed twice comes up twice as often.
    if (hurtList.empty())
        for (int i = 0; i < 5; ++i) hurtList.push_back(static_cast<HURT_STYLE>(i));
    return hurtList[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(hurtList.size())))];
}
HumanoidController::RUN_STYLE HumanoidController::RandomRunStyle() { return static_cast<RUN_STYLE>(engine::Random::Range(0, 2)); }
HumanoidController::CRAWL_STYLE HumanoidController::RandomCrawlStyle() {
    return static_cast<CRAWL_STYLE>(engine::Random::Range(0, 3));
}

void HumanoidController::SetAttackStyle(ATTACK_STYLE s) {
    attackStyle = s;
    SetFloat(AnimParam::ATTACK_TYPE, static_cast<float>(s));
}
void HumanoidController::SetWalkStyle(WALK_STYLE s) {
    walkStyle = s;
    SetFloat(AnimParam::WALK_TYPE, static_cast<float>(s));
}
void HumanoidController::SetHurtStyle(HURT_STYLE s) {
    hurtStyle = s;
    SetFloat(AnimParam::HURT_TYPE, static_cast<float>(s));
}
void HumanoidController::SetRunStyle(RUN_STYLE s) {
    runStyle = s;
    SetFloat(AnimParam::RUN_TYPE, static_cast<float>(s));
}
void HumanoidController::SetCrawlStyle(CRAWL_STYLE s) {
    crawlStyle = s;
    SetFloat(AnimParam::CRAWL_TYPE, static_cast<float>(s));
}

// The second argument is the number of styles in the enum. A new style needs this number raised,
// along with the bound in its random pick and its entry in the enum table below.
HumanoidController::ATTACK_STYLE HumanoidController::GetNextAttackStyle() const { return NextStyle(attackStyle, 3); }
HumanoidController::WALK_STYLE HumanoidController::GetNextWalkStyle() const { return NextStyle(walkStyle, 7); }
HumanoidController::HURT_STYLE HumanoidController::GetNextHurtStyle() const { return NextStyle(hurtStyle, 5); }
HumanoidController::RUN_STYLE HumanoidController::GetNextRunStyle() const { return NextStyle(runStyle, 2); }
HumanoidController::CRAWL_STYLE HumanoidController::GetNextCrawlStyle() const { return NextStyle(crawlStyle, 3); }

// ---- spawn values and wake-up ----

void HumanoidController::Update() {
    // Looked up until found, then kept, so the component search does not run every frame.
    if (!enemy) enemy = gameObject().GetComponent<Enemy>();
    Enemy* e = enemy.Get();
    // Only ever raises the bool; a flag with another value does not end the attack here.
    if (e && e->attackCallFlag() == Enemy::FUNCTION_CALL_FLAG::INVOKE) SetBool(AnimParam::IsAttacking, true);
    SetSpeedParameters();
    if (activateTimer > 0) {
        engine::NavMeshAgent* ag = agent.Get();
        // Repeated each frame of the wait, so rotation stays off even if something else turned it
        // on meanwhile.
        if (ag) ag->updateRotation = false;
        activateTimer -= engine::Time::deltaTime();
        if (e) e->faceTargetOn = false;
        // Reached once, on the frame the timer runs out. With 0.02 left and frames of 0.016, the
        // first leaves 0.004 and turning stays off; the second gives -0.012 and both switches come
        // back on. Code that zeroes the timer itself must restore them too.
        if (activateTimer <= 0) {
            if (ag) ag->updateRotation = true;
            if (e) e->faceTargetOn = true;
        }
    }
}

// ---- scene files ----

SHAMBLE_ENUM(HumanoidController::ZOMBIE_STANCE, {{"STANDING", 0}, {"FLOORING", 1}});
// The numbers are also the values written to WALK_TYPE, so changing one makes the animator pick
// another walk.
SHAMBLE_ENUM(HumanoidController::WALK_STYLE, {{"SHAMBLE", 0}, {"SHAMBLE_ZH1", 1}, {"SAD", 2}, {"OLD_MAN", 3},
                                                      {"SCARY_CLOWN", 4}, {"BOLD", 5}, {"walk_f", 6}});
SHAMBLE_ENUM(HumanoidController::ATTACK_STYLE, {{"LEFT_HOOK", 0}, {"RIGHT_SWING", 1}, {"SLOW_CLAW", 2}});
SHAMBLE_ENUM(HumanoidController::HURT_STYLE, {{"STOMACH_FLINCH", 0}, {"FACE_PUNCH", 1}, {"FACE_PUNCH_TWO", 2},
                                                      {"HIT_HEAD", 3}, {"specialidle_hithead2", 4}});
SHAMBLE_ENUM(HumanoidController::RUN_STYLE, {{"LUMBERING_RUN", 0}, {"SCARY_JOY_RUN", 1}});
SHAMBLE_ENUM(HumanoidController::CRAWL_STYLE, {{"FLOOR_CREEP", 0}, {"SLOW_CRAWL", 1}, {"FAST_CRAWL", 2}});

SHAMBLE_RECORD_AS(HumanoidController::Properties, "HumanoidController.Properties") {
    SHAMBLE_FIELD(baseWalkSpeed);
    SHAMBLE_FIELD(baseRunSpeed);
    SHAMBLE_FIELD(attackSpeedMultiplier);
}
SHAMBLE_RECORD_AS(HumanoidController::RootMotionSettings, "HumanoidController.RootMotionSettings") {
    SHAMBLE_FIELD(useRootMotion);
    SHAMBLE_FIELD(useRotate);
}

SHAMBLE_COMPONENT(HumanoidController) {
    t.Base<ZombieController>();
    // The walk, attack, hurt and run styles loaded here last only until DrawStyles replaces them;
    // crawlStyle is not replaced there.
    SHAMBLE_FIELD(walkStyle);
    SHAMBLE_FIELD(attackStyle);
    SHAMBLE_FIELD(hurtStyle);
    SHAMBLE_FIELD(runStyle);
    SHAMBLE_FIELD(crawlStyle);
    SHAMBLE_FIELD(activateDuration);
    SHAMBLE_FIELD(endWaitWhenActivateAnimationDone);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesHumanoidControllerTypes(engine::TypeRegistry& types) {
    types.Register<HumanoidController::ZOMBIE_STANCE>();
    types.Register<HumanoidController::WALK_STYLE>();
    types.Register<HumanoidController::ATTACK_STYLE>();
    types.Register<HumanoidController::HURT_STYLE>();
    types.Register<HumanoidController::RUN_STYLE>();
    types.Register<HumanoidController::CRAWL_STYLE>();
    types.Register<HumanoidController::Properties>();
    types.Register<HumanoidController::RootMotionSettings>();
    types.Register<HumanoidController>();
}
// registered types (convert_registration.py): end
