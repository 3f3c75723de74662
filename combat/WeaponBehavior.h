#pragma once
// One weapon model of the player: reads the trigger from WeaponFiringSystem,
// fires by its fire mode and rate, casts the pellet rays from its muzzle and
// hands each hit to what it finds on the hit object, then casts the camera
// rays that push bodies. Keeps the clip and the reserve and runs the drop to
// the pistol (pickup rule set) or the timed reload (inventory rule set).
// Also its presentation (kick, muzzle flash, firing and reload animations,
// gun smoothing), the spent shells it ejects and the hidden warm-up copy that
// runs each costly path once at load time.
#include "engine/audio/Audio.h"
#include "engine/audio/SoundGroup.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Types.h"
#include "engine/data/TemplateRef.h"
#include "engine/physics/RaycastHit.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/CombatMessages.h"
#include "framework/messages/WeaponMessages.h"
#include <array>
#include <map>
#include <string>
#include <vector>

namespace engine {
class Animation;
class Light;
class ParticleSystem;
class Renderer;
class Transform;
class GameObject;
}  // namespace engine

class ParticleSystemPlayer;
class WeaponEffects;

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
    engine::AudioClip fireSndClip;  // an empty name plays nothing
    engine::SoundHandle firingSndHandleForAutomaticWeapon;
    std::string noammoSnd;
    float noAmmoSoundTimeMark = 0;
    bool isWarmUpModel = false;
    engine::Ref<WeaponEffects> WeaponEffectsComponent;  // the scene's surface table, found when created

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

    // --- presentation (editor values unless noted)
    engine::Ref<engine::Animation> AnimationComponent;  // on the weapon's own object: the sprint clips
    engine::Ref<engine::GameObject> weaponMesh;
    engine::Ref<engine::Animation> WeaponAnimationComponent;  // on weaponMesh: "Fire", "Reload", "Ready"
    float fireAnimSpeed = 1;
    float fireCrossFadeTime = 0.35f;
    bool fireAnimationIsLoopType = false;
    bool needStopLoopingWhenRelease = false;
    std::string sndLoopEnd;
    engine::Ref<engine::ParticleSystem> specialWeaponFx;
    engine::Ref<engine::GameObject> specialWeaponFxObj;
    bool PistolSprintAnim = false;
    engine::Ref<ParticleSystemPlayer> newMuzzleFlash;
    engine::Ref<engine::Transform> muzzleFlash;  // the mesh flash, lit by the warm-up copy only
    engine::Ref<engine::Renderer> muzzleRendererComponent;
    engine::Color muzzleFlashColor{1, 1, 1, 0};
    float muzzleFlashReduction = 6.5f;  // set when created from the fire mode
    engine::Ref<engine::GameObject> muzzleLightObj;
    engine::Ref<engine::Light> muzzleLightComponent;
    float muzzleLightDelay = 0.1f;
    float muzzleLightReduction = 100;
    float kickUp = 7;
    float kickSide = 2;
    float kickUpAmt = 0, kickSideAmt = 0;
    engine::Quat kickRotation = engine::kIdentity;
    engine::Vec3 gunAnglesTarget{0, 0, 0};
    engine::Vec3 gunAngles{0, 0, 0};
    engine::Vec3 gunAngleVel{0, 0, 0};
    engine::Ref<engine::ParticleSystem> shellPS;  // one spent-shell particle per shot
    std::string shellPrefabRB_Res, shellPrefabMesh_Res, bulletTracePrefab_Res;  // names under "include/"
    engine::TemplateRef bulletTracePrefab;
    std::map<std::string, bool> isInitialised;  // the warm-up copy's marks

    // --- spent shells
    static constexpr int MAX_SHELL = 10;
    engine::TemplateRef shellPrefabRB;    // the physics body (ring pool)
    engine::TemplateRef shellPrefabMesh;  // its visual twin (ring pool)
    engine::Ref<engine::Transform> shellEjectPosition;
    engine::Ref<engine::Transform> shellEjectPositionZoom;
    engine::Ref<engine::Transform> shellEjectPos;  // used by the last ejection
    engine::Ref<engine::GameObject> shell, shell2;
    engine::Vec3 shellScale{1, 1, 1};
    engine::Vec3 shellEjectDirection{0, 0, 0};
    float shellForce = 0.2f;
    float shellUp = 0.75f;
    float shellSide = 1;
    float shellForward = 0.1f;
    float shellRotateUp = 0.25f;
    float shellRotateSide = 0.25f;
    int shellDuration = 5;
    float shellEjectDelay = 0;
    std::array<float, MAX_SHELL> shellEjectionTimerList{};
    int shellEjectionStart = 0, shellEjectionEnd = 0;  // only grow; the slot is the counter mod MAX_SHELL

    // Set by the switcher on a pickup hand-over: the trigger counts as
    // released until it is seen released.
    static inline bool justSwitchNeedToWaitForFiringOff = false;
    // The shared bullet tracer, taken by every weapon before its first frame;
    // it turns to each pellet's hit and emits one particle per pellet.
    static inline engine::Ref<engine::GameObject> bulletTracer;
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
    // Hands a reload's progress to the level's reloading display, when it has one.
    static void ShowReloadingProgress(const ReloadingProgressData& data);

    void Kick();
    void FiringAnimation();
    void StopLoopingAutomaticWeapon();
    void MuzzFlash();  // the mesh flash and light (warm-up copy)
    void StartReloadAnimation();
    void PlayReloadSound();
    void StopReloadSound();

    void EjectShell();
    // Queues an ejection due `shellEjectDelay` after `t`; false while
    // MAX_SHELL are pending.
    bool QueueShellEjection(float t);

    void Handle(ReloadWeaponCommandData) override { DoReload(); }
    // A display that became active asks for the counts. The hidden warm-up
    // copy never listens: its counts are not the player's.
    void Handle(WeaponUiEnableData) override { PushDisplays(); }
    engine::GameObject* GetGameObject() override { return &gameObject(); }

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void Start() override;
    void Update() override;

private:
    void LoadIncludeTemplate(engine::TemplateRef& field, const std::string& name, const char* fieldName);
    void MuzzleFades();
    void GunSmoothing();
    void EjectDueShells();
    void WarmUp();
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
