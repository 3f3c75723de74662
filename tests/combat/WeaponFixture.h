#pragma once
// A weapon in a tiny scene: its muzzle at the origin looking down +Z at the
// shootable layer, the trigger and switch holders reset around each test,
// helpers to hold the trigger and count sounds, and stand-ins for the
// weapon's displays (the widgets are the game's).
#include "CombatFxFixture.h"

#include "combat/WeaponBehavior.h"
#include "combat/WeaponFiringSystem.h"
#include "combat/WeaponStatics.h"
#include "combat/WeaponSwitchSystem.h"
#include "engine/audio/Audio.h"
#include "engine/physics/BoxCollider.h"
#include "framework/WeaponDisplays.h"
#include <string>
#include <vector>

// What reaches the reserve and clip fan-outs, the hidden clip count as -1.
struct SinkLog {
    static inline std::vector<int> reserve, clip;
    static void Enter() {
        reserve.clear();
        clip.clear();
        WeaponDisplays::EnterAmmoLeft([](const AmmoLeftData& d) { reserve.push_back(d.value); });
        WeaponDisplays::EnterBulletLeft([](const BulletLeftData& d, bool hide) { clip.push_back(hide ? -1 : d.value); });
    }
};
// A reloading display that notes each call.
class ReloadBar : public engine::Component, public IReloadingDisplay {
public:
    std::vector<std::string> events;
    void Handle(StartReloadingData) override { events.push_back("start"); }
    void Handle(EndReloadingData) override { events.push_back("end"); }
    void Handle(ReloadingProgressData) override { events.push_back("progress"); }
};

class WeaponTest : public CombatFxTest {
protected:
    using W = WeaponPickupData::PICKUP_TYPE;
    static constexpr int kShootable = 8;

    WeaponTest() {
        ResetStatics();
        // The impact service with no effects: a shot's impact shows nothing.
        Write("resources/BulletImpactFxSetting.json", R"({"type": "BulletImpactFxSetting", "fields": {}})");
    }
    ~WeaponTest() override {
        ResetStatics();
        // The fan-outs outlive the test; a later one must not write into this one's log.
        WeaponDisplays::EnterAmmoLeft(nullptr);
        WeaponDisplays::EnterBulletLeft(nullptr);
    }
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
};
