/*
 * Runs a weapon frame by frame with the trigger held or released and checks what each shot, reload
 * and pickup leaves behind. A setup callback configures the weapon before it is used; Hold and
 * Release then tick a number of frames and give back the shots fired in them. The expected frame
 * numbers assume 60 frames per second, so 0.1 s is 6 frames. Much of the state is static: the
 * trigger, the switching flags and the rule set, which a scoped override changes for the length of
 * a test. Local components stand in for enemies, spit balls and reload sequences and note what the
 * weapon does to them.
 */
#include "WeaponFixture.h"

#include "combat/Destructable.h"
#include "combat/WeaponBehavior.h"
#include "combat/WeaponFiringSystem.h"
#include "combat/WeaponPickupSystem.h"
#include "combat/WeaponPickups.h"
#include "combat/WeaponSwitchSystem.h"
#include "engine/anim/Animation.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/pool/PoolManager.h"
#include "engine/render/Camera.h"
#include "framework/FastTag.h"
#include "framework/GameplaySetting.h"
#include "framework/IShotReceivers.h"
#include "framework/WeaponDisplays.h"
#include <string>
#include <vector>

using engine::GameObject;
using engine::LogLevel;
using engine::Vec3;
using W = WeaponPickupData::PICKUP_TYPE;

namespace {

// A zombie body as the weapon sees it (the real ones are the enemies'): the
// damage of every shot handed to it.
class ShotZombie : public engine::Component, public IEnemyShotReceiver {
public:
    float damageTaken = 0;
    int shots = 0;
    void Handle(ProjectileShotData data) override {
        damageTaken += data.damage;
        ++shots;
    }
};

// A weapon's own reload sequence that finishes after `steps` progress calls,
// loading one bullet per call.
class CountingSequence : public BCustomReloadSequence {
public:
    // The counters add up over the life of the component, except progresses, which starts again
    // with each sequence.
    int steps = 3, inits = 0, starts = 0, progresses = 0, ends = 0, cancels = 0;
    void CancelWeaponAnimateReload(WeaponBehavior&) override { ++cancels; }
    void Init(WeaponBehavior&) override { ++inits; }
    void Progress(WeaponBehavior& wb) override {
        ++progresses;
        wb.AddToClip(1);
    }
    void StartSequence() override {
        ++starts;
        // IsDone compares this count with steps, so without the reset a second reload would count
        // as finished before it had loaded anything.
        progresses = 0;
    }
    void End() override { ++ends; }
    bool IsDone() const override { return progresses >= steps; }
};

// Shot receivers that note the order in which one pellet reaches them, with
// the damage handed over and the health the prop on the hit object had left.
struct HitOrder {
    // Static because both receivers write to one list, and that shared list is what shows their
    // order. The test clears it before firing.
    static inline std::vector<std::string> seen;
    static inline Destructable* prop = nullptr;
    static void Note(const char* who, const ProjectileShotData& data) {
        // Health is read at the moment of the call, so the text shows whether the prop was already
        // hurt. Without a prop it reads -1, and the damage is cut to a whole number.
        seen.push_back(std::string(who) + " " + std::to_string(static_cast<int>(data.damage)) + ", prop at " +
                       std::to_string(prop ? prop->health : -1));
    }
};
class OrderedZombie : public engine::Component, public IEnemyShotReceiver {
public:
    void Handle(ProjectileShotData data) override { HitOrder::Note("enemy", data); }
};
class OrderedSpitBall : public engine::Component, public IToxicShotReceiver {
public:
    void Handle(ProjectileShotData data) override { HitOrder::Note("spit ball", data); }
};

class WeaponBehaviorTest : public WeaponTest {};

TEST_F(WeaponBehaviorTest, AutomaticFiresOnTheFirstFrameThenEverySixthAt60Fps) {
    WeaponBehavior* w = MakeWeapon();
    Tick();
    WeaponFiringSystem::firing = true;
    std::vector<int> shotFrames;
    for (int f = 0; f < 31; ++f) {
        const int before = w->bulletsLeft;
        Tick();
        if (w->bulletsLeft != before) shotFrames.push_back(f);
        // Each shot comes as the last interval ends, so the flag never drops.
        EXPECT_TRUE(WeaponFiringSystem::isReadyToFire) << "frame " << f;
    }
    // The default rate of 0.1 s is 6 frames, so the 31 frames from 0 to 30 hold six shots.
    EXPECT_EQ(shotFrames, (std::vector<int>{0, 6, 12, 18, 24, 30}));
    WeaponFiringSystem::firing = false;
    // The last shot was in frame 30. Its interval covers frames 31 to 35, and the flag drops in
    // frame 36, where the next shot would have come. Despite its name, isReadyToFire is true while
    // the interval runs.
    Tick(5);
    EXPECT_TRUE(WeaponFiringSystem::isReadyToFire);
    Tick();
    EXPECT_FALSE(WeaponFiringSystem::isReadyToFire) << "the rate has passed";
}

TEST_F(WeaponBehaviorTest, SemiAutoUsesUpAPressEvenWhenTheRateRefusesIt) {
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        w.semiAuto = true;
        w.burstFire = true;  // semi-automatic wins
        w.fireRate = 0.5f;
    });
    Tick();
    EXPECT_EQ(Hold(w, 1), 1);
    EXPECT_EQ(Release(w), 0);
    // The interval of 0.5 s is 30 frames, so these 40 run past its end. The press was used up when
    // it was refused, and still holding the trigger does not count as a new one.
    EXPECT_EQ(Hold(w, 40), 0) << "pressed inside the interval: refused, and holding on fires nothing";
    Release(w);
    EXPECT_EQ(Hold(w, 1), 1) << "a new press after the interval fires";
}

