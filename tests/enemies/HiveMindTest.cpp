/*
 * Gives the hive mind its orders, both by direct static calls and by messages on the bus, and
 * reads the outcome from the Enemy's state, its Tracker and the calls its FakeController recorded.
 * The hive mind looks for the player when it starts, so tests that need a known player call
 * MakePlayer before MakeHiveMind. An order without a known player leaves an error in the log,
 * which several tests count.
 */
#include "EnemyTestKit.h"

#include "enemies/BasicHiveMindAi.h"
#include "framework/MessageSystem.h"
#include "framework/PlayerRig.h"

using namespace engine;
using namespace enemy_test;
using Quorvel::MessageSystem;

namespace {

// The game's Player is one kind of rig; the enemies see only the rig.
class StandInPlayer : public PlayerRig {};

class HiveMindTest : public EnemyTest {
protected:
    GameObject* MakePlayer() {
        GameObject* p = Make("player");
        p->AddComponent<StandInPlayer>();
        // The position is distinctive, so the destination check can tell the player's place from
        // the default origin.
        p->transform().SetPosition(Vec3(0, 0, 15));
        return p;
    }
    BasicHiveMindAi* MakeHiveMind() {
        // Create the player first if the test needs one: the tick below is when the hive mind
        // looks for it, and a player made later stays unknown to it.
        auto* h = Make("hive")->AddComponent<BasicHiveMindAi>();
        Tick();  // finds the player before its first frame
        return h;
    }
};

TEST_F(HiveMindTest, ActivationTargetsSignalsAndMovesTheZombie) {
    GameObject* player = MakePlayer();
    BasicHiveMindAi* hive = MakeHiveMind();
    EXPECT_EQ(BasicHiveMindAi::Get(), hive);
    GameObject* group = Make("group");
    // The zombie sits two levels below the group, so belonging to the group must count through
    // parents in between.
    Zombie z = MakeZombie("z", Make("spawn", group));
    Tick();

    BasicHiveMindAi::SurroundPlayerWith(z.enemy, &group->transform());
    Tracker* tr = z.go->GetComponent<Tracker>();
    EXPECT_EQ(tr->TrackingType(), Tracker::TYPE::TRANSFORM);
    EXPECT_EQ(tr->TransformTarget(), &player->transform());
    EXPECT_EQ(z.enemy->GetCurrentState(), Enemy::AiState::Moving);
    EXPECT_EQ(z.ctl->lastDestination, Vec3(0, 0, 15));  // the move order already paths to the player
    Tick(60);
    // Over 60 frames each order must arrive exactly once, not again in each frame.
    EXPECT_EQ(z.ctl->Count("Activate@"), 1);
    EXPECT_EQ(z.ctl->Count("Move@"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(HiveMindTest, ZombieOutsideTheGroupIsTargetedButRefusesToMove) {
    MakePlayer();
    MakeHiveMind();
    GameObject* group = Make("group");
    Zombie z = MakeZombie("elsewhere");
    // The target is set before the move is refused, so the Tracker points at the player although
    // the Enemy stays idle.
    BasicHiveMindAi::SurroundPlayerWith(z.enemy, &group->transform());
    EXPECT_EQ(z.go->GetComponent<Tracker>()->TrackingType(), Tracker::TYPE::TRANSFORM);
    EXPECT_EQ(z.enemy->GetCurrentState(), Enemy::AiState::Idle);

    BasicHiveMindAi::SurroundPlayerWith(z.enemy, nullptr);  // no group: nothing at all
    EXPECT_EQ(z.enemy->GetCurrentState(), Enemy::AiState::Idle);
}

TEST_F(HiveMindTest, WithoutAKnownPlayerEachZombieLogsAndStaysIdle) {
    GameObject* group = Make("group");
    Zombie a = MakeZombie("a", group);
    Zombie b = MakeZombie("b", group);
    // No hive mind has started yet.
    BasicHiveMindAi::SurroundPlayerWith(a.enemy, &group->transform());
    // A hive mind that started before the player existed knows no player either.
    MakeHiveMind();
    // Too late for the hive mind above, which has already started. This covers a player that
    // exists but was never found.
    MakePlayer();
    BasicHiveMindAi::SurroundPlayerWith(b.enemy, &group->transform());
    // One error for each order: the first had no hive mind at all, the second had one without a
    // player.
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_TRUE(log.Contains("Player is null @BasicHiveMindAi"));
    for (Zombie* z : {&a, &b}) {
        EXPECT_EQ(z->enemy->GetCurrentState(), Enemy::AiState::Idle);
        EXPECT_EQ(z->go->GetComponent<Tracker>()->TrackingType(), Tracker::TYPE::NO_TARGET);
    }
    Tick(3);
    EXPECT_EQ(a.ctl->Count("Activate@"), 0);
}

TEST_F(HiveMindTest, DestroyedPlayerIsNullUntilANewHiveMindStarts) {
    GameObject* player = MakePlayer();
    BasicHiveMindAi* first = MakeHiveMind();
    GameObject* group = Make("group");
    Zombie z = MakeZombie("z", group);
    Engine::DestroyImmediate(player);
    // The hive mind goes as well, so Get must return null and not a pointer to the destroyed
    // object.
    Engine::DestroyImmediate(&first->gameObject());
    EXPECT_EQ(BasicHiveMindAi::Get(), nullptr);
    BasicHiveMindAi::SurroundPlayerWith(z.enemy, &group->transform());
    EXPECT_EQ(log.Count(LogLevel::Error), 1);

    GameObject* next = MakePlayer();
    // The new player alone does not help, because no hive mind has started since it was made. The
    // error count rises to 2 here and must stay there after the next hive mind starts.
    BasicHiveMindAi::SurroundPlayerWith(z.enemy, &group->transform());
    EXPECT_EQ(log.Count(LogLevel::Error), 2);  // the old hive mind's player is gone
    MakeHiveMind();
    BasicHiveMindAi::SurroundPlayerWith(z.enemy, &group->transform());
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_EQ(z.go->GetComponent<Tracker>()->TransformTarget(), &next->transform());
}

TEST_F(HiveMindTest, SpawnAnnouncementMakesOnlyThatZombieIdle) {
    MakeHiveMind();
    Zombie a = MakeZombie("a");
    Zombie b = MakeZombie("b");
    // Drops what was recorded while the zombies were built, so an "Idle" found below comes from
    // the announcement.
    a.ctl->calls.clear();
    b.ctl->calls.clear();
    MessageSystem<NewEnemySpawnData>::SendMessage(NewEnemySpawnData{a.go, nullptr});
    EXPECT_TRUE(a.ctl->Has("Idle"));
    EXPECT_FALSE(b.ctl->Has("Idle"));

    // Attack orders: to an Enemy only.
    BasicHiveMindAi::AttackPlayerWith(nullptr);
    // An object without an Enemy is passed over just like null, and the zero error count at the
    // end shows that neither is logged.
    BasicHiveMindAi::AttackPlayerWith(Make("no enemy"));
    // No direct attack order is given to b: the hive mind turns the arrival message into one, and
    // only for the zombie named in it.
    MessageSystem<ZombieHasReachedDestinationData>::SendMessage(ZombieHasReachedDestinationData{b.go});
    EXPECT_EQ(b.enemy->GetCurrentState(), Enemy::AiState::Attacking);
    EXPECT_EQ(a.enemy->GetCurrentState(), Enemy::AiState::Idle);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(HiveMindTest, HiveMindListensOnlyWhileActive) {
    BasicHiveMindAi* hive = MakeHiveMind();
    Zombie z = MakeZombie();
    hive->gameObject().SetActive(false);
    z.ctl->calls.clear();
    MessageSystem<NewEnemySpawnData>::SendMessage(NewEnemySpawnData{z.go, nullptr});
    EXPECT_FALSE(z.ctl->Has("Idle"));
    // Switching on again must restore the listening, not just the object, so the same message now
    // gets through.
    hive->gameObject().SetActive(true);
    MessageSystem<NewEnemySpawnData>::SendMessage(NewEnemySpawnData{z.go, nullptr});
    EXPECT_TRUE(z.ctl->Has("Idle"));
}

}  // namespace
