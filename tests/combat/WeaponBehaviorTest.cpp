#include "CombatFxFixture.h"

#include "combat/Destructable.h"
#include "combat/WeaponBehavior.h"
#include "combat/WeaponFiringSystem.h"
#include "combat/WeaponPickupSystem.h"
#include "combat/WeaponPickups.h"
#include "combat/WeaponSwitchSystem.h"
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

constexpr int kShootable = 8;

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

// The weapon's displays as stand-ins (the widgets are the game's): what
// reaches each sink, the hidden clip count as -1.
struct SinkLog {
    static inline std::vector<int> reserve, clip;
};
class ReloadBar : public engine::Component, public IReloadingDisplay {
public:
    std::vector<std::string> events;
    void Handle(StartReloadingData) override { events.push_back("start"); }
    void Handle(EndReloadingData) override { events.push_back("end"); }
    void Handle(ReloadingProgressData) override { events.push_back("progress"); }
};

// A weapon's own reload sequence that finishes after `steps` progress calls,
// loading one bullet per call.
class CountingSequence : public BCustomReloadSequence {
public:
    int steps = 3, inits = 0, starts = 0, progresses = 0, ends = 0, cancels = 0;
    void CancelWeaponAnimateReload(WeaponBehavior&) override { ++cancels; }
    void Init(WeaponBehavior&) override { ++inits; }
    void Progress(WeaponBehavior& wb) override {
        ++progresses;
        wb.AddToClip(1);
    }
    void StartSequence() override {
        ++starts;
        progresses = 0;
    }
    void End() override { ++ends; }
    bool IsDone() const override { return progresses >= steps; }
};

class WeaponBehaviorTest : public CombatFxTest {
protected:
    WeaponBehaviorTest() { ResetStatics(); }
    ~WeaponBehaviorTest() override { ResetStatics(); }
    static void ResetStatics() {
        WeaponFiringSystem::firing = false;
        WeaponFiringSystem::isReadyToFire = false;
        WeaponBehavior::justSwitchNeedToWaitForFiringOff = false;
        WeaponSwitchSystem::switchToSpecificWeaponTriggered = false;
        WeaponSwitchSystem::switchToSpecificWeaponType = W::NOTHING;
        WeaponSwitchSystem::switching = false;
    }

    // A weapon at the origin whose muzzle looks down +Z at the shootable layer.
    // `setup` runs before the weapon becomes active, as editor values would.
    template <class F>
    WeaponBehavior* MakeWeapon(F setup) {
        GameObject* g = Make("Weapon");
        g->SetActive(false);
        GameObject* muzzle = Make("Muzzle", g);
        auto* w = g->AddComponent<WeaponBehavior>();
        w->bulletTracePt = &muzzle->transform();
        w->hitLayer = 1 << kShootable;
        w->readyTime = 0;
        w->bulletsLeft = 30;
        setup(*w);
        g->SetActive(true);
        return w;
    }
    WeaponBehavior* MakeWeapon() {
        return MakeWeapon([](WeaponBehavior&) {});
    }

    GameObject* Box(const std::string& name, Vec3 pos, GameObject* parent = nullptr) {
        GameObject* g = Make(name, parent);
        g->SetLayer(kShootable);
        g->transform().SetPosition(pos);
        g->AddComponent<engine::BoxCollider>();
        return g;
    }

    // Holds the trigger for `frames` frames and returns the shots fired.
    int Hold(WeaponBehavior* w, int frames) {
        const int before = w->bulletsLeft;
        WeaponFiringSystem::firing = true;
        Tick(frames);
        return before - w->bulletsLeft;
    }
    int Release(WeaponBehavior* w, int frames = 1) {
        const int before = w->bulletsLeft;
        WeaponFiringSystem::firing = false;
        Tick(frames);
        return before - w->bulletsLeft;
    }
};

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
    EXPECT_EQ(shotFrames, (std::vector<int>{0, 6, 12, 18, 24, 30}));
    WeaponFiringSystem::firing = false;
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
    EXPECT_EQ(Hold(w, 40), 0) << "pressed inside the interval: refused, and holding on fires nothing";
    Release(w);
    EXPECT_EQ(Hold(w, 1), 1) << "a new press after the interval fires";
}

TEST_F(WeaponBehaviorTest, BurstFiresItsShotsThenWaitsForRelease) {
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        w.burstFire = true;
        w.fireRate = 0;
    });
    Tick();
    EXPECT_EQ(Hold(w, 3), 3) << "one shot per frame from the press on";
    EXPECT_EQ(Hold(w, 20), 0) << "held: no new burst";
    Release(w);
    EXPECT_EQ(Hold(w, 20), 3);
}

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
    EXPECT_EQ(prop->health, 994);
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
        w.hitLayer = 0;  // pellets hit nothing
    });
    Tick();
    Hold(w, 1);
    Tick(2);
    EXPECT_GT(rb->velocity().z, 0.1f);
}