TEST_F(WeaponBehaviorTest, BurstFiresItsShotsThenWaitsForRelease) {
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        w.burstFire = true;
        // No interval between shots, so the number of shots shows the burst logic alone: three
        // frames, three shots.
        w.fireRate = 0;
    });
    Tick();
    EXPECT_EQ(Hold(w, 3), 3) << "one shot per frame from the press on";
    EXPECT_EQ(Hold(w, 20), 0) << "held: no new burst";
    Release(w);
    EXPECT_EQ(Hold(w, 20), 3);
}

// No tick comes before the first press, so it falls inside the ready time of 0.6 s, which is 36
// frames. One shot gets out and the rest of the burst is held back. The count of that burst is
// kept, so the next press fires 2 and completes the 3.
TEST_F(WeaponBehaviorTest, BurstInsideTheReadyTimeFiresOnceAndTheNextBurstIsShort) {
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        w.burstFire = true;
        w.fireRate = 0;
        w.readyTime = 0.6f;
    });
    EXPECT_EQ(Hold(w, 10), 1);
    Release(w, 40);  // the ready time is over
    EXPECT_EQ(Hold(w, 20), 2);
}

TEST_F(WeaponBehaviorTest, PelletsReachEnemyAndPropOnTheirObjectsAndImpactCarriesTheTag) {
    // A zombie whose hit collider is a child of the enemy object, which also
    // carries a prop handler: the enemy (found through the parent) is hurt,
    // the prop on the parent is not (props count only on the hit object).
    GameObject* z = Make("Zombie");
    // Built while switched off, so that the prop takes its starting health from initialHealth when
    // it comes alive, not from the default.
    z->SetActive(false);
    auto* enemy = z->AddComponent<ShotZombie>();
    auto* parentProp = z->AddComponent<Destructable>();
    parentProp->initialHealth = 100;
    GameObject* hitBox = Box("ZombieHitBox", Vec3(0, 0, 5), z);
    hitBox->AddComponent<FastTag>()->tag = FastTag::TAGS::GUN;  // an effect-less tag, so the impact shows in the log
    z->SetActive(true);

    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) { w.damage = 15; });
    Tick();
    Hold(w, 1);
    EXPECT_EQ(enemy->shots, 1);
    EXPECT_FLOAT_EQ(enemy->damageTaken, 15);
    EXPECT_EQ(parentProp->health, 100);
    EXPECT_TRUE(log.Contains("This BulletImpact for tag GUN is not implemented yet!"));
}

