/*
 * Steps the pickup event service frame by frame and checks how long a queued event can be seen,
 * then checks the pickups that feed it. QueueEvent stores an event, the service's next update
 * makes it visible to PollEventCount, and the update after that clears it.
 * WeaponPickupsExtension::Handle hides a pickup's root, plays the sound and queues the event. The
 * preload flag and the last pickup data are static, so the fixture resets them before a test.
 */
#include "EngineFixture.h"

#include "combat/WeaponPickupSystem.h"
#include "combat/WeaponPickups.h"
#include "engine/audio/Audio.h"
#include "engine/core/StartupHooks.h"
#include <algorithm>
#include <vector>

using engine::GameObject;
using engine::LogLevel;
using W = WeaponPickupData::PICKUP_TYPE;

namespace {

// Polls one type once per frame in its own update, as the switcher and the
// active weapon do, and adds up what it saw.
class Poller : public engine::Component {
public:
    W type = W::PISTOL;
    int seen = 0;

protected:
    // Adds the count on every update, so an event visible for two of its updates would be counted
    // twice and a missed one not at all.
    void Update() override { seen += WeaponPickupSystem::Instance()->PollEventCount(type); }
};

class WeaponPickupsTest : public shamble_test::EngineTest {
protected:
    // These statics outlive a test, so they start from known values. The sound lasts a full
    // second, which keeps it playing when a test counts the sounds right after a pickup.
    WeaponPickupsTest() {
        WeaponPickups::isPreloading_ = false;
        WeaponPickups::weaponPickupData_ = {};
        engine::Audio::System().AddGroup({"pickupWeapon", {{"pickup_01", 1.0f}}, 1.0f, "game"});
    }
    // One test turns preloading on, and leaving it on would silence pickups in whatever runs next.
    ~WeaponPickupsTest() override { WeaponPickups::isPreloading_ = false; }

