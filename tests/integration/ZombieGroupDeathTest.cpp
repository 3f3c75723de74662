// A dying zombie reports to the game's group above it and to the game's
// kill count: the enemies and the game together.
#include "EnemyTestKit.h"

#include "framework/MessageSystem.h"
#include "framework/Scoring.h"
#include "game/GameManager.h"
#include "game/ZombieGroup.h"

using namespace engine;
using namespace enemy_test;
using Quorvel::MessageSystem;

namespace {

// Adds only a shot builder to the enemy fixture, so each test varies the damage and nothing else
// about a hit.
class ZombieGroupDeathTest : public EnemyTest {
protected:
    static ProjectileShotData Shot(float damage) {
        ProjectileShotData d;
        d.damage = damage;
        d.impactForce = 50;
        d.hitInfo.point = Vec3(0, 0, 10);
        return d;
    }
};

TEST_F(ZombieGroupDeathTest, OverkillLeavesZeroAndKillsOnceReportingToItsGroup) {
    GameObject* groupObj = Make("group");
    auto* group = groupObj->AddComponent<ZombieGroup>();
    GameObject* spawnPoint = Make("spawn", groupObj);
    Zombie z = MakeZombie("z", spawnPoint);
    // The record names the zombie it is about and the transform of its group. The death is later
    // reported with that transform, which is how the group recognises its own.
    z.enemy->Handle(NewEnemySpawnData{z.go, &groupObj->transform()});
    // Read before the kill so that the check below measures a difference and does not depend on
    // where the count starts.
    const int killedBefore = GameManager::Instance()->killed;

    MessageSystem<DirectDamageData>::SendMessage(DirectDamageData{nullptr, 250});
    EXPECT_EQ(z.enemy->Hp(), 0.0f);
    // The zombie is already dead here. This blow and the shot after it must not count as further
    // kills.
    MessageSystem<DirectDamageData>::SendMessage(DirectDamageData{nullptr, 250});
    z.enemy->Handle(Shot(10));
    EXPECT_EQ(z.enemy->GetCurrentState(), Enemy::AiState::Dead);
    EXPECT_EQ(Scoring::kills, 1);
    // Nothing raised the counter, so one death takes it from 0 to -1; a death counted twice would
    // leave -2.
    EXPECT_EQ(group->counter, -1);
    EXPECT_EQ(GameManager::Instance()->killed, killedBefore + 1);
    EXPECT_EQ(z.ctl->Exactly("Die"), 1);
    // Still hit while dead: the hurt reaction plays, nothing more is scored.
    EXPECT_EQ(z.ctl->Count("Hurt"), 1);
}

// Hears the group-cleared records (the run's tally writes them to the log).
class ClearedListener : public Quorvel::IMessageSystemHandler<ZombieGroupClearedData> {
public:
    // Registration lasts exactly as long as the object, so the message system is not left with a
    // pointer to a listener that has gone out of scope.
    ClearedListener() { MessageSystem<ZombieGroupClearedData>::AddListener(this); }
    ~ClearedListener() override { MessageSystem<ZombieGroupClearedData>::RemoveListener(this); }
    GameObject* GetGameObject() override { return nullptr; }
    void Handle(ZombieGroupClearedData d) override { heard.push_back(d.groupTransform.Get()); }
    std::vector<Transform*> heard;
};

TEST_F(ZombieGroupDeathTest, TheLastKillToMakeClearsTheGroupOnce) {
    GameObject* groupObj = Make("group");
    auto* group = groupObj->AddComponent<ZombieGroup>();
    GameObject* spawnPoint = Make("spawn", groupObj);
    Zombie a = MakeZombie("a", spawnPoint);
    Zombie b = MakeZombie("b", spawnPoint);
    Zombie c = MakeZombie("c", spawnPoint);
    for (Zombie* z : {&a, &b, &c}) z->enemy->Handle(NewEnemySpawnData{z->go, &groupObj->transform()});
    // Set after the spawn records and before the first kill. The three deaths then take it 2, 1,
    // 0, -1, and only the step to 0 may send a cleared record.
    group->counter = 2;  // two to kill
    ClearedListener cleared;
    a.enemy->Handle(Shot(1000));
    EXPECT_TRUE(cleared.heard.empty());
    b.enemy->Handle(Shot(1000));
    EXPECT_EQ(cleared.heard, (std::vector<Transform*>{&groupObj->transform()}));
    c.enemy->Handle(Shot(1000));  // an extra kill below zero clears nothing more
    EXPECT_EQ(cleared.heard.size(), 1u);
}

TEST_F(ZombieGroupDeathTest, DeathReportedWithAnotherGroupsTransformIsNotCounted) {
    GameObject* groupObj = Make("group");
    auto* group = groupObj->AddComponent<ZombieGroup>();
    GameObject* other = Make("other group");
    Zombie z = MakeZombie("z", groupObj);
    // The zombie sits under the first group in the hierarchy, but its record names the other
    // transform. The record decides, not the parent.
    z.enemy->Handle(NewEnemySpawnData{z.go, &other->transform()});
    // If the zombie accepted this record, its group would become the first one and the counter
    // below would be -1.
    z.enemy->Handle(NewEnemySpawnData{Make("someone else"), &groupObj->transform()});  // not about this zombie
    z.enemy->Handle(DirectDamageData{nullptr, 1000});
    EXPECT_EQ(group->counter, 0);
    EXPECT_EQ(Scoring::kills, 1);
}

}  // namespace