TEST_F(WeaponBehaviorTest, PropAndPickupOnTheHitObjectTakeTheShot) {
    GameObject* crate = Box("Crate", Vec3(0, 0, 5));
    crate->SetActive(false);
    auto* prop = crate->AddComponent<Destructable>();
    prop->initialHealth = 100;
    crate->SetActive(true);
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) { w.damage = 7; w.fireRate = 0; });
    Tick();
    Hold(w, 1);
    EXPECT_EQ(prop->health, 93);
    Release(w);

    // The crate stands exactly where the pickup is about to be placed, so it has to be out of the
    // way before the second shot.
    crate->SetActive(false);
    GameObject* root = Make("PickupRoot");
    GameObject* body = Box("PickupBody", Vec3(0, 0, 5), root);
    auto* pickup = body->AddComponent<WeaponPickups>();
    pickup->root = root;
    pickup->type = W::SHOTGUN;
    WeaponPickups::isPreloading_ = true;  // no sound group in this test
    Tick();
    Hold(w, 1);
    WeaponPickups::isPreloading_ = false;
    // Shooting the body switches off the root it names, not just the collider that was hit.
    EXPECT_FALSE(root->activeSelf());
    EXPECT_EQ(WeaponPickups::weaponPickupData_.type, W::SHOTGUN);
}

TEST_F(WeaponBehaviorTest, SeveralPelletsHitOneTargetOncePerPelletAndNoPelletsStillTakeABullet) {
    GameObject* crate = Box("Crate", Vec3(0, 0, 5));
    crate->SetActive(false);
    auto* prop = crate->AddComponent<Destructable>();
    prop->initialHealth = 1000;
    crate->SetActive(true);
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        w.damage = 1;
        w.projectileCount = 6;
        w.inaccuracy = 0.05f;  // within the 1x1 box at 5 units
    });
    Tick();
    Hold(w, 1);
    // Six pellets of 1 damage each: 1000 - 6 = 994.
    EXPECT_EQ(prop->health, 994);
    // Ten frames outlast the 6-frame interval, so the next press is not refused for coming too
    // early.
    Release(w, 10);
    w->projectileCount = 0;
    EXPECT_EQ(Hold(w, 1), 1);
    EXPECT_EQ(prop->health, 994);
}

TEST_F(WeaponBehaviorTest, CameraRayPushesAFallingBody) {
    GameObject* cam = Make("Camera");
    cam->AddComponent<engine::Camera>();
    GameObject* ball = Box("Ball", Vec3(0, 0, 4));
    auto* rb = ball->AddComponent<engine::Rigidbody>();
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        w.bulletMask = 1 << kShootable;
        // With the pellets switched off this way, a push on the ball can come only from the camera
        // ray, which uses bulletMask.
        w.hitLayer = 0;  // pellets hit nothing
    });
    Tick();
    Hold(w, 1);
    // The push needs physics steps before it shows as velocity. Only z is compared, because
    // falling changes y.
    Tick(2);
    EXPECT_GT(rb->velocity().z, 0.1f);
}

TEST_F(WeaponBehaviorTest, EmptyClipClicksAtMostEveryFifthOfASecondAndTakesNothing) {
    Group("click");
    GameplaySetting::ScopedOverride rules(WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY, RELOAD_MECHANISM::RELOAD_USUAL);
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        w.bulletsLeft = 0;
        w.ammo = 0;
        w.noammoSnd = "click";
    });
    Tick();
    // One second is 60 frames. A gap of 12 frames is just 0.2 s and not more, so the clicks come
    // 13 frames apart: frames 0, 13, 26, 39 and 52. The sixth would be in frame 65, after the
    // trigger is let go.
    EXPECT_EQ(Hold(w, 60), 0);
    EXPECT_EQ(w->bulletsLeft, 0);
    const auto clicks = Plays("click");
    // One second held: a click at once, then one each time more than 0.2 s has passed.
    EXPECT_EQ(clicks.size(), 5u);
    for (std::size_t i = 1; i < clicks.size(); ++i) EXPECT_GT(clicks[i].time - clicks[i - 1].time, 0.2) << i;
    EXPECT_EQ(w->reload_state, WeaponBehavior::RLS::IDLE) << "nothing to reload from";
    EXPECT_FALSE(WeaponSwitchSystem::switchToSpecificWeaponTriggered) << "no drop under the inventory rules";
}

