// One zombie's road on a small navmesh floor: handed to the hive mind, it
// walks to the player, strikes at the attack clip's time mark once per loop,
// chases again when the player steps away, and dies by bullets.
#include "EnemyTestKit.h"

#include "combat/DirectDamageHandler.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/BasicHiveMindAi.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshSurface.h"
#include "framework/Health.h"
#include "game/Player.h"
#include "game/ZombieGroup.h"

using namespace engine;
using namespace enemy_test;

namespace {

// A minimal kind: agent-driven destination, attack animation on the core's flag.
class AgentKind : public GenericController, public ITargetDestination, public IAttacker, public IMovable, public IDeath {
public:
    Ref<Animator> anim;
    int moves = 0, deaths = 0;

    void Reset() override {}
    // Asks the agent for a new path only when the point differs from the last accepted one by at
    // least 1e-6 on some axis. A point the agent refused is not remembered, so the same request is
    // tried again on the next call.
    void SetDestination(const Vec3& p) override {
        NavMeshAgent* a = GetComponent<NavMeshAgent>();
        if (!a) return;
        if (asked_ && glm::all(glm::epsilonEqual(p, last_, 1e-6f))) return;
        if (a->SetDestination(p)) {
            asked_ = true;
            last_ = p;
        }
    }
    // The distance counts only once a path has been computed and is complete. A path still
    // pending, or one that ends short of the target, is not an arrival however small the remaining
    // distance.
    bool IsReachedDestination() override {
        NavMeshAgent* a = GetComponent<NavMeshAgent>();
        return a && !a->pathPending() && a->hasPath() && a->pathStatus() == NavMeshPathStatus::PathComplete &&
               a->remainingDistance() <= a->stoppingDistance;
    }
    void SetAttackSpeed(float) override {}
    void Attack() override {}
    // Clearing the flag is what lets the controller take its transition from Attack back to Idle.
    void StopAttacking() override {
        if (Animator* a = anim.Get()) a->SetBool(AnimHash::IS_ATTACKING, false);
    }
    bool IsAttacking() override { return anim && anim->GetBool(AnimHash::IS_ATTACKING); }
    void Move() override { ++moves; }
    void SetMoveStyle(MoveStyle) override {}
    void SetMoveSpeedMultiplier(float) override {}
    void Die() override { ++deaths; }

protected:
    // Attacks start here, not in Attack(), which is empty. The enemy core raises its call flag and
    // this turns it into the animator parameter, which then stays set until StopAttacking() clears
    // it.
    void Update() override {
        Enemy* e = GetComponent<Enemy>();
        if (e && e->attackCallFlag() == Enemy::FUNCTION_CALL_FLAG::INVOKE)
            if (Animator* a = anim.Get()) a->SetBool(AnimHash::IS_ATTACKING, true);
    }

private:
    // Tells whether last_ holds a real request. Without it, a first destination at the origin
    // would look like a repeat and be dropped.
    bool asked_ = false;
    Vec3 last_{0};
};

// Two looping states switched by one bool. The attack clip is one second long with its mark at
// 0.5, so staying in Attack gives one strike per second, the first about half a second in.
const char* kAttackController = R"({"name": "road",
  "parameters": [{"name": "IsAttacking", "type": "bool"}],
  "layers": [{"name": "Base", "entry": "Idle", "states": [
    {"name": "Idle", "clip": {"name": "idle", "length": 1, "loop": true}},
    {"name": "Attack", "clip": {"name": "swipe", "length": 1, "loop": true},
     "behaviours": [{"type": "AttackStateNotifier", "fields": {"playbackTimeMark": 0.5}}]}],
  "transitions": [
    {"from": "Idle", "to": "Attack", "conditions": [{"parameter": "IsAttacking", "mode": "if"}]},
    {"from": "Attack", "to": "Idle", "conditions": [{"parameter": "IsAttacking", "mode": "ifNot"}]}]}]})";

class ZombieRoadTest : public EnemyTest {};

