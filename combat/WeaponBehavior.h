#pragma once
// One weapon model of the player: reads the trigger from WeaponFiringSystem,
// fires by its fire mode and rate, casts the pellet rays from its muzzle and
// hands each hit to what it finds on the hit object, then casts the camera
// rays that push bodies. Keeps the clip and the reserve and runs the drop to
// the pistol (pickup rule set) or the timed reload (inventory rule set).
// Presentation (kick, flash, animations, smoothing), shells and bullet marks
// and the switching are added by their own code at the marked steps.
#include "engine/audio/Audio.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Types.h"
#include "engine/data/TemplateRef.h"
#include "engine/physics/RaycastHit.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/CombatMessages.h"
#include "framework/messages/WeaponMessages.h"
#include <string>
#include <vector>

namespace engine {
class AudioClip;
class ParticleSystem;
class Transform;
class GameObject;
}  // namespace engine

class WeaponBehavior;

// A weapon's own reload sequence, run instead of the generic timed reload.
class BCustomReloadSequence : public engine::Component {
public:
    virtual void CancelWeaponAnimateReload(WeaponBehavior& wb) = 0;
    virtual void Init(WeaponBehavior& wb) = 0;
    virtual void Progress(WeaponBehavior& wb) = 0;
    virtual void StartSequence() = 0;  // a reload begins
    virtual void End() = 0;
    virtual bool IsDone() const = 0;
};

class WeaponBehavior : public engine::Component,
                       public Quorvel::IMessageSystemHandler<ReloadWeaponCommandData>,
                       public Quorvel::IMessageSystemHandler<WeaponUiEnableData> {
public:
    using PICKUP_TYPE = WeaponPickupData::PICKUP_TYPE;
    enum class RLS : int { IDLE = 0, START = 1, PROGRESS = 2, END = 3 };

    // --- firing (editor values unless noted)
    PICKUP_TYPE pickupType = PICKUP_TYPE::NOTHING;
    engine::Ref<engine::Transform> bulletTracePt;  // muzzle point: start and axes of the pellet rays
    engine::LayerMask hitLayer = 0;
    engine::LayerMask bulletMask = 0;
    engine::LayerMask liquidMask = 0;                        // set when created
    engine::LayerMask shootableAndSceneStaticLayerMask = 0;  // set when created
    int damage = 10;
    float projectileImpactForce = 5000;
    int force = 200;
    float range = 100;
    float fireRate = 0.097f;
    float inaccuracy = 0;
    int projectileCount = 1;
    float meleeSwingDelay = 0;
    bool semiAuto = false;
    bool burstFire = false;
    int burstShots = 3;
    float readyTime = 0.6f;
    bool hideTargeting = false;
    bool semiState = false;
    bool burstState = false;
    int burstShotsFired = 0;
    bool burstHold = false;
    float startTime = 0;
    float shootStartTime = -16;
    bool shooting = false;
    int hitCount = 0;
    engine::TemplateRef specialAmmo;
    std::string specialAmmo_Res;
    engine::Ref<engine::Transform> specialAmmoSpawnPt;
    bool specialAmmoUseRaycastCorrection = false;
    bool specialAmmoUseParentTransform = false;
    std::vector<engine::Ref<engine::GameObject>> rpgHideRocketAfterFiring;
    std::string fireSnd;
    bool automaticWeaponNeedStopFiringSound = false;
    const engine::AudioClip* fireSndClip = nullptr;
    engine::SoundHandle firingSndHandleForAutomaticWeapon;
    std::string noammoSnd;
    float noAmmoSoundTimeMark = 0;
    bool isWarmUpModel = false;
    bool isInitialisedFireOneShot = false;  // the warm-up copy's first shot only marks itself

    // --- ammunition and reload
    int bulletsLeft = 0;
    int bulletsPerClip = 30;
    int ammo = 150;
    int maxAmmo = 999;
    int bulletsToReload = 50;
    float reloadDuration = 0;
    float reloadAnimSpeed = 1.15f;
    bool reloadDontUseCrossFade = false;
    std::string reloadSnd;
    bool useCameraShakeWhenReloading = true;
    engine::Ref<BCustomReloadSequence> customReloadSequence;
    RLS reload_state = RLS::IDLE;
    bool isStillDoingCustomReloading = false;
    float reloadingTimeMark = 0;
    engine::SoundHandle soundResultReload;
    float dropTimer = 1;
    bool isDropTimerActivated = false;

    // Set by the switcher on a pickup hand-over: the trigger counts as
    // released until it is seen released.
    static inline bool justSwitchNeedToWaitForFiringOff = false;
    // The shared bullet tracer, emitting one particle per pellet when set.
    static inline engine::Ref<engine::Transform> bulletTracerPsTrans;
    static inline engine::Ref<engine::ParticleSystem> bulletTracerPs;

    // Filled in place before each call that takes them: the shot allocates nothing.
    static inline ProjectileShotData projectileShotData_{};
    static inline BulletImpactData bulletImpactData_{};
    static inline BulletLeftData bulletLeftData_{};
    static inline AmmoLeftData ammoLeftData_{};
    static inline StartReloadingData startReloadingData_{};
    static inline EndReloadingData endReloadingData_{};
    static inline ReloadingProgressData reloadingProgressData_{};

    static constexpr const char* PROJECTILE_POOL = "Projectiles";

    void Fire();
    void Bang();
    void FireOneShot();
    void HitObject(const engine::RaycastHit& hit, const engine::Vec3& direction);
    void PlayNoAmmoSound();

    int CheckAmmoRemainingAndComputeAmountToAddToClip() const;
    void FillClipWithAmmo();
    void FillClipWithAmmoOverClip();
    void AddToClip(int howMany);
    void DoReload();
    void UpdateReloadSequence();
    void DoCancelReload();
    void PushDisplays();

    void Handle(ReloadWeaponCommandData) override { DoReload(); }
    void Handle(WeaponUiEnableData) override { PushDisplays(); }
    engine::GameObject* GetGameObject() override { return &gameObject(); }

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void Update() override;

private:
    void TriggerAndFireMode();
    void BurstContinuation();
    void DropToPistol();
    void RefillOrReload();
    void LaunchSpecialAmmo();
    void PushBulletDisplay();
    bool Reloading() const { return reload_state != RLS::IDLE || isStillDoingCustomReloading; }

    engine::Ref<engine::Transform> myTransform, mainCamTransform;
    int cancelReloadSub_ = 0;
};
