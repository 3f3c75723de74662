// The weapon with what the game puts around it: the enemies and spit balls
// it shoots and the HUD widgets that show its counts and bars.
#include "WeaponFixture.h"

#include "combat/Destructable.h"
#include "combat/WeaponBehavior.h"
#include "enemies/Enemy.h"
#include "enemies/EnemyInterfaces.h"
#include "enemies/ToxicProjectileFlyTowardsCamera.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "framework/GameplaySetting.h"
#include "framework/MessageSystem.h"
#include "game/HudDisplays.h"
#include <string>
#include <vector>

using engine::GameObject;
using engine::LogLevel;
using engine::Vec3;

namespace {

// Notes, when the enemy is hurt, whether the spit ball on the same hit has
// already taken its hit (a shot-down ball switches itself off).
class HurtRecorder : public engine::Component, public IHurtable {
public:
    // Must be set before the enemy is hurt: an unset ball is recorded as down, just like one that
    // was shot.
    engine::Ref<engine::GameObject> ball;
    std::vector<std::string> order;
    void Hurt() override { order.push_back(ball && ball->activeSelf() ? "enemy, ball still up" : "enemy, ball down"); }
};

// Adds HUD displays to the weapon fixture. They are never handed a weapon, so counts have to reach
// them through what the weapon pushes or what they ask for on waking.
class WeaponGameTest : public WeaponTest {
protected:
    // The clip-count and reserve-count displays, on their own objects.
    struct Displays {
        engine::Text* clip = nullptr;
        engine::Text* reserve = nullptr;
    };
    // Each object is switched off before its components go on and takes its final state last, so a
    // display wakes with its Text already beside it. A second call adds another pair and leaves
    // the first in place.
    Displays MakeDisplays(bool active = true) {
        Displays d;
        GameObject* c = Make("BulletLeft");
        c->SetActive(false);
        d.clip = c->AddComponent<engine::Text>();
        c->AddComponent<UpdateBulletLeftUI>();
        GameObject* r = Make("AmmoLeft");
        r->SetActive(false);
        d.reserve = r->AddComponent<engine::Text>();
        r->AddComponent<UpdateAmmoLeftUI>();
        c->SetActive(active);
        r->SetActive(active);
        return d;
    }
};

TEST_F(WeaponGameTest, HitsGoToTheEnemyThenTheSpitBallThenTheProp) {
    GameObject* z = Make("Zombie");
    z->SetActive(false);
    auto* rec = z->AddComponent<HurtRecorder>();
    auto* enemy = z->AddComponent<Enemy>();
    // The 100 is the starting health: one hit of 15 damage leaves the 85 checked below.
    enemy->ddat = EnemyDesignData{1, 100, 1, 1, 1};
    // The ball hangs under the zombie, so a single shot at its box concerns the enemy above it as
    // well as the two components on the ball itself.
    GameObject* ball = Box("SpitBall", Vec3(0, 0, 5), z);
    ball->AddComponent<ToxicProjectileFlyTowardsCamera>();
    auto* prop = ball->AddComponent<Destructable>();
    prop->initialHealth = 100;
    rec->ball = ball;
    z->SetActive(true);
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) { w.damage = 15; });
    Tick();
    Hold(w, 1);
    EXPECT_EQ(rec->order, (std::vector<std::string>{"enemy, ball still up"}));
    EXPECT_FALSE(ball->activeSelf()) << "the ball was shot down after the enemy took the hit";
    EXPECT_FLOAT_EQ(enemy->Hp(), 85);
    EXPECT_EQ(prop->health, 85) << "the prop on the hit object comes last";
}

