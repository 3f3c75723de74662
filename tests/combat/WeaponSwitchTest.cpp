/*
 * Builds a gun with one model per weapon type, runs it through simulated frames and checks which
 * model is active and how clips and reserves change. A test calls MakeGun and usually StartUp,
 * then sets a static switch flag or queues a pickup event, and reads the outcome after the next
 * Tick. Flags and events act only while frames run, so everything set between two Ticks falls into
 * the same frame. The trigger and the switch requests are static and outlive a test, which is why
 * the fixture resets them on both sides.
 */
#include "CombatFxFixture.h"

#include "combat/WeaponBehavior.h"
#include "combat/WeaponFiringSystem.h"
#include "combat/WeaponPickupSystem.h"
#include "combat/WeaponSwitchManager.h"
#include "combat/WeaponSwitchSystem.h"
#include "engine/core/Time.h"
#include "framework/GameplaySetting.h"

using engine::GameObject;
using engine::LogLevel;
using W = WeaponPickupData::PICKUP_TYPE;

namespace {

class WeaponSwitchTest : public CombatFxTest {
protected:
    // A test may end with the trigger still held, as the pickup test with the release check does,
    // so the statics are cleared before and after each test.
    WeaponSwitchTest() { ResetStatics(); }
    ~WeaponSwitchTest() override { ResetStatics(); }
    static void ResetStatics() {
        WeaponFiringSystem::firing = false;
        WeaponBehavior::justSwitchNeedToWaitForFiringOff = false;
        WeaponSwitchSystem::switchNextWeaponTriggered = false;
        WeaponSwitchSystem::switchToSpecificWeaponTriggered = false;
        WeaponSwitchSystem::switchToSpecificWeaponType = W::NOTHING;
    }

    GameplaySetting::ScopedOverride rules_{WEAPON_PICKUP_MECHANISM::PICKUP_REPLACES_CURRENT,
                                           RELOAD_MECHANISM::NO_RELOAD_DROP_TO_PISTOL};
    GameObject* gun = nullptr;
    WeaponSwitchManager* sw = nullptr;
    std::vector<GameObject*> models;
    // Runs parallel to models: the same index means the same model, with a null entry where the
    // model has no weapon. Tests that loop over it and dereference the entries must not use
    // NOTHING.
    std::vector<WeaponBehavior*> wbs;