TEST_F(WeaponBehaviorTest, PickupRulesRefillThePistolAndDropOtherWeaponsOnRelease) {
    GameplaySetting::ScopedOverride rules(WEAPON_PICKUP_MECHANISM::PICKUP_REPLACES_CURRENT,
                                          RELOAD_MECHANISM::NO_RELOAD_DROP_TO_PISTOL);
    WeaponBehavior* pistol = MakeWeapon([](WeaponBehavior& w) {
        w.pickupType = W::PISTOL;
        w.bulletsPerClip = 2;
        w.bulletsLeft = 2;
        w.fireRate = 0;
    });
    Tick();
    WeaponFiringSystem::firing = true;
    for (int f = 0; f < 10; ++f) {
        const int before = pistol->bulletsLeft;
        Tick();
        // A shot every frame; the one that empties the clip is refilled in its own frame.
        EXPECT_EQ(pistol->bulletsLeft, before == 1 ? 2 : 1) << "frame " << f;
    }
    EXPECT_EQ(pistol->ammo, 150) << "the pistol's reserve is never touched";
    Release(pistol);
    EXPECT_FALSE(WeaponSwitchSystem::switchToSpecificWeaponTriggered);
    // The trigger is shared static state, so the pistol is switched off before the rifle is
    // tested; otherwise both would fire on the same press.
    pistol->gameObject().SetActive(false);

    WeaponBehavior* rifle = MakeWeapon([](WeaponBehavior& w) {
        w.pickupType = W::RIFLE;
        w.bulletsLeft = 1;
        w.fireRate = 0;
    });
    Tick();
    EXPECT_EQ(Hold(rifle, 20), 1);
    EXPECT_FALSE(WeaponSwitchSystem::switchToSpecificWeaponTriggered) << "held: no drop yet";
    // The clip is full again at release, yet the drop goes ahead: it was decided when the clip ran
    // empty, and later ammunition does not call it off.
    rifle->FillClipWithAmmoOverClip();  // a pickup of its own type before release
    Release(rifle);
    EXPECT_TRUE(WeaponSwitchSystem::switchToSpecificWeaponTriggered) << "an armed drop stays armed";
    EXPECT_EQ(WeaponSwitchSystem::switchToSpecificWeaponType, W::PISTOL);
    EXPECT_EQ(rifle->reload_state, WeaponBehavior::RLS::IDLE) << "no reload under the pickup rules";
}

TEST_F(WeaponBehaviorTest, InventoryReloadFillsFromTheReserveOneFrameAfterItsDuration) {
    GameplaySetting::ScopedOverride rules(WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY, RELOAD_MECHANISM::RELOAD_USUAL);
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        w.bulletsLeft = 1;
        w.ammo = 10;
        w.reloadDuration = 0.5f;
        w.fireRate = 0;
        w.useCameraShakeWhenReloading = false;
    });
    Tick();
    EXPECT_EQ(Hold(w, 1), 1);
    EXPECT_EQ(w->reload_state, WeaponBehavior::RLS::PROGRESS) << "started in the shot's frame";
    // The reload lasts 0.5 s, or 30 frames. These 29 and the shot's own frame make up that time,
    // and the bullets arrive within the two released frames that follow.
    EXPECT_EQ(Hold(w, 29), 0) << "shots are refused while reloading";
    EXPECT_EQ(w->bulletsLeft, 0);
    Release(w, 2);
    // The reserve of 10 is smaller than the clip of 30, so the whole of it moves over and the clip
    // stays partly filled.
    EXPECT_EQ(w->bulletsLeft, 10);
    EXPECT_EQ(w->ammo, 0);
    EXPECT_EQ(w->reload_state, WeaponBehavior::RLS::IDLE);
}

