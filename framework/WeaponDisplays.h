#pragma once
// The weapon's displays as the weapon sees them. The widgets are the game's
// (game/HudDisplays.h); each enters itself here when it is created, so the
// weapon pushes its counts without knowing them. Nothing polls.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "framework/messages/WeaponMessages.h"

class IReloadingDisplay {
public:
    virtual void Handle(StartReloadingData data) = 0;
    virtual void Handle(EndReloadingData data) = 0;
    virtual void Handle(ReloadingProgressData data) = 0;

protected:
    ~IReloadingDisplay() = default;
};

class IDropToPistolDisplay {
public:
    virtual void UpdateProgress(float percent) = 0;

protected:
    ~IDropToPistolDisplay() = default;
};

class WeaponDisplays {
public:
    WeaponDisplays() = delete;

    // The last reloading and drop-to-pistol displays made; null once destroyed.
    static IReloadingDisplay* Reloading() { return reloadingOwner_.Get() ? reloading_ : nullptr; }
    static IDropToPistolDisplay* DropToPistol() { return dropOwner_.Get() ? drop_ : nullptr; }
    template <class T>
    static void EnterReloading(T* display) {
        reloadingOwner_ = display;
        reloading_ = display;
    }
    template <class T>
    static void EnterDropToPistol(T* display) {
        dropOwner_ = display;
        drop_ = display;
    }

    // The fan-outs over every reserve and clip counter; nothing to do until
    // the first counter is made.
    using AmmoLeftFanOut = void (*)(const AmmoLeftData&);
    using BulletLeftFanOut = void (*)(const BulletLeftData&, bool hide);
    static void AmmoLeft(const AmmoLeftData& data) {
        if (ammoLeft_) ammoLeft_(data);
    }
    static void BulletLeft(const BulletLeftData& data, bool hide) {
        if (bulletLeft_) bulletLeft_(data, hide);
    }
    static void EnterAmmoLeft(AmmoLeftFanOut fn) { ammoLeft_ = fn; }
    static void EnterBulletLeft(BulletLeftFanOut fn) { bulletLeft_ = fn; }

private:
    static inline engine::Ref<engine::Component> reloadingOwner_;
    static inline IReloadingDisplay* reloading_ = nullptr;
    static inline engine::Ref<engine::Component> dropOwner_;
    static inline IDropToPistolDisplay* drop_ = nullptr;
    static inline AmmoLeftFanOut ammoLeft_ = nullptr;
    static inline BulletLeftFanOut bulletLeft_ = nullptr;
};