    // The component sits on a child and points to its parent as root, so a test can tell that the
    // whole pickup is hidden and not just the body.
    WeaponPickups* Pickup(W type, GameObject** rootOut = nullptr) {
        GameObject* root = Make("PickupRoot");
        GameObject* body = Make("PickupBody", root);
        auto* p = body->AddComponent<WeaponPickups>();
        p->root = root;
        p->type = type;
        if (rootOut) *rootOut = root;
        return p;
    }
};

TEST_F(WeaponPickupsTest, AnEventIsVisibleForExactlyOneFrameThenTheServiceIsClean) {
    WeaponPickupSystem* s = WeaponPickupSystem::Instance();
    Tick();
    s->QueueEvent(W::RIFLE);
    EXPECT_EQ(s->PollEventCount(W::RIFLE), 0) << "not before the service's next update";
    // Queueing marks the service at once, although the count stays 0 until its update.
    EXPECT_FALSE(s->isClean);

    Tick();  // frame N
    EXPECT_EQ(s->PollEventCount(W::RIFLE), 1);
    EXPECT_FALSE(s->isClean);

    // This update drops the visible count, and with nothing else queued the service becomes clean
    // again.
    Tick();  // frame N + 1
    EXPECT_EQ(s->PollEventCount(W::RIFLE), 0);
    EXPECT_TRUE(s->isClean);
    Tick(3);
    EXPECT_EQ(s->PollEventCount(W::RIFLE), 0);
}

TEST_F(WeaponPickupsTest, EventsCountPerTypeAndAreNeverCarriedOver) {
    WeaponPickupSystem* s = WeaponPickupSystem::Instance();
    s->QueueEvent(W::SHOTGUN);
    s->QueueEvent(W::SHOTGUN);
    s->QueueEvent(W::HMG);
    Tick();
    // The next update must replace the visible counts, not add to them: after it the pistol reads
    // 1 while the heavy gun and shotgun fall from 1 and 2 back to 0.
    s->QueueEvent(W::PISTOL);  // queued while the first batch is visible
    struct Row {
        W type;
        int count;
    };
    for (Row r : {Row{W::NOTHING, 0}, Row{W::RIFLE, 0}, Row{W::PISTOL, 0}, Row{W::HMG, 1}, Row{W::SHOTGUN, 2}})
        EXPECT_EQ(s->PollEventCount(r.type), r.count) << static_cast<int>(r.type);
    Tick();
    for (Row r : {Row{W::NOTHING, 0}, Row{W::RIFLE, 0}, Row{W::PISTOL, 1}, Row{W::HMG, 0}, Row{W::SHOTGUN, 0}})
        EXPECT_EQ(s->PollEventCount(r.type), r.count) << static_cast<int>(r.type);
    Tick();
    EXPECT_EQ(s->PollEventCount(W::PISTOL), 0);
    EXPECT_TRUE(s->isClean);
}

TEST_F(WeaponPickupsTest, AnUnknownTypeIsLoggedAndCountsNothing) {
    WeaponPickupSystem* s = WeaponPickupSystem::Instance();
    // The value 7 is not one of the named types, so it stands for a bad cast or bad data.
    const W bad = static_cast<W>(7);
    s->QueueEvent(bad);
    EXPECT_TRUE(s->isClean) << "a refused event must not mark the service";
    EXPECT_EQ(s->PollEventCount(bad), 0);
    // One error comes from QueueEvent and one from PollEventCount, which makes two.
    EXPECT_EQ(log.Count(LogLevel::Error, "Unhandled weapon pickup type 7"), 2);
    s->QueueEvent(static_cast<W>(-1));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Unhandled weapon pickup type -1"));
    Tick();
    for (W t : {W::NOTHING, W::RIFLE, W::PISTOL, W::HMG, W::SHOTGUN}) EXPECT_EQ(s->PollEventCount(t), 0);
}

TEST_F(WeaponPickupsTest, ResetDropsQueuedAndVisibleEvents) {
    WeaponPickupSystem* s = WeaponPickupSystem::Instance();
    s->QueueEvent(W::RIFLE);
    Tick();
    // At the reset the rifle event is already visible and this one is still waiting, so both
    // stages have to be emptied. The later tick proves that the waiting event does not surface
    // afterwards.
    s->QueueEvent(W::HMG);
    s->Reset();
    EXPECT_EQ(s->PollEventCount(W::RIFLE), 0);
    EXPECT_TRUE(s->isClean);
    EXPECT_FALSE(s->needSync);
    Tick();
    EXPECT_EQ(s->PollEventCount(W::HMG), 0);
}

// Whether a poller updates before or after the service, it sees each event once.
TEST_F(WeaponPickupsTest, PollersBeforeAndAfterTheServiceSeeEachEventOnce) {
    // One poller is made before the service and one after it. A poller that runs ahead of the
    // service sees an event one frame later, just before the service clears it, so both reach 1 +
    // 2 = 3.
    auto* early = Make("EarlyPoller")->AddComponent<Poller>();
    WeaponPickupSystem* s = WeaponPickupSystem::Instance();
    auto* late = Make("LatePoller")->AddComponent<Poller>();
    Tick();
    s->QueueEvent(W::PISTOL);
    Tick(4);
    s->QueueEvent(W::PISTOL);
    s->QueueEvent(W::PISTOL);
    Tick(4);
    EXPECT_EQ(early->seen, 3);
    EXPECT_EQ(late->seen, 3);
}

TEST_F(WeaponPickupsTest, CollectingHidesTheRootPlaysTheSoundAndQueuesOneEvent) {
    GameObject* root = nullptr;
    WeaponPickups* p = Pickup(W::SHOTGUN, &root);
    // Handled directly, without a shot. The sound count is checked after this first call, before
    // the second one can add to it.
    WeaponPickupsExtension::Handle(*p);
    EXPECT_FALSE(root->activeSelf());
    EXPECT_EQ(engine::Audio::System().playingCount(), 1);
    EXPECT_EQ(WeaponPickups::weaponPickupData_.type, W::SHOTGUN);
    // A second pellet on a pickup already hidden still counts.
    WeaponPickupsExtension::Handle(*p);
    Tick();
    // Two handled hits queued two events before the same update, so they show together as 2.
    EXPECT_EQ(WeaponPickupSystem::Instance()->PollEventCount(W::SHOTGUN), 2);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponPickupsTest, PreloadingIsSilentAndAMissingRootIsNoCrash) {
    WeaponPickups::isPreloading_ = true;
    // No root is assigned, so there is nothing to hide and the object stays active. Preloading
    // mutes the sound but still queues the event.
    auto* p = Make("Loose")->AddComponent<WeaponPickups>();
    p->type = W::HMG;
    WeaponPickupsExtension::Handle(*p);
    EXPECT_EQ(engine::Audio::System().playingCount(), 0);
    EXPECT_TRUE(p->gameObject().activeSelf());
    Tick();
    EXPECT_EQ(WeaponPickupSystem::Instance()->PollEventCount(W::HMG), 1);
}

TEST_F(WeaponPickupsTest, InstanceFindsTheScenesServiceOrMakesOnePerScene) {
    engine::Scene* level = engine().CreateScene("Level");
    engine().SetActiveScene(level);
    auto* placed = Make("PlacedService")->AddComponent<WeaponPickupSystem>();
    EXPECT_EQ(WeaponPickupSystem::Instance(), placed);
    // Adding another service must not take over from the one that Instance already returned.
    auto* second = Make("Second")->AddComponent<WeaponPickupSystem>();
    EXPECT_EQ(WeaponPickupSystem::Instance(), placed);
    EXPECT_TRUE(second->IsAlive()) << "a second service is not removed";

    // The placed services go away with their scene, so Instance has to notice that and build a new
    // one in the active scene instead of returning the old pointer.
    engine().UnloadScene(level);
    engine::Scene* next = engine().CreateScene("Next");
    engine().SetActiveScene(next);
    WeaponPickupSystem* made = WeaponPickupSystem::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->gameObject().name(), "[WeaponPickupSystem]");
    EXPECT_EQ(made->gameObject().scene(), next);
    EXPECT_EQ(WeaponPickupSystem::Instance(), made);
    // Repeated Instance calls must reuse the service they made, so exactly one exists.
    EXPECT_EQ(engine().FindAll<WeaponPickupSystem>().size(), 1u);
}

TEST_F(WeaponPickupsTest, TheStartUpHookLeavesTheServiceCleanWithNoEvent) {
    const auto& all = engine::StartupHooks::All();
    // The hook is looked up by its registered name and called by hand below. The assertion on the
    // iterator has to come before it is dereferenced.
    auto it = std::find_if(all.begin(), all.end(), [](const auto& e) { return e.name == "WeaponPickupSystem.Preload"; });
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->group, engine::StartupGroup::AfterSceneLoad);
    it->fn();
    WeaponPickupSystem* s = WeaponPickupSystem::Instance();
    EXPECT_TRUE(s->isClean);
    // Two updates give any event left over from the hook the chance to become visible.
    Tick(2);
    EXPECT_EQ(s->PollEventCount(W::PISTOL), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