TEST_F(WeaponBehaviorTest, ShotsReloadsAndCountsReachTheDisplaySinks) {
    GameplaySetting::ScopedOverride rules(WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY, RELOAD_MECHANISM::RELOAD_USUAL);
    SinkLog::Enter();
    auto* bar = Make("ReloadBar")->AddComponent<ReloadBar>();
    WeaponDisplays::EnterReloading(bar);
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        w.bulletsLeft = 1;
        w.ammo = 10;
        w.reloadDuration = 0.5f;
        w.fireRate = 0;
        w.useCameraShakeWhenReloading = false;
    });
    Tick();
    // The first tick may already have reported counts, so the lists are emptied to make front()
    // the first report after the shot.
    SinkLog::reserve.clear();
    SinkLog::clip.clear();
    EXPECT_EQ(Hold(w, 1), 1);
    ASSERT_FALSE(SinkLog::clip.empty());
    EXPECT_EQ(SinkLog::clip.front(), 0) << "the shot's clip count";
    ASSERT_FALSE(bar->events.empty());
    EXPECT_EQ(bar->events.front(), "start");
    // Forty frames cover the 30 of the reload and the one after it, so the last entries are those
    // of the finished reload.
    Release(w, 40);
    EXPECT_EQ(bar->events.back(), "end");
    ASSERT_FALSE(SinkLog::reserve.empty());
    EXPECT_EQ(SinkLog::reserve.back(), 0) << "the reserve went into the clip";
    EXPECT_EQ(SinkLog::clip.back(), 10);
}

TEST_F(WeaponBehaviorTest, SwitchedAwayMidReloadAddsNothingAndComesBackIdle) {
    GameplaySetting::ScopedOverride rules(WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY, RELOAD_MECHANISM::RELOAD_USUAL);
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        w.bulletsLeft = 0;
        w.ammo = 50;
        w.reloadDuration = 1;
    });
    // The trigger is never pulled: an empty clip with a reserve behind it starts the reload by
    // itself.
    Tick(10);
    EXPECT_EQ(w->reload_state, WeaponBehavior::RLS::PROGRESS);
    w->gameObject().SetActive(false);
    // Twice the reload's length of 60 frames. If its timer still ran while the weapon was off, the
    // bullets would have moved by now.
    Tick(120);
    EXPECT_EQ(w->bulletsLeft, 0);
    EXPECT_EQ(w->ammo, 50);
    w->gameObject().SetActive(true);
    // Checked before any tick, so it is the switching on that puts the state back to idle.
    EXPECT_EQ(w->reload_state, WeaponBehavior::RLS::IDLE);
    EXPECT_TRUE(log.Contains("In VR, we will never use CameraAnimateReload"));
}

TEST_F(WeaponBehaviorTest, OwnReloadSequenceRunsInPlaceOfTheTimedOneAndBlocksShots) {
    GameplaySetting::ScopedOverride rules(WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY, RELOAD_MECHANISM::RELOAD_USUAL);
    CountingSequence* seq = nullptr;
    WeaponBehavior* w = MakeWeapon([&](WeaponBehavior& w) {
        // Added inside the setup callback, because the weapon calls Init once when it is created
        // and the sequence has to be known by then.
        seq = w.gameObject().AddComponent<CountingSequence>();
        w.customReloadSequence = seq;
        w.bulletsLeft = 0;
        w.ammo = 10;
        w.fireRate = 0;
    });
    EXPECT_EQ(seq->inits, 1);
    Tick();  // START: the sequence begins
    EXPECT_EQ(seq->starts, 1);
    Hold(w, 2);
    // The rate is 0 and the clip holds bullets again after the first progress call, so only the
    // running sequence can be what stops a shot.
    EXPECT_EQ(w->bulletsLeft, 2) << "two bullets loaded and none fired while the sequence runs";
    EXPECT_TRUE(w->isStillDoingCustomReloading);
    Release(w, 3);  // third progress finishes it, then END
    EXPECT_EQ(seq->ends, 1);
    EXPECT_EQ(w->bulletsLeft, 3);
    // The three calls of AddToClip(1) took their bullets from the reserve: 10 - 3 = 7.
    EXPECT_EQ(w->ammo, 7);
    EXPECT_FALSE(w->isStillDoingCustomReloading);
    EXPECT_EQ(w->reload_state, WeaponBehavior::RLS::IDLE);
    w->gameObject().SetActive(false);
    // Switching the weapon off cancels the sequence even though it has already ended, so a
    // sequence has to accept a cancel while it is idle.
    EXPECT_EQ(seq->cancels, 1);
}

