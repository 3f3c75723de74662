// Message records: new records are empty, travel by value, and their object
// references go false once the target is destroyed.
#include "EngineFixture.h"
#include "framework/EnumUtil.h"
#include "framework/MessageSystem.h"
#include "framework/messages/Messages.h"
#include <cstring>

namespace {

// Checks message records as plain values: what a fresh one holds, which integers the enumerations
// map to, what object references do after a destroy, and that the bus gives each handler its own
// copy. Fresh records are built over a dirty buffer as well as with empty braces. The bus test
// resets its channel before and after, because the channel is shared by type and outlives the
// local handlers.
class RecordsTest : public shamble_test::EngineTest {};

TEST_F(RecordsTest, NewRecordsHoldZeroFalseOrNone) {
    // Value-initialisation and plain default-initialisation both give empty
    // records (no field is left indeterminate).
    alignas(ProjectileShotData) unsigned char raw[sizeof(ProjectileShotData)];
    // Filling the buffer with a non-zero pattern makes a field that no initialiser sets show up as
    // garbage; on memory that happened to be zero it would pass by luck.
    std::memset(raw, 0xAB, sizeof raw);
    // There are deliberately no braces or parentheses after the type: value-initialisation could
    // zero the fields and hide a missing member initialiser.
    auto* shot = new (raw) ProjectileShotData;
    EXPECT_EQ(shot->origin, engine::Vec3(0));
    EXPECT_EQ(shot->damage, 0);
    EXPECT_EQ(shot->impactForce, 0);
    EXPECT_EQ(shot->hitInfo.collider(), nullptr);
    EXPECT_EQ(shot->hitInfo.distance, 0);
    EXPECT_EQ(shot->hitInfo.point, engine::Vec3(0));
    // Placement new has no matching delete for a stack buffer, so the destructor is called by hand
    // before the bytes are reused.
    shot->~ProjectileShotData();

    // The first record left valid zeros behind, so the pattern is written again before the second
    // type is tested.
    std::memset(raw, 0xAB, sizeof raw);
    // The second record is built in the buffer sized for the first, so it must not be larger.
    static_assert(sizeof(BulletImpactData) <= sizeof(ProjectileShotData));
    auto* impact = new (raw) BulletImpactData;
    EXPECT_EQ(impact->tag, FastTag::TAGS::NONE);
    EXPECT_EQ(impact->point, engine::Vec3(0));
    EXPECT_EQ(impact->normal, engine::Vec3(0));
    EXPECT_EQ(impact->fxScale, engine::Vec3(0));
    impact->~BulletImpactData();

    const SpawnNewEnemyCommandData spawn{};
    EXPECT_EQ(spawn.type, SpawnNewEnemyCommandData::ZOMBIE_TYPE::WALKER);
    EXPECT_FALSE(spawn.placement);
    EXPECT_FALSE(spawn.parent);
    EXPECT_FALSE(spawn.groupTransform);
    EXPECT_EQ(spawn.spawnPoseTypeBlendValue, 0);
    EXPECT_FALSE(spawn.useActivateAnimation);
    EXPECT_EQ(spawn.activateAnimationBlendValue, 0);
    EXPECT_EQ(spawn.skinTypeIndexValue, 0);

    const AttackCommandData attack{};
    EXPECT_EQ(static_cast<int>(attack.type), 0);  // no member 0, and yet the empty value
    const TargetCommandData target{};
    EXPECT_EQ(target.type, TargetCommandData::Type::NO_TARGET);
    EXPECT_EQ(target.positionalTarget, engine::Vec3(0));
    const TrackRaycasterData track{};
    EXPECT_EQ(track.hitLayer, 0);
    EXPECT_EQ(track.range, 0);
    const RaycastHitData hit{};
    EXPECT_FALSE(hit.isHit);
    EXPECT_STREQ(RaycastHitData::MDID, "RaycastHitData");
    const LevelWaypointReachedData reached{};
    EXPECT_TRUE(reached.levelName.empty());
    EXPECT_TRUE(reached.nameOfWaypoint.empty());
    EXPECT_EQ(reached.checkpointIndexInLevel, 0);
    const ProjectileDamageData damage{};
    EXPECT_FALSE(damage.rigidBodyHit);
    EXPECT_FALSE(damage.source);
    EXPECT_EQ(WeaponPickupData{}.type, WeaponPickupData::PICKUP_TYPE::NOTHING);
    EXPECT_EQ(SpawnNewPickupCommandData{}.type, SpawnNewPickupCommandData::PICKUP_TYPE::RIFLE);
}

TEST_F(RecordsTest, EnumerationNumbersAreFixed) {
    using Z = SpawnNewEnemyCommandData::ZOMBIE_TYPE;
    using P = SpawnNewPickupCommandData::PICKUP_TYPE;
    using W = WeaponPickupData::PICKUP_TYPE;
    struct Row {
        const char* name;
        std::vector<int> numbers;
        std::vector<int> expected;
    };
    // Casting to int lets different enum types share one Row type and makes a failure print
    // readable numbers.
    auto numbers = [](auto values) {
        std::vector<int> v;
        for (auto x : values) v.push_back(static_cast<int>(x));
        return v;
    };
    // The vectors are compared element by element, so the order from GetValues counts too.
    // AttackCommandData::Type starts at 1: its empty value 0 has no enumerator and is not listed.
    const Row rows[] = {
        {"ZOMBIE_TYPE", numbers(EnumUtil::GetValues<Z>()), {0, 1, 2, 3}},
        {"pickup command PICKUP_TYPE", numbers(EnumUtil::GetValues<P>()), {0, 1, 2, 3}},
        {"weapon PICKUP_TYPE", numbers(EnumUtil::GetValues<W>()), {0, 1, 2, 3, 4}},
        {"AttackCommandData::Type", numbers(EnumUtil::GetValues<AttackCommandData::Type>()), {1, 2}},
        {"TargetCommandData::Type", numbers(EnumUtil::GetValues<TargetCommandData::Type>()), {0, 1, 2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.numbers, r.expected);
    }
    // The two pickup numberings differ on purpose.
    EXPECT_EQ(static_cast<int>(P::PISTOL), 1);
    // PISTOL is 1 in the spawn command but 2 in the weapon record, so casting a number from one
    // enumeration to the other selects a different pickup.
    EXPECT_EQ(static_cast<int>(W::PISTOL), 2);
    EXPECT_EQ(static_cast<int>(Z::SPITTER), 3);
}

TEST_F(RecordsTest, ReferencesInStoredRecordsGoFalseWhenTheTargetIsDestroyed) {
    // A record kept across frames (the director keeps its last waypoint
    // record, spawners keep static records) must not dangle.
    engine::GameObject* zombie = Make("Zombie");
    engine::GameObject* group = Make("Group");
    NewEnemySpawnData kept;
    kept.instance = zombie;
    kept.groupTransform = &group->transform();
    // The copy is taken while the zombie is alive, so both records must notice its destruction
    // separately.
    NewEnemySpawnData copy = kept;
    EXPECT_EQ(copy.instance.Get(), zombie);
    engine::Engine::Destroy(zombie);
    // Running a frame lets the requested destroy complete before the references are tested.
    Tick();
    EXPECT_FALSE(kept.instance);
    EXPECT_FALSE(copy.instance);
    // The group was not destroyed, so its reference must still resolve; only those to the zombie
    // go false.
    EXPECT_EQ(copy.groupTransform.Get(), &group->transform());
}

// Notes the damage it receives, then spoils its parameter, so that a record shared between
// handlers would be noticed.
struct ShotProbe : Quorvel::IMessageSystemHandler<ProjectileShotData> {
    std::vector<float> seen;
    engine::GameObject* GetGameObject() override { return nullptr; }
    void Handle(ProjectileShotData d) override {
        seen.push_back(d.damage);
        d.damage = -1;  // only this handler's copy
    }
};

TEST_F(RecordsTest, ASenderRefillingItsStaticRecordKeepsEachSendApart) {
    using Bus = Quorvel::MessageSystem<ProjectileShotData>;
    Bus::Reset();
    ShotProbe a, b;
    Bus::AddListener(&a);
    // Subscribed second, b runs after a has written -1 into its copy; b seeing 10 and 25 proves
    // the copies are separate.
    Bus::AddListener(&b);
    static ProjectileShotData shot;  // as the frequent senders do
    for (float dmg : {10.0f, 25.0f}) {
        shot.damage = dmg;
        Bus::SendMessage(shot);
    }
    EXPECT_EQ(a.seen, (std::vector<float>{10, 25}));
    EXPECT_EQ(b.seen, (std::vector<float>{10, 25}));
    // The sender's record keeps the last value it was given, 25, and not the -1 written by the
    // handlers.
    EXPECT_EQ(shot.damage, 25);
    Bus::Reset();
}

}  // namespace
