/*
 * Runs a simple zombie as a small state machine on timers. Start sends it to the player's position
 * and starts the range check; CheckCanAttack swaps that timer for the attack timer once it is
 * close enough, and Attack broadcasts damage. Damage comes in through GetDamage, which ends in
 * Destroy when health runs out. The destination is set once, so the zombie does not follow a
 * player who moves.
 */
#include "devtools/Zombie.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/data/Invoke.h"
#include "engine/data/Registration.h"
#include "engine/nav/NavMeshAgent.h"
#include "framework/MessageSystem.h"
#include "framework/messages/CombatMessages.h"
#include "game/GameManager.h"

void Zombie::Start() {
    myTrans = &transform();
    myNavMeshAgent = GetComponent<engine::NavMeshAgent>();
    if (!myNavMeshAgent) {
        // Without an agent it can neither walk nor tell its distance: it stands.
        engine::Log::Warning("No Nav Mesh Agent!");
        return;
    }
    // This is checked just once: a zombie started before play begins sets no destination and no
    // timer here, and stays Idle.
    if (GameManager::Instance()->currentState != GameManager::State::GamePlaying) {
        engine::Log::Info("Game is not start yet, the zombie can not workz!");
        return;
    }
    engine::GameObject* player = nullptr;
    // The assignment inside the condition keeps the object and, being non-null, also makes the
    // predicate true, so the search ends at the first match.
    engine::Engine::Get().ForEachObjectUntil([&](engine::GameObject* g) { return g->CompareTag("Player") && (player = g); },
                                              false);
    // Without a player it heads for where it stands.
    playerPosition = player ? player->transform().position() : transform().position();
    MovetoPlayer(playerPosition);
    engine::InvokeRepeating(this, "CheckCanAttack", 1.0f, checkCanAttackSpeed);
}

void Zombie::MovetoPlayer(const engine::Vec3& target) {
    if (engine::NavMeshAgent* agent = myNavMeshAgent.Get()) {
        agent->SetDestination(target);
        agent->speed = speed;
    }
    // Set even without an agent, so the state alone does not prove that the zombie can walk.
    currentState = State::Moving;
}

void Zombie::CheckCanAttack() {
    engine::NavMeshAgent* agent = myNavMeshAgent.Get();
    // A distance equal to attackDistance counts as in range: with the default of 1, 1.0 attacks
    // and 1.1 keeps walking.
    if (!agent || agent->remainingDistance() > attackDistance || currentState == State::Attacking) return;
    // Zero speed holds it in place; the agent's destination is left set.
    agent->speed = 0;
    currentState = State::Attacking;
    engine::InvokeRepeating(this, "Attack", 0.0f, attackSpeed);
    engine::CancelInvoke(this, "CheckCanAttack");
}

void Zombie::Attack() {
    // The timer keeps running after the game is lost, but the calls do nothing.
    if (GameManager::Instance()->gameLose) return;
    DirectDamageData data;
    data.source = &gameObject();
    data.damage = attack;
    Quorvel::MessageSystem<DirectDamageData>::SendMessage(data);
    engine::Log::Info("Zombie Attack");
}

void Zombie::GetDamage(float value) {
    health -= value;
    // Exactly zero is fatal: from 100, hits of 60 and 40 leave 0 and end it.
    if (health > 0) return;
    currentState = State::Dead;
    dead = true;
    Destroy();
}

void Zombie::Destroy() {
    GameManager::Instance()->IncreaseKilled();
    // Both repeating calls are started on this component, so they are cancelled before its object
    // is given up.
    engine::CancelInvoke(this);
    engine::Engine::Destroy(&gameObject());
}

SHAMBLE_ENUM(Zombie::State, {{"Moving", 0}, {"Attacking", 1}, {"Idle", 2}, {"Dead", 3}});
SHAMBLE_COMPONENT(Zombie) {
    SHAMBLE_FIELD(health);
    SHAMBLE_FIELD(speed);
    SHAMBLE_FIELD(attack);
    SHAMBLE_FIELD(dead);
    SHAMBLE_FIELD(attackDistance);
    SHAMBLE_FIELD(currentState);
    SHAMBLE_FIELD(attackSpeed);
    SHAMBLE_FIELD(checkCanAttackSpeed);
    // The timers refer to CheckCanAttack and Attack by string, so a rename must also change those
    // strings in Start and CheckCanAttack.
    SHAMBLE_METHOD(CheckCanAttack);
    SHAMBLE_METHOD(Attack);
    SHAMBLE_METHOD(GetDamage);
    SHAMBLE_METHOD(Destroy);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterDevtoolsZombieTypes(engine::TypeRegistry& types) {
    types.Register<Zombie::State>();
    types.Register<Zombie>();
}
// registered types (convert_registration.py): end