TEST_F(WeaponBehaviorTest, ClipOperationsAndPickupEventsOfItsOwnType) {
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        w.pickupType = W::HMG;
        w.bulletsLeft = 50;  // clamped to the clip on creation
        w.ammo = 5000;       // clamped to maxAmmo
    });
    EXPECT_EQ(w->bulletsLeft, 30);
    EXPECT_EQ(w->ammo, 999);
    w->bulletsLeft = 25;
    EXPECT_EQ(w->CheckAmmoRemainingAndComputeAmountToAddToClip(), 5);
    w->FillClipWithAmmoOverClip();
    // The full clip of 30 goes on top of the 25 already there, past the clip size, and the reserve
    // pays nothing for it.
    EXPECT_EQ(w->bulletsLeft, 55);
    EXPECT_EQ(w->ammo, 999);
    w->FillClipWithAmmo();  // over the clip: the excess goes back to the reserve
    EXPECT_EQ(w->bulletsLeft, 30);
    // The clip drops from 55 to 30 and hands back 25. The limit of 999 is applied on creation and
    // not here, so the reserve reaches 1024.
    EXPECT_EQ(w->ammo, 999 + 25);
    w->bulletsLeft = 20;
    w->AddToClip(3);
    EXPECT_EQ(w->bulletsLeft, 23);
    // AddToClip is a plain transfer: 1024 - 3 = 1021.
    EXPECT_EQ(w->ammo, 1021);

    WeaponPickupSystem::Instance()->QueueEvent(W::HMG);
    // An event for another weapon type, to show that it adds nothing to this one.
    WeaponPickupSystem::Instance()->QueueEvent(W::RIFLE);
    Tick(3);
    EXPECT_EQ(w->ammo, 1021 + 30) << "one clip per own-type event, above maxAmmo";
}

TEST_F(WeaponBehaviorTest, SpecialAmmoComesFromTheProjectilesPoolAndLeavesTheSpawnPoint) {
    engine::PoolRegistry& pools = engine::PoolManager::Pools();
    int made = 0;
    // Takes the place of loading the template: it counts the calls and puts a bare object under
    // the parent it is given, so the test can see whether the weapon detaches it afterwards.
    pools.SetInstantiate([&](const engine::TemplateRef&, const Vec3& p, const engine::Quat& r, engine::Transform* parent) {
        ++made;
        GameObject* g = GameObject::Create("Rocket");
        g->transform().SetParent(parent, false);
        g->transform().SetPositionAndRotation(p, r);
        return g;
    });
    GameObject* spawn = Make("SpawnPt");
    spawn->transform().SetPosition(Vec3(1, 2, 3));
    WeaponBehavior* w = MakeWeapon([&](WeaponBehavior& w) {
        w.specialAmmo = "templates/Rocket.json";
        w.specialAmmoSpawnPt = &spawn->transform();
        w.specialAmmoUseParentTransform = true;
    });
    Tick();
    EXPECT_EQ(Hold(w, 1), 1);
    EXPECT_TRUE(log.Contains("special ammunition needs the pool \"Projectiles\"")) << "no pool: logged, shot goes on";
    // Waits out the fire interval before the second press.
    Release(w, 10);

    pools.Create("Projectiles");
    EXPECT_EQ(Hold(w, 1), 1);
    ASSERT_EQ(made, 1);
    GameObject* rocket = engine::Engine::Get().Find("Rocket");
    ASSERT_NE(rocket, nullptr);
    // The rocket was made with the parent the pool passed in, but must end up free of it, or it
    // would move along with the gun after being fired.
    EXPECT_EQ(rocket->transform().parent(), nullptr);
    EXPECT_NEAR(glm::distance(rocket->transform().position(), Vec3(1, 2, 3)), 0, 1e-4f);
}

TEST_F(WeaponBehaviorTest, HitsGoToTheEnemyThenTheSpitBallThenTheProp) {
    // The enemy on the zombie, the spit ball and a prop on the hit object, a
    // child of the zombie: both receivers are found above the hit collider.
    GameObject* z = Make("Zombie");
    z->SetActive(false);
    z->AddComponent<OrderedZombie>();
    GameObject* ball = Box("SpitBall", Vec3(0, 0, 5), z);
    ball->AddComponent<OrderedSpitBall>();
    auto* prop = ball->AddComponent<Destructable>();
    prop->initialHealth = 100;
    z->SetActive(true);
    HitOrder::seen.clear();
    HitOrder::prop = prop;
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) { w.damage = 15; });
    Tick();
    Hold(w, 1);
    // The prop belongs to this test's scene, so the static pointer is let go while the prop still
    // exists.
    HitOrder::prop = nullptr;
    EXPECT_EQ(HitOrder::seen, (std::vector<std::string>{"enemy 15, prop at 100", "spit ball 15, prop at 100"}));
    EXPECT_EQ(prop->health, 85) << "the prop on the hit object comes last";
}