TEST_F(ZombieRoadTest, ActivatedZombieWalksToThePlayerStrikesAndDies) {
    GameObject* floor = Make("Floor");
    // The slab is 0.2 thick, so lowering its centre by 0.1 puts the top at y = 0, the height at
    // which the player and the zombie are placed.
    floor->transform().SetPosition(Vec3(0, -0.1f, 0));
    floor->AddComponent<NavMeshSurface>()->size = Vec3(30, 0.2f, 30);
    ASSERT_TRUE(NavMesh::Build());

    GameObject* player = Make("player");
    player->transform().SetPosition(Vec3(0, 0, 8));
    player->AddComponent<Player>();
    player->AddComponent<DirectDamageHandler>();
    Health* health = player->GetComponent<Health>();
    health->SetValue(100);
    Make("hive")->AddComponent<BasicHiveMindAi>();

    GameObject* groupObj = Make("group");
    auto* group = groupObj->AddComponent<ZombieGroup>();
    GameObject* spawn = Make("spawn", groupObj);
    GameObject* zgo = Make("zombie", spawn);
    // Kept inactive while components, design data and animator are put together, and activated
    // only when all of them are in place.
    zgo->SetActive(false);
    zgo->transform().SetPosition(Vec3(0, 0, -6));
    auto* agent = zgo->AddComponent<NavMeshAgent>();
    agent->stoppingDistance = 1.5f;
    agent->speed = 4;
    auto* kind = zgo->AddComponent<AgentKind>();
    auto* enemy = zgo->AddComponent<Enemy>();
    enemy->ddat = EnemyDesignData{10, 30, 1, 1, 1};
    GameObject* model = Make("model", zgo);
    auto* anim = model->AddComponent<Animator>();
    anim->SetController(AnimatorController::FromJson(kAttackController, "road controller"));
    // The animator sits on the child model, so the kind is given a reference instead of looking on
    // its own object.
    kind->anim = anim;
    zgo->SetActive(true);
    // Ties the zombie to its group before any fighting; the group counter checked at the end
    // depends on it.
    enemy->Handle(NewEnemySpawnData{zgo, &groupObj->transform()});
    Tick(2);

    BasicHiveMindAi::SurroundPlayerWith(enemy, &groupObj->transform());
    ASSERT_EQ(enemy->GetCurrentState(), Enemy::AiState::Moving);
    int framesToArrive = -1;
    // Allows up to 600 frames, ten seconds at 60 per second. The walk is 14 units less the
    // stopping distance of 1.5, so 12.5 at speed 4, or a little over three seconds.
    for (int f = 0; f < 600 && framesToArrive < 0; ++f) {
        Tick();
        if (enemy->GetCurrentState() == Enemy::AiState::Attacking) framesToArrive = f + 1;
    }
    ASSERT_GT(framesToArrive, 0) << "never arrived";
    // Move() is called once for the whole walk, not once per frame.
    EXPECT_EQ(kind->moves, 1);
    // The stopping distance plus 0.3 of slack.
    EXPECT_LE(glm::distance(zgo->transform().position(), Vec3(0, 0, 8)), 1.5f + 0.3f);
    // Arriving does no damage by itself; the first strike waits for the clip's mark.
    EXPECT_EQ(health->value(), 100);

    // Three loops of the attack clip: three strikes of 10.
    Tick(180);
    EXPECT_EQ(enemy->GetCurrentState(), Enemy::AiState::Attacking);
    // 180 frames are three seconds, with marks near 0.5, 1.5 and 2.5, so health goes 100, 90, 80,
    // 70.
    EXPECT_EQ(health->value(), 70);

    // The player steps away: the zombie chases again within 0.1 s and stops striking.
    player->transform().SetPosition(Vec3(0, 0, -10));
    // Eight frames are about 0.13 s, just over the 0.1 s allowed for noticing.
    Tick(8);
    EXPECT_EQ(enemy->GetCurrentState(), Enemy::AiState::Moving);
    // Read after the chase has begun, so the next check covers only the 20 frames that follow.
    const int healthWhenLeft = health->value();
    Tick(20);
    EXPECT_EQ(health->value(), healthWhenLeft);

    ProjectileShotData shot;
    shot.damage = 40;
    enemy->Handle(shot);
    EXPECT_EQ(enemy->GetCurrentState(), Enemy::AiState::Dead);
    EXPECT_EQ(kind->deaths, 1);
    // One death takes the untouched counter from 0 to -1.
    EXPECT_EQ(group->counter, -1);
    EXPECT_EQ(Scoring::kills, 1);
    // A dead zombie must also let go of the player as its tracking target.
    EXPECT_EQ(zgo->GetComponent<Tracker>()->TrackingType(), Tracker::TYPE::NO_TARGET);
    // Covers everything logged since the fixture was made, including the setup.
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
