#include "enemies/RunnerController.h"
#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/data/Registration.h"

namespace {
template <class E>
E Next(E current, int count) {
    const int v = static_cast<int>(current);
    return static_cast<E>(v >= 0 && v < count - 1 ? v + 1 : 0);
}
}  // namespace

const int RunnerController::USE_SPAWN_ACTIVATE_ANIMATION = engine::Animator::StringToHash(AnimParam::UseSpawnActivateAnimation);
const int RunnerController::IS_SPAWN_ACTIVATE_ANIMATION_DONE =
    engine::Animator::StringToHash(AnimParam::IsSpawnActivateAnimationDone);

const ZombieSkinSetting* RunnerController::zombieSkinsRes() {
    return engine::Engine::Get().Service<ZombieSkinsRes<RunnerController>>().Get();
}
void RunnerController::LoadSkinTable() { engine::Engine::Get().Service<ZombieSkinsRes<RunnerController>>().LoadIfEmpty(); }

void RunnerController::ResetBools(ZOMBIE_STANCE stance) {
    if (stance == ZOMBIE_STANCE::STANDING) {
        SetBool(AnimParam::IsIdling, false);
        SetBool(AnimParam::IsMoving, false);
    } else {
        SetBool(AnimParam::IsCrawling, false);
        SetBool(AnimParam::IsPlanking, false);
        SetBool(AnimParam::IsLyingDown, false);
    }
}

void RunnerController::Plank() {
    ResetBools(ZOMBIE_STANCE::FLOORING);
    SetBool(AnimParam::IsPlanking, true);
}

void RunnerController::Run(RUN_STYLE) {
    moveStyle = MoveStyle::RUN;
    Move();
}

void RunnerController::Hurt(HURT_STYLE) {
    if (engine::Animator* a = animator()) a->SetTrigger(AnimParam::Hurt);
    SetBool(AnimParam::IsHurting, true);
}

RunnerController::CRAWL_STYLE RunnerController::RandomCrawlStyle() {
    return static_cast<CRAWL_STYLE>(engine::Random::Range(0, 3));
}
void RunnerController::SetCrawlStyle(CRAWL_STYLE s) {
    crawlStyle = s;
    SetFloat(AnimParam::CRAWL_TYPE, static_cast<float>(s));
}
RunnerController::CRAWL_STYLE RunnerController::GetNextCrawlStyle() const { return Next(crawlStyle, 3); }
RunnerController::RUN_STYLE RunnerController::GetNextRunStyle() const { return Next(runStyle, 2); }
RunnerController::HURT_STYLE RunnerController::GetNextHurtStyle() const { return Next(hurtStyle, 3); }
RunnerController::ATTACK_STYLE RunnerController::GetNextAttackStyle() const { return Next(attackStyle, 3); }

SHAMBLE_ENUM(RunnerController::ZOMBIE_STANCE, {{"STANDING", 0}, {"FLOORING", 1}});
SHAMBLE_ENUM(RunnerController::ATTACK_STYLE, {{"LEFT_HOOK", 0}, {"RIGHT_SWING", 1}, {"SLOW_CLAW", 2}});
SHAMBLE_ENUM(RunnerController::HURT_STYLE, {{"STOMACH_FLINCH", 0}, {"FACE_PUNCH", 1}, {"FACE_PUNCH_TWO", 2}});
SHAMBLE_ENUM(RunnerController::RUN_STYLE, {{"LUMBERING_RUN", 0}, {"SCARY_JOY_RUN", 1}});
SHAMBLE_ENUM(RunnerController::CRAWL_STYLE, {{"FLOOR_CREEP", 0}, {"SLOW_CRAWL", 1}, {"FAST_CRAWL", 2}});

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
    types.Register<RunnerController::ZOMBIE_STANCE>();
    types.Register<RunnerController::ATTACK_STYLE>();
    types.Register<RunnerController::HURT_STYLE>();
    types.Register<RunnerController::RUN_STYLE>();
    types.Register<RunnerController::CRAWL_STYLE>();
    types.Register<RunnerController>();
}
// registered types (convert_registration.py): end
