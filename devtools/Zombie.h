#pragma once
// The earlier, self-contained zombie of the test scenes: walks to where the
// player stood when it started, checks its range on a timer, and once close
// enough attacks on a timer with a broadcast of direct damage.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"

namespace engine {
class NavMeshAgent;
}

class Zombie : public engine::Component {
public:
    enum class State : int { Moving = 0, Attacking = 1, Idle = 2, Dead = 3 };

    float health = 100;
    float speed = 1;
    float attack = 10;
    bool dead = false;
    float attackDistance = 1;
    State currentState = State::Idle;
    float attackSpeed = 1;          // seconds between attacks
    float checkCanAttackSpeed = 0.5f;  // seconds between range checks

    void MovetoPlayer(const engine::Vec3& target);
    void CheckCanAttack();
    void Attack();
    void GetDamage(float value);
    void Destroy();

protected:
    void Start() override;

private:
    engine::Ref<engine::Transform> myTrans;
    engine::Ref<engine::NavMeshAgent> myNavMeshAgent;
    engine::Vec3 playerPosition{0, 0, 0};
    bool canAttack = false;  // kept for old scenes; nothing reads it
};