TEST_F(WeaponBehaviorTest, TimeScaleZeroStandsTheWeaponStillButPickupsAndTheReleaseWaitGoOn) {
    Group("click");
    GameplaySetting::ScopedOverride rules(WEAPON_PICKUP_MECHANISM::PICKUP_REPLACES_CURRENT,
                                          RELOAD_MECHANISM::NO_RELOAD_DROP_TO_PISTOL);
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        w.pickupType = W::RIFLE;
        w.ammo = 0;
        w.noammoSnd = "click";
    });
    Tick();
    EXPECT_EQ(Hold(w, 1), 1);
    // The shot has just started the fire interval. With time stopped that interval cannot end,
    // which is why the flag is still true 60 frames later.
    ASSERT_TRUE(WeaponFiringSystem::isReadyToFire);
    engine::Time::SetTimeScale(0);
    WeaponBehavior::justSwitchNeedToWaitForFiringOff = true;
    EXPECT_EQ(Hold(w, 30), 0) << "no shot while stood still";
    // Emptying the clip by hand, with no reserve, sets up what would otherwise bring a click and
    // then the drop to the pistol.
    w->bulletsLeft = 0;
    EXPECT_EQ(Hold(w, 30), 0);
    EXPECT_TRUE(Plays("click").empty()) << "no click either";
    EXPECT_TRUE(WeaponFiringSystem::isReadyToFire) << "kept at its last value";
    EXPECT_FALSE(w->isDropTimerActivated) << "no drop while stood still";
    EXPECT_TRUE(WeaponBehavior::justSwitchNeedToWaitForFiringOff) << "the trigger is still down";
    WeaponPickupSystem::Instance()->QueueEvent(W::RIFLE);
    Release(w, 3);
    // One clip of 30 on top of an empty reserve, added while time still stands at 0.
    EXPECT_EQ(w->ammo, 30) << "a pickup of its own type still fills the reserve";
    EXPECT_FALSE(WeaponBehavior::justSwitchNeedToWaitForFiringOff) << "the release is still seen";
    // The scale is global and does not belong to the weapon, so it is set back here.
    engine::Time::SetTimeScale(1);
}

TEST_F(WeaponBehaviorTest, AHandedOverWeaponWaitsForTheTriggerToBeReleasedOnce) {
    GameplaySetting::ScopedOverride rules(WEAPON_PICKUP_MECHANISM::PICKUP_REPLACES_CURRENT,
                                          RELOAD_MECHANISM::NO_RELOAD_DROP_TO_PISTOL);
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) { w.fireRate = 0; });
    WeaponBehavior::justSwitchNeedToWaitForFiringOff = true;
    // The rate is 0, so nothing but the wait holds back these 30 frames. Once the trigger has been
    // released, three frames give three shots.
    EXPECT_EQ(Hold(w, 30), 0) << "the trigger held through the hand-over fires nothing";
    EXPECT_TRUE(WeaponBehavior::justSwitchNeedToWaitForFiringOff);
    Release(w);
    EXPECT_FALSE(WeaponBehavior::justSwitchNeedToWaitForFiringOff);
    EXPECT_EQ(Hold(w, 3), 3);
    Release(w);

    // Under the inventory rules nothing clears the wait.
    GameplaySetting::ScopedOverride inventory(WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY, RELOAD_MECHANISM::RELOAD_USUAL);
    WeaponBehavior::justSwitchNeedToWaitForFiringOff = true;
    Release(w, 3);
    EXPECT_EQ(Hold(w, 3), 0);
}

