#include "enemies/EnemyInterfaces.h"

#include "engine/anim/Animator.h"
#include "engine/data/Registration.h"

using engine::Animator;

const int AnimHash::IS_ATTACKING = Animator::StringToHash(AnimParam::IsAttacking);
const int AnimHash::IS_MOVING = Animator::StringToHash(AnimParam::IsMoving);
const int AnimHash::IS_WALKING = Animator::StringToHash(AnimParam::IsWalking);
const int AnimHash::IS_CRAWLING = Animator::StringToHash(AnimParam::IsCrawling);
const int AnimHash::IS_RUNNING = Animator::StringToHash(AnimParam::IsRunning);
const int AnimHash::IS_DEAD = Animator::StringToHash(AnimParam::IsDead);
const int AnimHash::HURT = Animator::StringToHash(AnimParam::Hurt);
const int AnimHash::WALK_SPEED_MULTIPLIER = Animator::StringToHash(AnimParam::WALK_SPEED_MULTIPLIER);
const int AnimHash::RUN_SPEED_MULTIPLIER = Animator::StringToHash(AnimParam::RUN_SPEED_MULTIPLIER);
const int AnimHash::ATTACK_SPEED_MULTIPLIER = Animator::StringToHash(AnimParam::ATTACK_SPEED_MULTIPLIER);
const int AnimHash::IS_PLAY_HURT_ANIMATION_WHEN_HURT = Animator::StringToHash(AnimParam::IsPlayHurtAnimationWhenHurt);

SHAMBLE_ENUM(MoveStyle, {{"WALK", 0}, {"CRAWL", 1}, {"RUN", 2}});

// Registered so that the kind controllers can name it as their base and event
// lists can address any kind by it.
SHAMBLE_COMPONENT(GenericController) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesEnemyInterfacesTypes(engine::TypeRegistry& types) {
    types.Register<MoveStyle>();
    types.Register<GenericController>();
}
// registered types (convert_registration.py): end
