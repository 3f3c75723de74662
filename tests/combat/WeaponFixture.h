#pragma once
// A weapon in a tiny scene: its muzzle at the origin looking down +Z at the
// shootable layer, the trigger and switch holders reset around each test,
// and helpers to hold the trigger, count sounds and read the displays.
#include "CombatFxFixture.h"

#include "combat/WeaponBehavior.h"
#include "combat/WeaponFiringSystem.h"
#include "combat/WeaponStatics.h"
#include "combat/WeaponSwitchSystem.h"
#include "engine/audio/Audio.h"
#include "engine/physics/BoxCollider.h"
#include "engine/ui/Text.h"
#include "game/HudDisplays.h"
#include <string>
#include <vector>

class WeaponTest : public CombatFxTest {
protected:
    using W = WeaponPickupData::PICKUP_TYPE;
    static constexpr int kShootable = 8;

    WeaponTest() {
        ResetStatics();
        // The impact service with no effects: a shot's impact shows nothing.
        Write("resources/BulletImpactFxSetting.json", R"({"type": "BulletImpactFxSetting", "fields": {}})");
    }
    ~WeaponTest() override { ResetStatics(); }
    static void ResetStatics() {
        WeaponFiringSystem::firing = false;
        WeaponFiringSystem::isReadyToFire = false;
        WeaponBehavior::justSwitchNeedToWaitForFiringOff = false;
        WeaponSwitchSystem::switchToSpecificWeaponTriggered = false;
        WeaponSwitchSystem::switchToSpecificWeaponType = W::NOTHING;
        WeaponSwitchSystem::switching = false;
        IronsightSystem::reloading = false;
    }

    // `setup` runs before the weapon becomes active, as editor values would.
    template <class F>
    WeaponBehavior* MakeWeapon(F setup, const std::string& name = "Weapon") {
        engine::GameObject* g = Make(name);
        g->SetActive(false);
        engine::GameObject* muzzle = Make("Muzzle", g);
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

    engine::GameObject* Box(const std::string& name, engine::Vec3 pos, engine::GameObject* parent = nullptr) {
        engine::GameObject* g = Make(name, parent);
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

    // A sound group of one clip.
    static void Group(const std::string& name, float length = 0.05f) {
        engine::Audio::System().AddGroup({name, {{name + "_01", length}}, 1.0f, "game"});
    }
    // The plays of a group so far, oldest first.
    static std::vector<engine::PlayRecord> Plays(const std::string& group) {
        std::vector<engine::PlayRecord> out;
        for (auto& r : engine::Audio::System().nullOutput()->Records())
            if (r.group == group) out.push_back(r);
        return out;
    }

    // The clip-count and reserve-count displays, on their own objects.
    struct Displays {
        engine::Text* clip = nullptr;
        engine::Text* reserve = nullptr;
    };
    Displays MakeDisplays(bool active = true) {
        Displays d;
        engine::GameObject* c = Make("BulletLeft");
        c->SetActive(false);
        d.clip = c->AddComponent<engine::Text>();
        c->AddComponent<UpdateBulletLeftUI>();
        engine::GameObject* r = Make("AmmoLeft");
        r->SetActive(false);
        d.reserve = r->AddComponent<engine::Text>();
        r->AddComponent<UpdateAmmoLeftUI>();
        c->SetActive(active);
        r->SetActive(active);
        return d;
    }
};
