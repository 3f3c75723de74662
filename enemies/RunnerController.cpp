/*
 * Adds the runner's animator flags, style cycling and skin table to ZombieKindController. Actions
 * set flags or triggers on the animator, while the GetNext methods only compute a style and leave
 * the stored one alone. Run and Hurt take a style but do not use it.
 */
#include "enemies/RunnerController.h"
#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/data/Registration.h"

const int RunnerController::USE_SPAWN_ACTIVATE_ANIMATION = AnimParam::UseSpawnActivateAnimation.id;
const int RunnerController::IS_SPAWN_ACTIVATE_ANIMATION_DONE = AnimParam::IsSpawnActivateAnimationDone.id;

// The service is keyed by this class, so the runner has a skin table of its own. LoadSkinTable
// fills it only while it is empty, so repeated calls are cheap.
const ZombieSkinSetting* RunnerController::zombieSkinsRes() {
    return engine::Engine::Get().Service<ZombieSkinsRes<RunnerController>>().Get();
}
void RunnerController::LoadSkinTable() { engine::Engine::Get().Service<ZombieSkinsRes<RunnerController>>().LoadIfEmpty(); }

// Any stance other than STANDING goes to the inherited floor reset.
void RunnerController::ResetBools(ZOMBIE_STANCE stance) {
    if (stance == ZOMBIE_STANCE::STANDING) {
        SetBool(AnimParam::IsIdling, false);
        SetBool(AnimParam::IsMoving, false);
    } else {
        ResetFloorBools();
    }
}

void RunnerController::Plank() {
    // Reset first, so that clearing the floor flags cannot undo the IsPlanking set next.
    ResetBools(ZOMBIE_STANCE::FLOORING);
    SetBool(AnimParam::IsPlanking, true);
}

void RunnerController::Run(RUN_STYLE) {
    // Set before Move, so the move starts with the running style.
    moveStyle = MoveStyle::RUN;
    Move();
}

void RunnerController::Hurt(HURT_STYLE) {
    // The trigger is skipped without an animator, but IsHurting is still requested through
    // SetBool.
    if (engine::Animator* a = animator()) a->SetTrigger(AnimParam::Hurt);
    SetBool(AnimParam::IsHurting, true);
}

RunnerController::CRAWL_STYLE RunnerController::RandomCrawlStyle() {
    // The draw is cast straight to the enum, so the range must stay within its values.
    return static_cast<CRAWL_STYLE>(engine::Random::Range(0, 3));
}
void RunnerController::SetCrawlStyle(CRAWL_STYLE s) {
    crawlStyle = s;
    // The animator parameter is a float, so the style's number is passed as one and must be kept
    // in step with crawlStyle.
    SetFloat(AnimParam::CRAWL_TYPE, static_cast<float>(s));
}
// The second argument is the number of styles in the cycle: three here, two for running.
RunnerController::CRAWL_STYLE RunnerController::GetNextCrawlStyle() const { return NextStyle(crawlStyle, 3); }
RunnerController::RUN_STYLE RunnerController::GetNextRunStyle() const { return NextStyle(runStyle, 2); }
RunnerController::HURT_STYLE RunnerController::GetNextHurtStyle() const { return NextStyle(hurtStyle, 3); }
RunnerController::ATTACK_STYLE RunnerController::GetNextAttackStyle() const { return NextStyle(attackStyle, 3); }

SHAMBLE_COMPONENT(RunnerController) {
    t.Base<ZombieKindController>();
    SHAMBLE_FIELD(attackStyle);
    SHAMBLE_FIELD(hurtStyle);
    SHAMBLE_FIELD(runStyle);
    SHAMBLE_FIELD(crawlStyle);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesRunnerControllerTypes(engine::TypeRegistry& types) {
    types.Register<RunnerController>();
}
// registered types (convert_registration.py): end