TEST_F(WeaponBehaviorTest, EmptyClipClicksAtMostEveryFifthOfASecondAndTakesNothing) {
    engine::Audio::System().AddGroup({"click", {{"click_01", 0.05f}}, 1.0f, "game"});
    GameplaySetting::ScopedOverride rules(WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY, RELOAD_MECHANISM::RELOAD_USUAL);
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        w.bulletsLeft = 0;
        w.ammo = 0;
        w.noammoSnd = "click";
    });
    Tick();
    EXPECT_EQ(Hold(w, 60), 0);
    EXPECT_EQ(w->bulletsLeft, 0);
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
    pistol->gameObject().SetActive(false);

    WeaponBehavior* rifle = MakeWeapon([](WeaponBehavior& w) {
        w.pickupType = W::RIFLE;
        w.bulletsLeft = 1;
        w.fireRate = 0;
    });
    Tick();
    EXPECT_EQ(Hold(rifle, 20), 1);
    EXPECT_FALSE(WeaponSwitchSystem::switchToSpecificWeaponTriggered) << "held: no drop yet";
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
    EXPECT_EQ(Hold(w, 29), 0) << "shots are refused while reloading";
    EXPECT_EQ(w->bulletsLeft, 0);
    Release(w, 2);
    EXPECT_EQ(w->bulletsLeft, 10);
    EXPECT_EQ(w->ammo, 0);
    EXPECT_EQ(w->reload_state, WeaponBehavior::RLS::IDLE);
}

TEST_F(WeaponBehaviorTest, ShotsReloadsAndCountsReachTheDisplaySinks) {
    GameplaySetting::ScopedOverride rules(WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY, RELOAD_MECHANISM::RELOAD_USUAL);
    SinkLog::reserve.clear();
    SinkLog::clip.clear();
    WeaponDisplays::EnterAmmoLeft([](const AmmoLeftData& d) { SinkLog::reserve.push_back(d.value); });
    WeaponDisplays::EnterBulletLeft([](const BulletLeftData& d, bool hide) { SinkLog::clip.push_back(hide ? -1 : d.value); });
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
    SinkLog::reserve.clear();
    SinkLog::clip.clear();
    EXPECT_EQ(Hold(w, 1), 1);
    ASSERT_FALSE(SinkLog::clip.empty());
    EXPECT_EQ(SinkLog::clip.front(), 0) << "the shot's clip count";
    ASSERT_FALSE(bar->events.empty());
    EXPECT_EQ(bar->events.front(), "start");
    Release(w, 40);
    EXPECT_EQ(bar->events.back(), "end");
    ASSERT_FALSE(SinkLog::reserve.empty());
    EXPECT_EQ(SinkLog::reserve.back(), 0) << "the reserve went into the clip";
    EXPECT_EQ(SinkLog::clip.back(), 10);
    WeaponDisplays::EnterAmmoLeft(nullptr);
    WeaponDisplays::EnterBulletLeft(nullptr);
}

TEST_F(WeaponBehaviorTest, SwitchedAwayMidReloadAddsNothingAndComesBackIdle) {
    GameplaySetting::ScopedOverride rules(WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY, RELOAD_MECHANISM::RELOAD_USUAL);
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        w.bulletsLeft = 0;
        w.ammo = 50;
        w.reloadDuration = 1;
    });
    Tick(10);
    EXPECT_EQ(w->reload_state, WeaponBehavior::RLS::PROGRESS);
    w->gameObject().SetActive(false);
    Tick(120);
    EXPECT_EQ(w->bulletsLeft, 0);
    EXPECT_EQ(w->ammo, 50);
    w->gameObject().SetActive(true);
    EXPECT_EQ(w->reload_state, WeaponBehavior::RLS::IDLE);
    EXPECT_TRUE(log.Contains("In VR, we will never use CameraAnimateReload"));
}

TEST_F(WeaponBehaviorTest, OwnReloadSequenceRunsInPlaceOfTheTimedOneAndBlocksShots) {
    GameplaySetting::ScopedOverride rules(WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY, RELOAD_MECHANISM::RELOAD_USUAL);
    CountingSequence* seq = nullptr;
    WeaponBehavior* w = MakeWeapon([&](WeaponBehavior& w) {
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
    EXPECT_EQ(w->bulletsLeft, 2) << "two bullets loaded and none fired while the sequence runs";
    EXPECT_TRUE(w->isStillDoingCustomReloading);
    Release(w, 3);  // third progress finishes it, then END
    EXPECT_EQ(seq->ends, 1);
    EXPECT_EQ(w->bulletsLeft, 3);
    EXPECT_EQ(w->ammo, 7);
    EXPECT_FALSE(w->isStillDoingCustomReloading);
    EXPECT_EQ(w->reload_state, WeaponBehavior::RLS::IDLE);
    w->gameObject().SetActive(false);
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
    EXPECT_EQ(w->bulletsLeft, 55);
    w->FillClipWithAmmo();  // over the clip: takes and gives nothing
    EXPECT_EQ(w->bulletsLeft, 55);
    EXPECT_EQ(w->ammo, 999);
    w->AddToClip(3);
    EXPECT_EQ(w->bulletsLeft, 58);
    EXPECT_EQ(w->ammo, 996);

    WeaponPickupSystem::Instance()->QueueEvent(W::HMG);
    WeaponPickupSystem::Instance()->QueueEvent(W::RIFLE);
    Tick(3);
    EXPECT_EQ(w->ammo, 996 + 30) << "one clip per own-type event, above maxAmmo";
}

TEST_F(WeaponBehaviorTest, SpecialAmmoComesFromTheProjectilesPoolAndLeavesTheSpawnPoint) {
    engine::PoolRegistry& pools = engine::PoolManager::Pools();
    int made = 0;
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
    Release(w, 10);

    pools.Create("Projectiles");
    EXPECT_EQ(Hold(w, 1), 1);
    ASSERT_EQ(made, 1);
    GameObject* rocket = engine::Engine::Get().Find("Rocket");
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->transform().parent(), nullptr);
    EXPECT_NEAR(glm::distance(rocket->transform().position(), Vec3(1, 2, 3)), 0, 1e-4f);
}

}  // namespace
