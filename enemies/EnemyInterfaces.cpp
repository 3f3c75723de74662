#include "enemies/EnemyInterfaces.h"

#include "engine/anim/Animator.h"
#include "engine/data/Registration.h"

using engine::Animator;

const int AnimHash::IS_ATTACKING = AnimParam::IsAttacking.id;
const int AnimHash::IS_MOVING = AnimParam::IsMoving.id;
const int AnimHash::IS_WALKING = AnimParam::IsWalking.id;
const int AnimHash::IS_CRAWLING = AnimParam::IsCrawling.id;
const int AnimHash::IS_RUNNING = AnimParam::IsRunning.id;
const int AnimHash::IS_DEAD = AnimParam::IsDead.id;
const int AnimHash::HURT = AnimParam::Hurt.id;
const int AnimHash::WALK_SPEED_MULTIPLIER = AnimParam::WALK_SPEED_MULTIPLIER.id;
const int AnimHash::RUN_SPEED_MULTIPLIER = AnimParam::RUN_SPEED_MULTIPLIER.id;
const int AnimHash::ATTACK_SPEED_MULTIPLIER = AnimParam::ATTACK_SPEED_MULTIPLIER.id;
const int AnimHash::IS_PLAY_HURT_ANIMATION_WHEN_HURT = AnimParam::IsPlayHurtAnimationWhenHurt.id;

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
