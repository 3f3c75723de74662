/*
 * Exercises one zombie's life from hand-out to despawn: health, hits, orders, movement, attacks,
 * death and the return to the pool. Tests pass records straight to Handle or send them through
 * MessageSystem, run frames with Tick, then read the Enemy's state and the calls logged by
 * FakeController. Switching a zombie off and on stands for a pool return and a new hand-out; the
 * Enemy looks up its capabilities and resets its health at that moment, so parts are wired while
 * the object is inactive. Scoring counters are shared static state, which a test building several
 * zombies in a loop has to reset between them.
 */
#include "EnemyTestKit.h"

#include "combat/DirectDamageHandler.h"
#include "engine/data/Resources.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/pool/PoolManager.h"
#include "framework/FastTag.h"
#include "framework/MessageSystem.h"
#include "framework/Health.h"

using namespace engine;
using namespace enemy_test;
using Quorvel::MessageSystem;

namespace {

// A kind with the plain death only.
class DieOnly : public Component, public IDeath {
public:
    // Counts deaths for zombies that have no FakeController to log them.
    int dies = 0;
    void Die() override { ++dies; }
};

// Adds builders for colliders and shots; zombies and frames come from the kit's base fixture.
class EnemyCoreTest : public EnemyTest {
protected:
    // A hit collider on `parent`, optionally tagged and carrying a body of its own.
    BoxCollider* MakeCollider(GameObject* parent, FastTag::TAGS tag = FastTag::TAGS::NONE, bool ownBody = false) {
        GameObject* g = Make("collider", parent);
        auto* c = g->AddComponent<BoxCollider>();
        // NONE means no FastTag component at all, which is a different case from a component
        // holding an empty tag.
        if (tag != FastTag::TAGS::NONE) g->AddComponent<FastTag>()->tag = tag;
        // Kinematic, so that physics does not move the part between set-up and the hit.
        if (ownBody) g->AddComponent<Rigidbody>()->SetKinematic(true);
        return c;
    }
    static ProjectileShotData Shot(Collider* hit, float damage, Vec3 origin = Vec3(0), Vec3 point = Vec3(0, 0, 10),
                                   float force = 50) {
        ProjectileShotData d;
        d.origin = origin;
        d.damage = damage;
        d.impactForce = force;
        d.hitInfo.point = point;
        // Without a collider the shot still does damage but names no body part. Many tests use
        // this as a plain way to hurt the zombie.
        if (hit) d.hitInfo.SetCollider(hit);
        return d;
    }
};

TEST_F(EnemyCoreTest, HandOutSetsUpHealthAndCapabilitiesInOrder) {
    Zombie z = MakeZombie();
    // Changed after the first hand-out, so the current maximum stays 100 and the doubled value
    // shows only in the next life.
    z.enemy->ddat.difficultyMultiplier = 2;  // applies from the next hand-out
    EXPECT_FLOAT_EQ(z.enemy->MaxHp(), 100);
    // The whole list is compared, so the order counts too: base speeds first, then Reset, then the
    // current time scale for attack and movement.
    const std::vector<std::string> expected = {"InitBaseWalkSpeed 1.5", "InitBaseRunSpeed 2.5", "Reset",
                                               "SetAttackSpeed 1", "SetMoveSpeedMultiplier 1"};
    EXPECT_EQ(z.ctl->calls, expected);
    EXPECT_EQ(z.enemy->GetCurrentState(), Enemy::AiState::Idle);
    EXPECT_EQ(z.enemy->Head(), &z.head->transform());
    EXPECT_EQ(z.enemy->Body(), &z.body->transform());
    // The head is preferred over the body when both markers exist.
    EXPECT_EQ(z.enemy->ValidBodyTransform(), &z.head->transform());

    // Hurt and killed, then taken back and handed out again: a fresh life.
    MessageSystem<DirectDamageData>::SendMessage(DirectDamageData{nullptr, 30});
    EXPECT_FLOAT_EQ(z.enemy->Hp(), 70);
    z.go->SetActive(false);
    MessageSystem<DirectDamageData>::SendMessage(DirectDamageData{nullptr, 30});  // not listening while pooled
    z.go->SetActive(true);
    // 100 times the multiplier 2 gives 200. The 70 left over from the former life has no effect.
    EXPECT_FLOAT_EQ(z.enemy->Hp(), 200);
    EXPECT_FLOAT_EQ(z.enemy->MaxHp(), 200);
    EXPECT_EQ(z.ctl->Count("Reset"), 2);
}

// Only the hurt reaction.
class HurtOnly : public Component, public IHurtable {
public:
    // Counted by hand because this part stands in for a whole controller, with no call log.
    int hurts = 0;
    void Hurt() override { ++hurts; }
};

TEST_F(EnemyCoreTest, HandOutFindsCapabilitiesAddedOrRemovedSinceTheLastOne) {
    Zombie z = MakeZombie("z", nullptr, false);
    // With no part to hurt on the zombie, the hit must pass without a crash or an error.
    z.enemy->Handle(Shot(nullptr, 1));  // nothing to hurt yet

    // Added while pooled: the next hand-out finds it.
    z.go->SetActive(false);
    // The Enemy has already been handed out once without this part, so a lookup done only on the
    // first activation would miss it.
    auto* h = z.go->AddComponent<HurtOnly>();
    z.go->SetActive(true);
    z.enemy->Handle(Shot(nullptr, 1));
    EXPECT_EQ(h->hurts, 1);

    // Handed out again with nothing changed: still the same one.
    z.go->SetActive(false);
    z.go->SetActive(true);
    z.enemy->Handle(Shot(nullptr, 1));
    EXPECT_EQ(h->hurts, 2);

    // Replaced by a controller while pooled: the controller is hurt now,
    // and gets its hand-out calls.
    z.go->SetActive(false);
    // Destroyed at once, so the part is gone before the next activation. An Enemy that kept its
    // earlier pointer would now call a dead object.
    Engine::DestroyImmediate(h);
    auto* ctl = z.go->AddComponent<FakeController>();
    z.go->SetActive(true);
    z.enemy->Handle(Shot(nullptr, 1));
    EXPECT_EQ(ctl->Count("Hurt"), 1);
    // Count matches the beginning of a logged call, so the speed value after the name need not be
    // given.
    EXPECT_EQ(ctl->Count("InitBaseWalkSpeed"), 1);
    EXPECT_EQ(ctl->Count("SetAttackSpeed 1"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(EnemyCoreTest, ZombieWithoutControllerOrMarkersStillLivesAndDies) {
    GameObject* g = Make("bare");
    g->SetActive(false);
    auto* e = g->AddComponent<Enemy>();  // brings its Tracker
    e->ddat = EnemyDesignData{1, 10, 1, 1, 1};
    g->SetActive(true);
    ASSERT_NE(g->GetComponent<Tracker>(), nullptr);
    EXPECT_EQ(e->ValidBodyTransform(), nullptr);
    e->Handle(ExplosionData{Vec3(0, 0, -3), 5, 100, 4});
    // There is no root area to measure from, so the zombie's own position is used: 0 - (-3) = 3
    // along z, left at its full length.
    EXPECT_EQ(e->lastHitDirection(), Vec3(0, 0, 3));  // taken from the zombie itself
    e->Handle(Shot(nullptr, 50));
    EXPECT_EQ(e->GetCurrentState(), Enemy::AiState::Dead);
    EXPECT_EQ(Scoring::kills, 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(EnemyCoreTest, EveryPelletOnTheHeadCountsAHeadshotWithoutExtraDamage) {
    Zombie z = MakeZombie();
    // A head collider carries both flags, so the headshot test has to look for one bit and not for
    // equality.
    BoxCollider* head = MakeCollider(z.head, FastTag::TAGS::ZOMBIE_HEAD | FastTag::TAGS::ZOMBIE);
    BoxCollider* body = MakeCollider(z.body, FastTag::TAGS::ZOMBIE);
    for (int i = 0; i < 3; ++i) z.enemy->Handle(Shot(head, 10));
    z.enemy->Handle(Shot(body, 10));
    EXPECT_EQ(Scoring::headshots, 3);
    // Four hits of 10 from 100 leave 60: a hit on the head costs no more than one on the body.
    EXPECT_FLOAT_EQ(z.enemy->Hp(), 60);
    EXPECT_EQ(z.ctl->Count("Hurt"), 4);
    EXPECT_EQ(Scoring::kills, 0);
}

TEST_F(EnemyCoreTest, BulletChoosesTheBodyPartAndUnitDirection) {
    Zombie z = MakeZombie();
    GameObject* boneObj = Make("bone", z.go);
    auto* boneBody = boneObj->AddComponent<Rigidbody>();
    boneBody->SetKinematic(true);
    // Has no body of its own, so the part can only come from the bone beside it.
    BoxCollider* follower = MakeCollider(z.go);
    follower->gameObject().AddComponent<FakeBone>()->body = boneBody;
    BoxCollider* withOwnBody = MakeCollider(z.go, FastTag::TAGS::NONE, true);
    withOwnBody->gameObject().AddComponent<FakeBone>()->body = boneBody;  // the hit's own body wins
    BoxCollider* plain = MakeCollider(z.go);

    struct Case {
        const char* name;
        Collider* hit;
        Rigidbody* expected;
    };
    // The four shots hit the same zombie in turn. The last two expect no part after two that had
    // one, which also shows that an old part is not kept.
    const Case cases[] = {{"follower names its bone's body", follower, boneBody},
                          {"the hit's own body wins", withOwnBody, withOwnBody->attachedRigidbody()},
                          {"plain collider: no part", plain, nullptr},
                          {"no collider: no part", nullptr, nullptr}};
    for (const Case& c : cases) {
        // From the origin to (0, 3, 4) is a distance of 5, so the unit direction is (0, 0.6, 0.8).
        z.enemy->Handle(Shot(c.hit, 1, Vec3(0, 0, 0), Vec3(0, 3, 4), 12));
        EXPECT_EQ(z.enemy->lastHitRigidbody(), c.expected) << c.name;
        EXPECT_NEAR(z.enemy->lastHitDirection().y, 0.6f, 1e-6) << c.name;
        EXPECT_NEAR(z.enemy->lastHitDirection().z, 0.8f, 1e-6) << c.name;
        EXPECT_EQ(z.enemy->hitForce(), 12) << c.name;
    }
    // A zero distance has no direction. Dividing by it would give NaN, so the result must be a
    // plain zero vector.
    z.enemy->Handle(Shot(plain, 1, Vec3(1, 1, 1), Vec3(1, 1, 1)));
    EXPECT_EQ(z.enemy->lastHitDirection(), Vec3(0));  // origin on the hit point
}

TEST_F(EnemyCoreTest, DeathPushFollowsTheLastHits) {
    struct Case {
        const char* name;
        bool blastFirst;
        bool bulletNamesPart;
        bool withPushCapabilities;
        const char* expected;
    };
    // The last hit must name a body part for any push. An earlier blast then turns the push into
    // an explosive one, and a missing push capability brings everything back to plain Die.
    const Case cases[] = {
        {"bullet without a part", false, false, true, "Die"},
        {"bullet with a part", false, true, true, "DieWithForce"},
        {"blast earlier, bullet with a part", true, true, true, "DieWithExplosiveForce"},
        {"blast earlier, bullet without a part", true, false, true, "Die"},
        {"bullet with a part, no push capability", false, true, false, "Die"},
        {"blast earlier, no push capability", true, true, false, "Die"},
    };
    for (const Case& c : cases) {
        GameObject* g = Make(c.name);
        g->SetActive(false);
        auto* e = g->AddComponent<Enemy>();
        // 100 health survives the blast's 10 damage and not the bullet's 500, so the bullet is the
        // killing hit in every row.
        e->ddat = EnemyDesignData{1, 100, 1, 1, 1};
        FakeController* ctl = nullptr;
        if (c.withPushCapabilities) {
            ctl = g->AddComponent<FakeController>();
        } else {
            // This part offers Die and nothing else, which forces the fallback.
            g->AddComponent<DieOnly>();
        }
        GameObject* bodyObj = Make("Body", g);
        bodyObj->AddComponent<ZombieBody>();
        auto* part = bodyObj->AddComponent<Rigidbody>();
        part->SetKinematic(true);
        auto* partCollider = bodyObj->AddComponent<BoxCollider>();
        auto* bone = bodyObj->AddComponent<FakeBone>();
        bone->body = part;
        // Lets the blast find a body part as well. In the fourth row the bullet without a part
        // must clear it again.
        g->AddComponent<FakeRootArea>()->area = bone;
        g->SetActive(true);

        if (c.blastFirst) e->Handle(ExplosionData{Vec3(0, 5, -4), 3, 700, 10});
        ProjectileShotData shot;
        shot.damage = 500;
        shot.impactForce = 40;
        shot.hitInfo.point = Vec3(0, 0, 2);
        GameObject* plainObj = Make("plain", g);
        auto* plain = plainObj->AddComponent<BoxCollider>();
        // The part collider sits on the object that has the Rigidbody, so its own body is the one
        // expected to be pushed.
        shot.hitInfo.SetCollider(c.bulletNamesPart ? static_cast<Collider*>(partCollider) : plain);
        e->Handle(shot);
        ASSERT_EQ(e->GetCurrentState(), Enemy::AiState::Dead) << c.name;
        if (ctl) {
            // Exactly is needed because Count("Die") would also match the two longer names. The
            // sum proves that a single death call was made.
            EXPECT_EQ(ctl->Exactly("Die") + ctl->Exactly("DieWithForce") + ctl->Exactly("DieWithExplosiveForce"), 1)
                << c.name;
            EXPECT_EQ(ctl->Exactly(c.expected), 1) << c.name;
            if (std::string(c.expected) == "DieWithExplosiveForce") {
                EXPECT_EQ(ctl->pushedRb, part) << c.name;
                EXPECT_EQ(ctl->explosiveForce, 40) << c.name;  // the bullet's force
                EXPECT_EQ(ctl->explosivePosition, Vec3(0, 5, -4)) << c.name;  // the blast's place
                // The push uses a fixed radius; the blast's own 3 plays no part.
                EXPECT_EQ(ctl->explosiveRadius, 1000) << c.name;
            }
            if (std::string(c.expected) == "DieWithForce") {
                EXPECT_EQ(ctl->pushedRb, part) << c.name;
                EXPECT_EQ(ctl->pushMode, ForceMode::Force) << c.name;
                // The shot flies along z, so the unit direction times the force 40 puts the whole
                // push on that axis.
                EXPECT_NEAR(ctl->pushForce.z, 40, 1e-4) << c.name;
            }
        } else {
            EXPECT_EQ(g->GetComponent<DieOnly>()->dies, 1) << c.name;
        }
        EXPECT_EQ(Scoring::kills, 1) << c.name;
        // The next row expects exactly one kill, so the shared counter has to start from zero
        // again.
        Scoring::Reset();
        Engine::DestroyImmediate(g);
    }
}

TEST_F(EnemyCoreTest, BlastReachesTheZombieOncePerForwarderCollider) {
    Zombie z = MakeZombie("z", nullptr, true, 100);
    // The markers have different heights, and the blast is high up too, so the flat direction
    // checked below is not zero in y by accident.
    z.body->transform().SetLocalPosition(Vec3(0, 1, 0));
    GameObject* areaObj = Make("hips", z.go);
    auto* hips = areaObj->AddComponent<Rigidbody>();
    hips->SetKinematic(true);
    auto* bone = areaObj->AddComponent<FakeBone>();
    bone->body = hips;
    GameObject* model = Make("model", z.go);
    model->SetActive(false);  // found among inactive descendants too
    model->AddComponent<FakeRootArea>()->area = bone;

    std::vector<ZombieExplosiveMessageForwarder*> forwarders;
    for (int i = 0; i < 4; ++i) {
        GameObject* c = Make("limb", z.go);
        auto* f = c->AddComponent<ZombieExplosiveMessageForwarder>();
        // Names the object that receives the forwarded blast. Without it the forwarder has nowhere
        // to send.
        f->Init(z.go);
        forwarders.push_back(f);
    }
    const ExplosionData blast{Vec3(3, 7, 4), 5, 900, 20};
    for (auto* f : forwarders) f->Handle(blast);
    // Each of the four colliders passes the blast on: 100 - 4 * 20 = 20. Nothing merges them into
    // one hit.
    EXPECT_FLOAT_EQ(z.enemy->Hp(), 20);
    EXPECT_EQ(z.ctl->Count("Hurt"), 4);
    EXPECT_EQ(z.enemy->lastHitDirection(), Vec3(-3, 0, -4));  // flat, not normalised
    EXPECT_EQ(z.enemy->lastHitRigidbody(), hips);
    EXPECT_TRUE(z.enemy->hitForceExplosive());
    EXPECT_EQ(z.enemy->hitForce(), 900);
    EXPECT_EQ(z.enemy->lastExplosionPos(), Vec3(3, 7, 4));

    // A forwarder without a root, or on the root itself, hands nothing round.
    GameObject* loose = Make("loose");
    auto* lonely = loose->AddComponent<ZombieExplosiveMessageForwarder>();
    lonely->Handle(blast);
    auto* onRoot = z.go->AddComponent<ZombieExplosiveMessageForwarder>();
    onRoot->Init(z.go);
    onRoot->Handle(blast);
    EXPECT_EQ(z.enemy->GetCurrentState(), Enemy::AiState::Dead);  // the root's Enemy took it
    // The last 20 health are used up by one more blast of 20. Five Hurt calls in total mean that
    // the forwarder on the root delivered once and the one without a root not at all.
    EXPECT_EQ(z.ctl->Count("Hurt"), 5);
}

TEST_F(EnemyCoreTest, OrdersReachOnlyTheZombiesBelowTheirGroup) {
    GameObject* groupA = Make("A");
    GameObject* groupB = Make("B");
    // Sits two levels below the group, to show that depth does not matter.
    Zombie a = MakeZombie("a", Make("spawn", groupA));
    Zombie b = MakeZombie("b", groupB);
    Zombie dead = MakeZombie("dead", groupA);
    // Killed before the orders go out, so that a move order can be seen to leave the dead alone.
    dead.enemy->Handle(DirectDamageData{nullptr, 1000});

    MessageSystem<MoveCommandData>::SendMessage(MoveCommandData{&groupA->transform()});
    EXPECT_EQ(a.enemy->GetCurrentState(), Enemy::AiState::Moving);
    EXPECT_EQ(b.enemy->GetCurrentState(), Enemy::AiState::Idle);
    EXPECT_EQ(dead.enemy->GetCurrentState(), Enemy::AiState::Dead);

    MessageSystem<MoveCommandData>::SendMessage(MoveCommandData{});  // no group: everyone not dead
    EXPECT_EQ(b.enemy->GetCurrentState(), Enemy::AiState::Moving);
    EXPECT_EQ(dead.enemy->GetCurrentState(), Enemy::AiState::Dead);

    // A group destroyed since the order was made has nobody below it.
    GameObject* gone = Make("gone");
    // Both orders are made while the group still exists, since their pointers must go stale
    // afterwards.
    MoveCommandData stale{&gone->transform()};
    IdleCommandData staleIdle{&gone->transform()};
    Engine::DestroyImmediate(gone);
    // A destroyed group must not be read as "no group". That would address everyone, and zombie a
    // would turn Idle here.
    MessageSystem<IdleCommandData>::SendMessage(staleIdle);
    EXPECT_EQ(a.enemy->GetCurrentState(), Enemy::AiState::Moving);
    a.enemy->Handle(IdleCommandData{&groupA->transform()});
    // The stale move comes straight after a valid idle order, so a state still Idle shows that it
    // was ignored.
    a.enemy->Handle(stale);
    EXPECT_EQ(a.enemy->GetCurrentState(), Enemy::AiState::Idle);

    // An idle order brings a dead zombie back to Idle; its despawn countdown stops.
    Tick(10);
    const float timer = dead.enemy->DeadTimer();
    EXPECT_GT(timer, 0);
    // Sent to this one object, so the others do not receive the order.
    MessageSystem<IdleCommandData>::SendMessage(dead.go, IdleCommandData{});
    EXPECT_EQ(dead.enemy->GetCurrentState(), Enemy::AiState::Idle);
    // 300 frames are 5 s, well beyond the despawn time of a dead zombie. The timer keeps its value
    // and is not set back to 0.
    Tick(300);
    EXPECT_TRUE(dead.go->activeSelf());
    EXPECT_EQ(dead.enemy->DeadTimer(), timer);
}

TEST_F(EnemyCoreTest, WalkStartsOnTheFrameTheDrawnDelayRunsOut) {
    Zombie z = MakeZombie();
    GameObject* player = Make("player");
    player->transform().SetPosition(Vec3(0, 0, 20));
    z.go->GetComponent<Tracker>()->DoTarget(&player->transform());
    // Several draws, so that short and long delays are both seen.
    for (int round = 0; round < 6; ++round) {
        // Cleared in each round, so that a walk started in an earlier round is not counted again.
        z.ctl->calls.clear();
        z.enemy->Handle(MoveCommandData{});
        // Drawn when the order is handled, even if the zombie is already moving; each order starts
        // a new wait.
        const int draw = z.enemy->randomIdleFramesLeft();
        ASSERT_GE(draw, 1);
        ASSERT_LE(draw, 59);
        EXPECT_TRUE(z.ctl->Has("StopAttacking"));
        EXPECT_EQ(z.ctl->lastDestination, Vec3(0, 0, 20));
        // Read in the same frame as the order, because the delay counts from there. With 100 here
        // and a draw of 17, the walk must be logged as "Move@117".
        const std::uint64_t ordered = Time::frameCount();
        // One frame more than the longest draw of 59, so the walk has started whatever was drawn.
        Tick(60);
        ASSERT_EQ(z.ctl->Count("Move@"), 1) << "draw " << draw;
        EXPECT_EQ(z.ctl->calls.back(), "Move@" + std::to_string(ordered + draw)) << "draw " << draw;
    }
}

TEST_F(EnemyCoreTest, ArrivalAttacksAndMovingAwayResumesTheChase) {
    Zombie z = MakeZombie();
    z.ctl->watch = z.enemy;
    GameObject* player = Make("player");
    z.go->GetComponent<Tracker>()->DoTarget(&player->transform());
    z.enemy->Handle(MoveCommandData{});
    // The zombie is first seen moving for two frames, so the arrival below is a change and not the
    // starting condition.
    Tick(2);
    // The fake reports arrival from here on; no real path is walked.
    z.ctl->reached = true;
    Tick();
    EXPECT_EQ(z.enemy->GetCurrentState(), Enemy::AiState::Attacking);
    EXPECT_EQ(z.go->GetComponent<NavMeshAgent>(), nullptr);  // no agent: the avoidance switch is skipped
    Tick(20);
    EXPECT_EQ(z.enemy->GetCurrentState(), Enemy::AiState::Attacking);
    z.ctl->reached = false;
    // 10 frames are about 0.17 s, so the timed test has run at least once.
    Tick(10);  // the move-away test runs within 0.1 s
    EXPECT_EQ(z.enemy->GetCurrentState(), Enemy::AiState::Moving);
    EXPECT_GE(z.enemy->randomIdleFramesLeft(), 0);
}

TEST_F(EnemyCoreTest, AttackFlagIsSeenExactlyOnceWhateverTheUpdateOrder) {
    for (bool controllerFirst : {true, false}) {
        GameObject* g = Make("z");
        g->SetActive(false);
        // The order in which the components are added is what varies the update order between the
        // two rounds.
        FakeController* ctl = controllerFirst ? g->AddComponent<FakeController>() : nullptr;
        auto* e = g->AddComponent<Enemy>();
        e->ddat = EnemyDesignData{1, 100, 1, 1, 1};
        if (!controllerFirst) ctl = g->AddComponent<FakeController>();
        ctl->watch = e;
        g->SetActive(true);
        GameObject* player = Make("player");
        g->GetComponent<Tracker>()->DoTarget(&player->transform());
        e->Handle(MoveCommandData{});
        // The zombie spends a frame in Moving first, since arrival is tested there.
        Tick();
        ctl->reached = true;  // the arrival test of the next update enters Attacking
        Tick(5);
        EXPECT_EQ(e->GetCurrentState(), Enemy::AiState::Attacking);
        // The controller notes each frame in which it sees the call flag. None would mean that it
        // was cleared too early, and two that it was left up too long.
        EXPECT_EQ(ctl->invokeSeenAt.size(), 1u) << (controllerFirst ? "controller first" : "enemy first");
        // Back at rest, so that a later entry into Attacking can raise it anew.
        EXPECT_EQ(e->attackCallFlag(), Enemy::FUNCTION_CALL_FLAG::REST);
        Engine::DestroyImmediate(g);
    }
}

TEST_F(EnemyCoreTest, DisabledAiChangesStateWithoutEntryEffects) {
    Zombie z = MakeZombie();
    // Set after the hand-out, so only the state changes below are affected.
    z.enemy->disableAi = true;
    GameObject* player = Make("player");
    z.go->GetComponent<Tracker>()->DoTarget(&player->transform());
    // The zombie may already have been given a destination, so the checks compare with this count
    // and not with zero.
    const int destinationsBefore = z.ctl->destinationsSet;
    z.ctl->calls.clear();
    z.enemy->Handle(MoveCommandData{});
    EXPECT_EQ(z.enemy->GetCurrentState(), Enemy::AiState::Moving);
    EXPECT_FALSE(z.ctl->Has("StopAttacking"));
    EXPECT_EQ(z.ctl->destinationsSet, destinationsBefore);
    Tick();
    EXPECT_GT(z.ctl->destinationsSet, destinationsBefore);  // the moving step still re-targets
    Tick(60);
    EXPECT_EQ(z.ctl->Count("Move@"), 1);
    z.enemy->Handle(AttackCommandData{});
    EXPECT_EQ(z.enemy->GetCurrentState(), Enemy::AiState::Attacking);
    // Raising the flag is part of entering the attack, so with the AI disabled it stays at rest
    // although the state has changed.
    EXPECT_EQ(z.enemy->attackCallFlag(), Enemy::FUNCTION_CALL_FLAG::REST);
}

TEST_F(EnemyCoreTest, AnimationHitLandsOnTheTrackedTargetsHealthOnly) {
    Zombie z = MakeZombie();
    GameObject* player = Make("player");
    // The handler supplies the Health that is fetched on the next line.
    player->AddComponent<DirectDamageHandler>();
    Health* health = player->GetComponent<Health>();
    health->SetValue(100);
    Tracker* tr = z.go->GetComponent<Tracker>();

    // With no target the event must do nothing, and the same goes for a bare point, which has no
    // Health behind it.
    z.enemy->RaiseOnAnimationHitEvent();  // no target yet
    tr->DoTarget(Vec3(1, 2, 3));
    z.enemy->RaiseOnAnimationHitEvent();  // a point cannot be hit
    EXPECT_EQ(health->value(), 100);
    tr->DoTarget(&player->transform());
    z.enemy->RaiseOnAnimationHitEvent();
    // Health is a whole number: 100 - 7 = 93.
    EXPECT_EQ(health->value(), 93);  // 7.9 cut toward zero
    z.enemy->SetEnabled(false);
    z.enemy->RaiseOnAnimationHitEvent();
    z.enemy->SetEnabled(true);
    EXPECT_EQ(health->value(), 93);
    z.enemy->Handle(DirectDamageData{nullptr, 1000});
    // The target is set again after the death, so the strike is refused because the zombie is dead
    // and not for want of a target.
    tr->DoTarget(&player->transform());
    z.enemy->RaiseOnAnimationHitEvent();  // the dead strike no more
    EXPECT_EQ(health->value(), 93);
}

TEST_F(EnemyCoreTest, BusRecordsReachTheControllerCapabilities) {
    Zombie z = MakeZombie();
    Zombie other = MakeZombie("other");
    z.ctl->calls.clear();
    other.ctl->calls.clear();
    // Sent without a receiver, so both zombies get it, while the pose record after it is addressed
    // to z alone.
    MessageSystem<BulletTimeChangedData>::SendMessage(BulletTimeChangedData{0.25f});
    MessageSystem<SetSpawnPoseTypeData>::SendMessage(z.go, SetSpawnPoseTypeData{3});
    // One time-scale record sets both the attack and the movement speed, in this order.
    const std::vector<std::string> expected = {"SetAttackSpeed 0.25", "SetMoveSpeedMultiplier 0.25",
                                               "SetSpawnPoseBlendValue 3"};
    EXPECT_EQ(z.ctl->calls, expected);
    EXPECT_FALSE(other.ctl->Has("SetSpawnPoseBlendValue"));
}

TEST_F(EnemyCoreTest, NanDamageIsIgnoredSoTheZombieCanStillDie) {
    Zombie z = MakeZombie();
    // NaN taken from the health would make it NaN, and every later test against zero would be
    // false, leaving a zombie that cannot be killed.
    z.enemy->Handle(DirectDamageData{nullptr, std::numeric_limits<float>::quiet_NaN()});
    EXPECT_FLOAT_EQ(z.enemy->Hp(), 100);
    z.enemy->Handle(Shot(nullptr, std::numeric_limits<float>::infinity()));
    // Infinite damage stops at exactly 0 and does not leave minus infinity behind.
    EXPECT_EQ(z.enemy->Hp(), 0.0f);
    EXPECT_EQ(z.enemy->GetCurrentState(), Enemy::AiState::Dead);
}

// A separate part of the zombie that hurts and thinks in its place (the spitter's brain).
class ExternalPart : public Component, public IHurtable, public IBrain {
public:
    // Two separate counts, because one object plays both roles and each replacement has to be
    // proven by itself.
    int hurts = 0, inits = 0;
    void Hurt() override { ++hurts; }
    void InitComponents() override { ++inits; }
    void DoUpdate() override {}
};

TEST_F(EnemyCoreTest, ExternalHurtAndBrainReplaceTheOwnOnes) {
    GameObject* g = Make("spitter");
    g->SetActive(false);
    auto* e = g->AddComponent<Enemy>();
    e->ddat = EnemyDesignData{1, 100, 1, 1, 1};
    auto* ctl = g->AddComponent<FakeController>();
    // A child object, so the part is reached only through the two fields set below.
    GameObject* brainObj = Make("brain", g);
    auto* part = brainObj->AddComponent<ExternalPart>();
    // Both fields are set before activation, as the brain's InitComponents runs during the
    // hand-out.
    e->useExternalBrain = part;
    e->useExternalHurt = part;
    g->SetActive(true);
    EXPECT_EQ(part->inits, 1);
    // Records with default values suffice: a hit of either kind calls the hurt part, whatever the
    // damage.
    e->Handle(ProjectileShotData{});
    e->Handle(ExplosionData{});
    EXPECT_EQ(part->hurts, 2);
    // The zombie's own controller can hurt as well, but the external part takes its place and is
    // not called in addition.
    EXPECT_FALSE(ctl->Has("Hurt"));
    g->SetActive(false);
    g->SetActive(true);
    EXPECT_EQ(part->inits, 2);  // every hand-out
}

// ------------------------------------------------------------ despawn and warm-up

class EnemyPoolTest : public EnemyCoreTest {
protected:
    EnemyPoolTest() {
        // Zombies made in code stand in for the template.
        PoolManager::Pools().SetInstantiate([this](const TemplateRef&, const Vec3& p, const Quat& r, Transform* parent) {
            Zombie z = MakeZombie("pooled");
            // Parented first and placed afterwards, so that the parent's own transform does not
            // shift the requested position.
            z.go->transform().SetParent(parent, false);
            z.go->transform().SetPositionAndRotation(p, r);
            return z.go;
        });
    }
};

TEST_F(EnemyPoolTest, DeadZombieGoesBackToThePoolAfterMoreThanThreeSeconds) {
    // The Enemy returns itself to the pool of this name, so a pool called anything else would not
    // get it back.
    Pool* pool = PoolManager::Pools().Create(Enemy::POOL_NAME);
    GameObject* z = pool->Spawn(TemplateRef("zombie"), Vec3(0), Quat(1, 0, 0, 0));
    ASSERT_NE(z, nullptr);
    auto* e = z->GetComponent<Enemy>();
    Tick();
    e->Handle(DirectDamageData{nullptr, 1000});
    // 0.25 s frames make 3 s exactly after 12 frames: not yet gone then.
    Tick(12, 0.25f);
    // 0.25 adds up without rounding in binary, so 3 is reached exactly, and the limit has to be
    // passed, not just met.
    EXPECT_FLOAT_EQ(e->DeadTimer(), 3.0f);
    EXPECT_TRUE(pool->IsSpawned(z));
    // The 13th frame brings the timer to 3.25 s, the first value above the limit.
    Tick(1, 0.25f);
    EXPECT_FALSE(pool->IsSpawned(z));
    EXPECT_FALSE(z->activeSelf());
    EXPECT_EQ(e->DeadTimer(), 0.0f);

    // The next hand-out is a fresh, idle zombie.
    GameObject* again = pool->Spawn(TemplateRef("zombie"), Vec3(0), Quat(1, 0, 0, 0));
    // The pool hands out the same object again, so the checks that follow show what the new
    // hand-out cleared.
    EXPECT_EQ(again, z);
    EXPECT_EQ(e->GetCurrentState(), Enemy::AiState::Idle);
    EXPECT_FLOAT_EQ(e->Hp(), 100);
    EXPECT_EQ(e->lastHitRigidbody(), nullptr);
    EXPECT_FALSE(e->hitForceExplosive());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(EnemyPoolTest, DeadZombieThatNoPoolHandedOutIsSwitchedOffWithOneError) {
    Zombie z = MakeZombie();
    z.enemy->Handle(DirectDamageData{nullptr, 1000});
    // 200 frames are about 3.3 s, past the limit. Once switched off, the zombie gets no more
    // updates, so the error is not repeated.
    Tick(200);
    EXPECT_FALSE(z.go->activeSelf());
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("was not handed out by the pool \"Zombies\""));
}

TEST_F(EnemyCoreTest, WarmUpHookLeavesNoPoolOrObjectBehind) {
    Enemy::Preload();
    EXPECT_FALSE(PoolManager::Pools().Exists(Enemy::POOL_NAME));
    // One frame passes before the search, so objects destroyed at the end of a frame are gone too.
    Tick();
    EXPECT_EQ(engine().Find("[Enemy Preload]"), nullptr);
    // True includes inactive objects, so a dummy that was only switched off would also be found.
    EXPECT_TRUE(engine().FindAll<Enemy>(true).empty());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(EnemyCoreTest, WarmUpHookRegistersTheDummyWithAnExistingPool) {
    Pool* pool = PoolManager::Pools().Create(Enemy::POOL_NAME);
    Enemy::Preload();
    ASSERT_TRUE(PoolManager::Pools().Exists(Enemy::POOL_NAME));
    // Loaded again by name to get the key under which the pool has stored the dummy.
    TemplateRef dummy = Resources::LoadTemplate("ZombiePreloadDummy");
    ASSERT_FALSE(dummy.empty());
    EXPECT_TRUE(pool->IsRegistered(dummy));
    // One free and none spawned: the dummy waits in the pool, ready for use, and does not count as
    // a live zombie.
    EXPECT_EQ(pool->FreeCount(dummy), 1);
    EXPECT_EQ(pool->spawnedCount(), 0);
    // The template's design values were read from the file.
    std::vector<Enemy*> enemies = engine().FindAll<Enemy>(true);
    ASSERT_EQ(enemies.size(), 1u);
    // The template sets a maximum of 1, unlike the 100 of zombies made in code, so this value can
    // only have come from the file.
    EXPECT_FLOAT_EQ(enemies[0]->MaxHp(), 1);
    EXPECT_NE(enemies[0]->Head(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