TEST_F(WeaponBehaviorTest, BurstIsCancelledBySightReloadSwitchingAndTheSprintClip) {
    struct Case {
        const char* what;
        bool sight, switching;
        float sprintTime;  // normalized time of "RifleSprinting"
        int shots;         // of the first press
    };
    // A cancelled burst still fires the shot of the press itself and loses the other two, hence 1
    // against 3. The sprint clip has to be past a threshold: at 0.35 the burst is whole, at 0.4 it
    // is cut.
    const Case cases[] = {
        {"nothing", false, false, 0, 3},       {"iron-sight reload", true, false, 0, 1},
        {"switching", false, true, 0, 1},      {"sprinting", false, false, 0.4f, 1},
        {"sprint at 0.35", false, false, 0.35f, 3},
    };
    for (const Case& c : cases) {
        WeaponBehavior* w = MakeWeapon([&](WeaponBehavior& w) {
            w.burstFire = true;
            w.fireRate = 0;
            auto* anim = w.gameObject().AddComponent<engine::Animation>();
            anim->clips = {{"RifleSprinting", 1, engine::WrapMode::Once}};
        });
        Tick();
        IronsightSystem::reloading = c.sight;
        WeaponSwitchSystem::switching = c.switching;
        w->AnimationComponent->GetState("RifleSprinting")->SetNormalizedTime(c.sprintTime);
        EXPECT_EQ(Hold(w, 10), c.shots) << c.what;
        Release(w);
        // Clears the flags set for this case, so that the next one starts from its own conditions
        // alone. The weapon is switched off too, as it would answer the next press as well.
        ResetStatics();
        w->gameObject().SetActive(false);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponBehaviorTest, MeleeFillsItsClipCastsNoCameraRayAndKicksHarder) {
    GameObject* cam = Make("Camera");
    cam->AddComponent<engine::Camera>();
    GameObject* ball = Box("Ball", Vec3(0, 0, 4));
    auto* rb = ball->AddComponent<engine::Rigidbody>();
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        // A swing delay above zero is what makes the weapon a melee one here; no other setting in
        // this callback says so.
        w.meleeSwingDelay = 0.3f;
        w.bulletsLeft = 3;
        w.bulletMask = 1 << kShootable;
        w.hitLayer = 0;
    });
    EXPECT_EQ(w->bulletsLeft, 30) << "a melee weapon starts full";
    Tick();
    EXPECT_EQ(Hold(w, 1), 1);
    // The same wait as in the camera ray test, where the ball was moving by now, so a resting ball
    // means that no ray was cast.
    Tick(2);
    EXPECT_NEAR(rb->velocity().z, 0, 1e-3f) << "no camera ray";
    // Melee multiplies the usual kicks of 7 and 2 by 1.75, giving 12.25 upward and 3.5 sideways.
    EXPECT_FLOAT_EQ(w->kickUpAmt, 7 * 1.75f);
    EXPECT_FLOAT_EQ(w->kickSideAmt, 2 * 1.75f);
}

TEST_F(WeaponBehaviorTest, CameraRayGoesThroughWaterToWhatLiesBelow) {
    constexpr int kWater = 18;
    GameObject* cam = Make("Camera");
    cam->AddComponent<engine::Camera>();
    GameObject* water = Box("Water", Vec3(0, 0, 3));
    water->SetLayer(kWater);
    water->transform().SetLocalScale(Vec3(4, 4, 0.2f));
    GameObject* ball = Box("Ball", Vec3(0, 0, 5));
    auto* rb = ball->AddComponent<engine::Rigidbody>();
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        // Both layers are in the mask, so the ray does meet the water. Leaving the water out of
        // the mask would let the ray through without testing the tag.
        w.bulletMask = (1 << kShootable) | (1 << kWater);
        w.hitLayer = 0;
        w.fireRate = 0;
    });
    Tick();
    Hold(w, 1);
    Release(w, 2);
    EXPECT_NEAR(rb->velocity().z, 0, 1e-3f) << "an untagged surface stops the ray";
    // Nothing else changes between the two shots, so it is the tag, and not the layer, that lets
    // the ray carry on to the ball.
    water->SetTag("Water");
    Hold(w, 1);
    Release(w, 2);
    EXPECT_GT(rb->velocity().z, 0.1f) << "the ray goes on below the water";
}

}  // namespace
