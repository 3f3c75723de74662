#include "devtools/Zombie.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/data/Invoke.h"
#include "engine/data/Reflection.h"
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
    if (GameManager::Instance()->currentState != GameManager::State::GamePlaying) {
        engine::Log::Info("Game is not start yet, the zombie can not workz!");
        return;
    }
    engine::GameObject* player = nullptr;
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
    currentState = State::Moving;
}

void Zombie::CheckCanAttack() {
    engine::NavMeshAgent* agent = myNavMeshAgent.Get();
    if (!agent || agent->remainingDistance() > attackDistance || currentState == State::Attacking) return;
    agent->speed = 0;
    currentState = State::Attacking;
    engine::InvokeRepeating(this, "Attack", 0.0f, attackSpeed);
    engine::CancelInvoke(this, "CheckCanAttack");
}

void Zombie::Attack() {
    if (GameManager::Instance()->gameLose) return;
    DirectDamageData data;
    data.source = &gameObject();
    data.damage = attack;
    Quorvel::MessageSystem<DirectDamageData>::SendMessage(data);
    engine::Log::Info("Zombie Attack");
}

void Zombie::GetDamage(float value) {
    health -= value;
    if (health > 0) return;
    currentState = State::Dead;
    dead = true;
    Destroy();
}

void Zombie::Destroy() {
    GameManager::Instance()->IncreaseKilled();
    engine::CancelInvoke(this);
    engine::Engine::Destroy(&gameObject());
}

SHAMBLE_REFLECT_ENUM(Zombie::State, {{"Moving", 0}, {"Attacking", 1}, {"Idle", 2}, {"Dead", 3}});
SHAMBLE_REFLECT_COMPONENT(Zombie) {
    t.Field("health", &Zombie::health);
    t.Field("speed", &Zombie::speed);
    t.Field("attack", &Zombie::attack);
    t.Field("dead", &Zombie::dead);
    t.Field("attackDistance", &Zombie::attackDistance);
    t.Field("currentState", &Zombie::currentState);
    t.Field("attackSpeed", &Zombie::attackSpeed);
    t.Field("checkCanAttackSpeed", &Zombie::checkCanAttackSpeed);
    t.Method("CheckCanAttack", &Zombie::CheckCanAttack);
    t.Method("Attack", &Zombie::Attack);
    t.Method("GetDamage", &Zombie::GetDamage);
    t.Method("Destroy", &Zombie::Destroy);
}