    // A gun with one weapon model per type (NOTHING: a tagged model without a
    // weapon). With `switcherFirst` the switcher updates before the weapons
    // in each frame, else after them.
    void MakeGun(std::vector<W> types, int startIndex, bool switcherFirst = true) {
        // Made first, as its start-up hook does in the game: an event queued
        // between frames is seen in the next one.
        WeaponPickupSystem::Instance();
        gun = Make("Gun");
        // Kept inactive until the models are attached and the start index is set, because the
        // switcher settles its index on activation, before any frame has run.
        gun->SetActive(false);
        // The update order is the order in which components were added.
        if (switcherFirst) sw = gun->AddComponent<WeaponSwitchManager>();
        for (std::size_t i = 0; i < types.size(); ++i) {
            GameObject* m = Make("Model" + std::to_string(i), gun);
            m->AddComponent<WeaponTag>();
            GameObject* holder = m;
            if (types[i] != W::NOTHING) {
                // The behaviour one level down, as on the level's models.
                holder = Make("Weapon" + std::to_string(i), m);
                GameObject* muzzle = Make("Muzzle", holder);
                auto* w = holder->AddComponent<WeaponBehavior>();
                w->pickupType = types[i];
                w->bulletTracePt = &muzzle->transform();
                // With no ready time and no gap between shots, one frame with the trigger held is
                // enough for a shot. The expected numbers in the tests start from the 10 in the
                // clip and the 50 in reserve set here.
                w->readyTime = 0;
                w->fireRate = 0;
                w->bulletsPerClip = 10;
                w->bulletsLeft = 10;
                w->ammo = 50;
                wbs.push_back(w);
            } else {
                // The null entry keeps later weapons at the index of their model.
                wbs.push_back(nullptr);
            }
            models.push_back(m);
        }
        if (!switcherFirst) sw = gun->AddComponent<WeaponSwitchManager>();
        sw->currentActiveIndex = startIndex;
        gun->SetActive(true);
    }
    std::vector<bool> Active() const {
        std::vector<bool> a;
        for (GameObject* m : models) a.push_back(m->activeSelf());
        return a;
    }
    // The three start-up frames, and one more for the start weapon's first update.
    void StartUp() { Tick(4); }
    void Pickup(W type) { WeaponPickupSystem::Instance()->QueueEvent(type); }
};

TEST_F(WeaponSwitchTest, StartUpRaisesEveryModelOnceThenKeepsOnlyTheStartWeapon) {
    MakeGun({W::PISTOL, W::RIFLE, W::SHOTGUN}, 1);
    // Switched off first, so that finding them all active after one frame can only be the
    // switcher's doing.
    for (GameObject* m : models) m->SetActive(false);
    Tick();
    EXPECT_EQ(Active(), (std::vector<bool>{true, true, true}));
    Tick();
    EXPECT_EQ(Active(), (std::vector<bool>{false, false, false}));
    Tick();
    EXPECT_EQ(Active(), (std::vector<bool>{false, true, false}));
    // Holds for the two models that are off again as well: the one frame in which they were raised
    // was enough to run their start.
    for (WeaponBehavior* w : wbs) EXPECT_TRUE(w->hasStarted()) << w->gameObject().name() << " ran its start at load";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponSwitchTest, EditorIndexIsTakenModuloTheModelCountAndNegativeCountsFromTheEnd) {
    struct Case {
        int editor, expected;
    };
    // With three models, 4 gives 1, and -4 gives 2. The remainder operator alone would give -1 for
    // -4, since it keeps the sign in C++, so the negative cases matter.
    for (Case c : {Case{0, 0}, Case{2, 2}, Case{4, 1}, Case{-1, 2}, Case{-4, 2}, Case{-3, 0}}) {
        // MakeGun appends to both lists, and the old entries point into the gun destroyed in the
        // previous round.
        models.clear();
        wbs.clear();
        MakeGun({W::PISTOL, W::RIFLE, W::SHOTGUN}, c.editor);
        EXPECT_EQ(sw->currentActiveIndex, c.expected) << "editor index " << c.editor;
        StartUp();
        std::vector<bool> want(3, false);
        want[static_cast<std::size_t>(c.expected)] = true;
        EXPECT_EQ(Active(), want) << "editor index " << c.editor;
        engine::Engine::Destroy(gun);
        Tick();
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponSwitchTest, WithoutModelsNothingHappens) {
    MakeGun({}, 0);
    EXPECT_EQ(sw->currentActiveIndex, -1);
    // Both requests and a pickup are pending before the first frame. The flags must still be
    // cleared when there is nothing to switch to.
    WeaponSwitchSystem::switchNextWeaponTriggered = true;
    WeaponSwitchSystem::switchToSpecificWeaponTriggered = true;
    WeaponSwitchSystem::switchToSpecificWeaponType = W::PISTOL;
    Pickup(W::PISTOL);
    StartUp();
    EXPECT_FALSE(WeaponSwitchSystem::switchNextWeaponTriggered);
    EXPECT_FALSE(WeaponSwitchSystem::switchToSpecificWeaponTriggered);
    EXPECT_EQ(sw->currentActiveIndex, -1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponSwitchTest, NextAndSpecificRequests) {
    MakeGun({W::PISTOL, W::RIFLE, W::SHOTGUN}, 2);
    StartUp();
    WeaponSwitchSystem::switchNextWeaponTriggered = true;
    Tick();
    EXPECT_FALSE(WeaponSwitchSystem::switchNextWeaponTriggered);
    EXPECT_EQ(sw->currentActiveIndex, 0) << "the shotgun's next is the pistol";
    EXPECT_EQ(Active(), (std::vector<bool>{true, false, false}));

    // Active() would look the same if the pistol were switched off and on within the frame; the
    // count of deactivations shows the difference.
    const auto deactivations = models[0]->deactivationCount();
    WeaponSwitchSystem::switchToSpecificWeaponType = W::PISTOL;
    WeaponSwitchSystem::switchToSpecificWeaponTriggered = true;
    Tick();
    EXPECT_FALSE(WeaponSwitchSystem::switchToSpecificWeaponTriggered);
    EXPECT_EQ(models[0]->deactivationCount(), deactivations) << "the type in hand: no switch off and on";

    WeaponSwitchSystem::switchToSpecificWeaponType = W::HMG;  // no such model
    WeaponSwitchSystem::switchToSpecificWeaponTriggered = true;
    Tick();
    EXPECT_EQ(sw->currentActiveIndex, 0);

    WeaponSwitchSystem::switchToSpecificWeaponType = W::SHOTGUN;
    WeaponSwitchSystem::switchToSpecificWeaponTriggered = true;
    Tick();
    EXPECT_EQ(Active(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponSwitchTest, AModelWithoutWeaponIsReportedAndNeverPickedByType) {
    MakeGun({W::PISTOL, W::NOTHING, W::RIFLE}, 0);
    // Reported during MakeGun, when the gun is activated. The same count at the end shows that
    // later switches do not report it again.
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("the weapon model \"Model1\" has no WeaponBehavior"));
    // The switcher keeps an empty entry for the model, so its indices still match the models and
    // the rifle stays at 2.
    ASSERT_EQ(sw->wbs.size(), 3u);
    EXPECT_EQ(sw->wbs[1].Get(), nullptr);
    StartUp();
    Pickup(W::RIFLE);
    Tick();
    EXPECT_EQ(sw->currentActiveIndex, 2) << "the empty model is passed over";
    WeaponSwitchSystem::switchNextWeaponTriggered = true;
    Tick();
    EXPECT_EQ(sw->currentActiveIndex, 0);
    WeaponSwitchSystem::switchNextWeaponTriggered = true;
    Tick();
    EXPECT_EQ(sw->currentActiveIndex, 1) << "it is still a model of the gun for the next-weapon cycle";
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

TEST_F(WeaponSwitchTest, PickupOfAnotherWeaponFillsItsClipSwitchesAndWaitsForRelease) {
    MakeGun({W::PISTOL, W::RIFLE}, 0);
    StartUp();
    WeaponBehavior* pistol = wbs[0];
    WeaponBehavior* rifle = wbs[1];
    // Filling 3 up to 10 takes 7 from the reserve, 50 - 7 = 43. Had the event been credited as
    // well, the reserve would be 53.
    rifle->bulletsLeft = 3;
    WeaponFiringSystem::firing = true;  // the trigger is held through the pickup
    Pickup(W::RIFLE);
    Tick();
    EXPECT_EQ(Active(), (std::vector<bool>{false, true}));
    EXPECT_EQ(rifle->bulletsLeft, 10) << "filled from its own reserve";
    EXPECT_EQ(rifle->ammo, 43) << "the event is not also credited to the weapon taken up in its frame";
    EXPECT_EQ(pistol->ammo, 50);
    EXPECT_TRUE(WeaponBehavior::justSwitchNeedToWaitForFiringOff);
    Tick(5);
    EXPECT_EQ(rifle->bulletsLeft, 10) << "held from before the switch: no shot";
    // The release needs a frame of its own. Setting the trigger off and on between two Ticks would
    // go unseen and the weapon would keep waiting.
    WeaponFiringSystem::firing = false;
    Tick();
    WeaponFiringSystem::firing = true;
    Tick();
    EXPECT_EQ(rifle->bulletsLeft, 9) << "released once: it fires";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponSwitchTest, PickupOfTheWeaponInHandAddsAClipOnTopAndAClipToTheReserve) {
    // Both update orders: the reserve is credited once by the weapon itself.
    for (bool switcherFirst : {true, false}) {
        models.clear();
        wbs.clear();
        MakeGun({W::PISTOL, W::RIFLE}, 1, switcherFirst);
        StartUp();
        WeaponBehavior* rifle = wbs[1];
        // The clip goes from 10 to 20, beyond bulletsPerClip, and is not paid for by the reserve,
        // which gains 10 for each of the two events: 50 + 20 = 70.
        Pickup(W::RIFLE);
        Pickup(W::RIFLE);  // two events of one type in a frame: one fill
        Tick();
        EXPECT_EQ(rifle->bulletsLeft, 20) << "switcher first " << switcherFirst;
        EXPECT_EQ(rifle->ammo, 70) << "a clip's worth per event";
        EXPECT_FALSE(WeaponBehavior::justSwitchNeedToWaitForFiringOff);
        Tick(3);
        EXPECT_EQ(rifle->ammo, 70) << "nothing carried into later frames";
        engine::Engine::Destroy(gun);
        Tick();
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponSwitchTest, WeaponTakenUpAgainInTheFrameOfItsPickupIsCreditedOnce) {
    // The rifle in hand goes to the pistol on a next request and comes back
    // by its own pickup in the same frame; in both update orders its reserve
    // gains one clip at most and its clip is filled from the reserve.
    struct Case {
        bool switcherFirst;
        int ammo, clip;
    };
    // Switcher first: the rifle is switched off before its update and comes
    // back after the update phase, so it sees no event. Switcher last: it
    // credited the event in hand before being switched away and back.
    for (Case c : {Case{true, 50 - 7, 10}, Case{false, 60 - 7, 10}}) {
        models.clear();
        wbs.clear();
        MakeGun({W::PISTOL, W::RIFLE}, 1, c.switcherFirst);
        StartUp();
        WeaponBehavior* rifle = wbs[1];
        rifle->bulletsLeft = 3;
        // The next request is handled before the pickup, so the pistol is in hand when the rifle's
        // event is served. The rifle's clip is therefore filled from 3 to 10 rather than raised to
        // 13, as it would be for the weapon in hand.
        WeaponSwitchSystem::switchNextWeaponTriggered = true;
        Pickup(W::RIFLE);
        Tick();
        EXPECT_EQ(sw->currentActiveIndex, 1) << "switcher first " << c.switcherFirst;
        EXPECT_EQ(rifle->bulletsLeft, c.clip) << "switcher first " << c.switcherFirst;
        EXPECT_EQ(rifle->ammo, c.ammo) << "switcher first " << c.switcherFirst;
        // A credit that came late would show up in these frames.
        Tick(3);
        EXPECT_EQ(rifle->ammo, c.ammo) << "switcher first " << c.switcherFirst;
        engine::Engine::Destroy(gun);
        Tick();
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponSwitchTest, PickupsOfSeveralTypesInOneFrameEndWithTheLastInOrder) {
    // The shotgun is both the first model and the first event queued, so its win shows that
    // neither the last event nor the last model decides.
    MakeGun({W::SHOTGUN, W::PISTOL, W::RIFLE, W::HMG}, 1);
    StartUp();
    // A nearly empty clip tells the filled weapons from the untouched one: the rifle and the HMG
    // are filled although neither stays in hand.
    for (WeaponBehavior* w : wbs) w->bulletsLeft = 1;
    Pickup(W::SHOTGUN);
    Pickup(W::HMG);
    Pickup(W::RIFLE);
    Tick();
    EXPECT_EQ(Active(), (std::vector<bool>{true, false, false, false})) << "the shotgun comes last";
    EXPECT_EQ(wbs[0]->bulletsLeft, 10);
    EXPECT_EQ(wbs[2]->bulletsLeft, 10);
    EXPECT_EQ(wbs[3]->bulletsLeft, 10);
    EXPECT_EQ(wbs[1]->bulletsLeft, 1) << "no pistol event";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponSwitchTest, PickupWhilePausedStillHandsOver) {
    MakeGun({W::PISTOL, W::RIFLE}, 0);
    StartUp();
    engine::Time::SetTimeScale(0);
    Pickup(W::PISTOL);
    Tick();
    EXPECT_EQ(wbs[0]->bulletsLeft, 20);
    EXPECT_EQ(wbs[0]->ammo, 60) << "the weapon in hand still counts its event";
    Pickup(W::RIFLE);
    Tick();
    EXPECT_EQ(Active(), (std::vector<bool>{false, true}));
    EXPECT_EQ(wbs[1]->bulletsLeft, 10);
    // The time scale is set through a static call, so it is put back by hand. The EXPECT checks
    // above carry on after a failure, so this line is still reached.
    engine::Time::SetTimeScale(1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponSwitchTest, EmptyWeaponDropsToThePistolInPlay) {
    MakeGun({W::PISTOL, W::RIFLE}, 0);
    StartUp();
    Pickup(W::RIFLE);
    Tick();
    WeaponBehavior* rifle = wbs[1];
    rifle->bulletsLeft = 1;
    rifle->ammo = 0;
    // One frame with the trigger off comes first, so that a wait for release left by the switch
    // cannot hold back the last shot.
    WeaponFiringSystem::firing = false;
    Tick();
    WeaponFiringSystem::firing = true;
    // One bullet and three frames held: the clip stops at 0, and the rifle stays in hand until the
    // release.
    Tick(3);
    EXPECT_EQ(rifle->bulletsLeft, 0);
    EXPECT_EQ(Active(), (std::vector<bool>{false, true})) << "held: no drop yet";
    WeaponFiringSystem::firing = false;
    Tick(3);
    EXPECT_EQ(Active(), (std::vector<bool>{true, false}));
    EXPECT_EQ(sw->currentActiveIndex, 0);
    // A flag still set would ask for the pistol again in a later frame.
    EXPECT_FALSE(WeaponSwitchSystem::switchToSpecificWeaponTriggered);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