TEST_F(WeaponGameTest, DisplaysShowTheWeaponInHandAndAskForItsCountsWhenTheyWake) {
    GameplaySetting::ScopedOverride rules(WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY, RELOAD_MECHANISM::RELOAD_USUAL);
    // Made before the rifle, so that the rifle's own activation has displays to push to.
    Displays d = MakeDisplays();
    WeaponBehavior* rifle = MakeWeapon([](WeaponBehavior& w) {
        w.pickupType = W::RIFLE;
        w.ammo = 100;
    });
    EXPECT_EQ(d.clip->text, "30") << "pushed on activation";
    EXPECT_EQ(d.reserve->text, "100");
    Tick();
    Hold(rifle, 1);
    EXPECT_EQ(d.clip->text, "29") << "each shot pushes the clip";
    Release(rifle);

    // The clip at 30 of 30 with an extra clip, then filled: the extra goes back.
    rifle->bulletsLeft = 30;
    // Puts a whole extra clip on top, 30 + 30 = 60, without drawing on the reserve of 100. The
    // fill after it cuts the clip back to 30 and moves the other 30 over, giving 130.
    rifle->FillClipWithAmmoOverClip();
    EXPECT_EQ(d.clip->text, "60");
    rifle->FillClipWithAmmo();
    EXPECT_EQ(rifle->bulletsLeft, 30);
    EXPECT_EQ(rifle->ammo, 130);
    EXPECT_EQ(d.clip->text, "30");
    EXPECT_EQ(d.reserve->text, "130");

    // A display that wakes late asks the weapon in hand.
    Displays late = MakeDisplays();
    EXPECT_EQ(late.clip->text, "30");
    EXPECT_EQ(late.reserve->text, "130");

    // Switched away, the rifle no longer answers; the pistol's clip shows blank.
    rifle->gameObject().SetActive(false);
    // With no weapon in hand the request goes unanswered, and the display keeps its old 30 instead
    // of clearing.
    Quorvel::MessageSystem<WeaponUiEnableData>::SendMessage();
    EXPECT_EQ(late.clip->text, "30");
    WeaponBehavior* pistol = MakeWeapon([](WeaponBehavior& w) {
        w.pickupType = W::PISTOL;
        w.ammo = 7;
    }, "Pistol");
    EXPECT_EQ(late.clip->text, "");
    EXPECT_EQ(late.reserve->text, "7");
    Tick();
    Hold(pistol, 1);
    EXPECT_EQ(late.clip->text, "") << "a pistol shot keeps the clip blank";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponGameTest, ReloadAndDropBarsFollowTheWeapon) {
    GameObject* ui = Make("Hud");
    // Kept off until the panel and both sliders are assigned, so the HUD components wake fully
    // wired.
    ui->SetActive(false);
    GameObject* reloadPanel = Make("ReloadPanel", ui);
    auto* reloadBar = reloadPanel->AddComponent<engine::Slider>();
    auto* reloading = ui->AddComponent<ReloadingUI>();
    reloading->panel = reloadPanel;
    reloading->slider = reloadBar;
    auto* pistolBar = ui->AddComponent<engine::Slider>();
    ui->AddComponent<ChangeToPistolUI>()->slider = pistolBar;
    ui->SetActive(true);
    // Closed by hand, so finding it open later proves that the reload opened it.
    reloadPanel->SetActive(false);

    GameplaySetting::ScopedOverride inventory(WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY, RELOAD_MECHANISM::RELOAD_USUAL);
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        // An empty clip with rounds in reserve starts the reload by itself; the trigger is never
        // held here.
        w.bulletsLeft = 0;
        w.ammo = 10;
        w.reloadDuration = 1;
        w.useCameraShakeWhenReloading = false;
    });
    Tick();  // asked and started in the same frame
    EXPECT_TRUE(reloadPanel->activeSelf());
    EXPECT_FLOAT_EQ(reloadBar->value(), 0);
    // Thirty ticks are half of the one-second reload at 60 ticks a second; the tolerance of 0.02
    // is just over one tick.
    Tick(30);
    EXPECT_NEAR(reloadBar->value(), 0.5f, 0.02f);
    // Now 63 ticks in all, past the 60 needed. The reserve held only 10, so the clip ends at 10,
    // not full.
    Tick(32);
    EXPECT_EQ(w->bulletsLeft, 10);
    EXPECT_FALSE(reloadPanel->activeSelf());
    // Switched off so that the rifle below is the only active weapon.
    w->gameObject().SetActive(false);

    GameplaySetting::ScopedOverride pickup(WEAPON_PICKUP_MECHANISM::PICKUP_REPLACES_CURRENT,
                                           RELOAD_MECHANISM::NO_RELOAD_DROP_TO_PISTOL);
    WeaponBehavior* rifle = MakeWeapon([](WeaponBehavior& w) {
        w.pickupType = W::RIFLE;
        // A single round, so one shot empties the clip and takes the bar from 0 straight to 1.
        w.bulletsLeft = 1;
    });
    Tick();
    EXPECT_FLOAT_EQ(pistolBar->value(), 0) << "nothing shown while the clip holds";
    Hold(rifle, 1);
    EXPECT_FLOAT_EQ(pistolBar->value(), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
