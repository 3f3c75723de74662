#include "combat/WeaponBehavior.h"

#include "combat/BulletImpactFxSystem.h"
#include "combat/Destructable.h"
#include "combat/WeaponFiringSystem.h"
#include "combat/WeaponPickupSystem.h"
#include "combat/WeaponPickups.h"
#include "combat/WeaponSwitchSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/pool/PoolManager.h"
#include "engine/render/Camera.h"
#include "engine/routines/Routine.h"
#include <algorithm>
#include "enemies/Enemy.h"
#include "enemies/ToxicProjectileFlyTowardsCamera.h"
#include "framework/FastTag.h"
#include "game/FastAudioManager.h"
#include "game/GameplaySetting.h"
#include "game/HudDisplays.h"

using engine::RaycastHit;
using engine::Time;
using engine::Transform;
using engine::Vec3;

namespace {
bool PickupRules() { return GameplaySetting::weaponPickupMechanism == WEAPON_PICKUP_MECHANISM::PICKUP_REPLACES_CURRENT; }
bool InventoryRules() { return GameplaySetting::weaponPickupMechanism == WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY; }
}  // namespace

void WeaponBehavior::OnCreate() {
    liquidMask = bulletMask & ~(1 << 18);
    shootStartTime = -1;
    shootableAndSceneStaticLayerMask = 0;
    // Layers missing from the project add nothing (GetMask would log each one).
    for (const char* name : {"Shootable", "SceneStatic", "ShootableDestructable"}) {
        const int layer = engine::Layers::NameToLayer(name);
        if (layer >= 0) shootableAndSceneStaticLayerMask |= (1 << layer);
    }
    myTransform = &transform();
    if (engine::Camera* cam = engine::Camera::main()) mainCamTransform = &cam->transform();

    if (meleeSwingDelay != 0)
        bulletsLeft = bulletsPerClip;
    else
        bulletsLeft = std::clamp(bulletsLeft, 0, std::max(0, bulletsPerClip));
    ammo = std::clamp(ammo, 0, std::max(0, maxAmmo));
    bulletsToReload = std::clamp(bulletsToReload, 0, std::max(0, bulletsPerClip));
    if (BCustomReloadSequence* seq = customReloadSequence.Get()) seq->Init(*this);
}

void WeaponBehavior::OnActivate() {
    startTime = Time::time() - Time::deltaTime();
    WeaponFiringSystem::hideTargeting = hideTargeting;
    myTransform = &transform();
    if (engine::Camera* cam = engine::Camera::main()) mainCamTransform = &cam->transform();

    isDropTimerActivated = false;
    WeaponFiringSystem::useCameraShakeWhenReloading = useCameraShakeWhenReloading;
    if (cancelReloadSub_ == 0) cancelReloadSub_ = WeaponFiringSystem::OnCancelReload.Add([this] { DoCancelReload(); });
    Quorvel::MessageSystem<ReloadWeaponCommandData>::AddListener(this);
    Quorvel::MessageSystem<WeaponUiEnableData>::AddListener(this);
    PushDisplays();
}

void WeaponBehavior::OnDeactivate() {
    if (cancelReloadSub_ != 0) WeaponFiringSystem::OnCancelReload.Remove(cancelReloadSub_);
    cancelReloadSub_ = 0;
    engine::Scheduler::KillAll(&gameObject());
    Quorvel::MessageSystem<ReloadWeaponCommandData>::RemoveListener(this);
    Quorvel::MessageSystem<WeaponUiEnableData>::RemoveListener(this);
    // A reload cut short adds nothing; it starts anew when asked again.
    isStillDoingCustomReloading = false;
    reload_state = RLS::IDLE;
    if (BCustomReloadSequence* seq = customReloadSequence.Get()) seq->CancelWeaponAnimateReload(*this);
    // Without a sequence the reload clip's end pose belongs to the presentation code.
    if (ReloadingUI* ui = ReloadingUI::Instance()) ui->Handle(endReloadingData_);
}

void WeaponBehavior::Update() {
    // 1. Pickup events of its own type add a clip's worth to the reserve.
    if (WeaponPickupSystem* pickups = WeaponPickupSystem::Instance()) {
        const int n = pickups->PollEventCount(pickupType);
        for (int i = 0; i < n; ++i) {
            ammo += bulletsPerClip;
            ammoLeftData_.value = ammo;
            UpdateAmmoLeftUI::UpdateInstances(ammoLeftData_);
        }
    }
    // 2. A pickup hand-over waits for the trigger to be seen released.
    if (PickupRules() && !WeaponFiringSystem::firing) justSwitchNeedToWaitForFiringOff = false;
    // 3. Paused: nothing else runs, and the reload waits.
    if (Time::timeScale() <= 0) return;
    // 4. (muzzle flash and light fade: presentation)
    TriggerAndFireMode();  // 5
    BurstContinuation();   // 6
    if (shootStartTime + 0.2f < Time::time()) shooting = false;  // 7
    // 8. (gun smoothing: presentation)
    WeaponFiringSystem::isReadyToFire = Time::time() < shootStartTime + fireRate;  // 9
    DropToPistol();     // 10
    RefillOrReload();   // 11
    // 12. (shell ejection: shells)
    UpdateReloadSequence();  // 13
}

void WeaponBehavior::TriggerAndFireMode() {
    if (!WeaponFiringSystem::firing || justSwitchNeedToWaitForFiringOff) {
        burstHold = false;
        semiState = false;
        // (the looping fire presentation stops here: presentation)
        return;
    }
    if (semiAuto) {
        // One attempt per press, used up even when the fire rate refuses it.
        if (!semiState) {
            Fire();
            semiState = true;
        }
    } else if (burstFire) {
        if (!burstState && !burstHold) {
            burstState = true;
            if (burstShotsFired < burstShots) burstHold = true;
        }
    } else {
        Fire();
    }
}

void WeaponBehavior::BurstContinuation() {
    if (!burstState) return;
    // Cancelled while switching or within the ready time after activation.
    // (The iron-sight reload flag and the sprint clip are checked by the
    // presentation code once it exists.)
    if (WeaponSwitchSystem::switching || Time::time() < startTime + readyTime) {
        burstShotsFired = 0;
        burstState = false;
    }
    if (burstShotsFired < burstShots) {
        Fire();
    } else if (!WeaponFiringSystem::firing) {
        burstShotsFired = 0;
        burstState = false;
    }
}

void WeaponBehavior::Fire() {
    if (Time::time() < shootStartTime + fireRate) return;
    if (Reloading()) return;
    if (bulletsLeft <= 0) {
        PlayNoAmmoSound();
        return;
    }
    Bang();
}

void WeaponBehavior::PlayNoAmmoSound() {
    if (Time::time() - noAmmoSoundTimeMark > 0.2f) {
        engine::Audio::Play(noammoSnd, 1, Time::timeScale());
        noAmmoSoundTimeMark = Time::time();
    }
}

void WeaponBehavior::PushBulletDisplay() {
    bulletLeftData_.value = bulletsLeft;
    UpdateBulletLeftUI::UpdateInstances(bulletLeftData_, pickupType == PICKUP_TYPE::PISTOL);
}

void WeaponBehavior::Bang() {
    const float t = Time::time();
    if (!isWarmUpModel) bulletsLeft -= 1;
    PushBulletDisplay();
    FireOneShot();
    if (soundResultReload.isPlaying()) soundResultReload.Stop();
    // (special weapon effect, muzzle-flash particles, shell particle: presentation)
    shooting = true;
    shootStartTime = t - Time::deltaTime() / 20;
}

void WeaponBehavior::LaunchSpecialAmmo() {
    Transform* spawnPt = specialAmmoSpawnPt.Get();
    engine::PoolRegistry& pools = engine::PoolManager::Pools();
    engine::Pool* pool = pools.Find(PROJECTILE_POOL);
    if (!spawnPt || !pool) {
        // A template without its spawn point or pool cannot launch anything;
        // the rest of the shot goes on.
        engine::Log::Error("WeaponBehavior on \"{}\": special ammunition needs {}", gameObject().name(),
                           spawnPt ? "the pool \"Projectiles\"" : "specialAmmoSpawnPt");
        return;
    }
    if (specialAmmoUseRaycastCorrection) {
        if (Transform* cam = mainCamTransform.Get()) {
            RaycastHit hit;
            if (engine::Physics::Raycast(cam->position(), cam->forward(), hit, 300, shootableAndSceneStaticLayerMask,
                                         engine::QueryTriggerInteraction::Collide))
                spawnPt->LookAt(hit.point);
        }
    }
    engine::GameObject* inst = pool->Spawn(specialAmmo, spawnPt->position(), spawnPt->rotation());
    if (!inst) return;
    Transform& it = inst->transform();
    if (specialAmmoUseParentTransform) {
        it.SetParent(spawnPt, false);
        it.SetLocalPosition(Vec3(0, 0, 0));
        it.SetLocalRotation(engine::kIdentity);
        it.SetLocalScale(Vec3(1, 1, 1));
    } else {
        it.SetPositionAndRotation(spawnPt->position(), spawnPt->rotation());
    }
    it.SetParent(nullptr, true);
}

void WeaponBehavior::FireOneShot() {
    if (isWarmUpModel && !isInitialisedFireOneShot) {
        isInitialisedFireOneShot = true;
        return;
    }
    for (auto& obj : rpgHideRocketAfterFiring)
        if (engine::GameObject* g = obj.Get()) g->SetActive(false);
    if (!specialAmmo.empty()) LaunchSpecialAmmo();

    const float pitch = Time::timeScale();
    if (automaticWeaponNeedStopFiringSound) {
        engine::SoundHandle h = engine::Audio::Play(fireSnd, 1, pitch);
        if (h.isPlaying()) firingSndHandleForAutomaticWeapon = h;
    } else {
        FastAudioManager::PlayOneShot(fireSndClip, isWarmUpModel ? 0.0f : 1.0f, pitch);
    }
    hitCount = 0;

    Transform* muzzle = bulletTracePt.Get();
    if (!muzzle && projectileCount > 0) {
        engine::Log::Error("WeaponBehavior on \"{}\": no bulletTracePt, the shot casts no pellet", gameObject().name());
    }
    for (int p = 0; muzzle && p < projectileCount; ++p) {
        const float a = engine::Random::Range(-inaccuracy, inaccuracy);
        const float b = engine::Random::Range(-inaccuracy, inaccuracy);
        // A square spread on the plane one unit ahead of the muzzle.
        const Vec3 dir = glm::normalize(muzzle->forward() + a * muzzle->up() + b * muzzle->right());
        RaycastHit hit;
        const bool didHit = engine::Physics::Raycast(muzzle->position(), dir, hit, 1000, hitLayer);
        if (didHit)
            if (Transform* tr = bulletTracerPsTrans.Get()) tr->LookAt(hit.point);
        if (engine::ParticleSystem* ps = bulletTracerPs.Get()) ps->Emit(1);
        if (!didHit) continue;

        Transform* ht = hit.transform();
        engine::Collider* col = hit.collider();
        if (ht) {
            auto* toxic = ht->gameObject().GetComponentInParent<ToxicProjectileFlyTowardsCamera>();
            auto* enemy = ht->gameObject().GetComponentInParent<Enemy>();
            auto* prop = ht->GetComponent<Destructable>();
            auto* pickup = ht->GetComponent<WeaponPickups>();
            if (toxic || enemy || prop || pickup) {
                projectileShotData_.origin = muzzle->position();
                projectileShotData_.damage = static_cast<float>(damage);
                projectileShotData_.impactForce = projectileImpactForce;
                projectileShotData_.hitInfo = hit;
                // Each handler takes its own copy (destruction waits for the
                // end of the frame, so all four stay valid here).
                if (enemy) enemy->Handle(projectileShotData_);
                if (toxic) toxic->Handle(projectileShotData_);
                if (prop) prop->Handle(projectileShotData_);
                if (pickup) WeaponPickupsExtension::Handle(*pickup);
            }
        }
        bulletImpactData_.point = hit.point;
        bulletImpactData_.normal = hit.normal;
        bulletImpactData_.tag = col ? FastTagExtension::GetFastTag(*col) : FastTag::TAGS::NONE;
        bulletImpactData_.fxScale = Vec3(1, 1, 1);
        if (BulletImpactFxSystem* fx = BulletImpactFxSystem::Instance()) fx->Handle(bulletImpactData_);
    }
    // 7-8. (firing animation and camera kick: presentation)
    if (burstFire) burstShotsFired += 1;

    Transform* cam = mainCamTransform.Get();
    if (meleeSwingDelay != 0 || !cam) return;
    for (int p = 0; p < projectileCount; ++p) {
        const Vec3 d = cam->forward();
        RaycastHit hit;
        if (!engine::Physics::Raycast(cam->position(), d, hit, range, bulletMask)) continue;
        Transform* ht = hit.transform();
        const bool water = ht && ht->gameObject().CompareTag("Water");
        const Vec3 point = hit.point;
        HitObject(hit, d);
        if (water) {
            RaycastHit under;
            if (engine::Physics::Raycast(point, d, under, range, liquidMask)) HitObject(under, d);
        }
    }
}

void WeaponBehavior::HitObject(const RaycastHit& hit, const Vec3& direction) {
    if (engine::Rigidbody* rb = hit.rigidbody())
        if (rb->useGravity())
            rb->AddForceAtPosition(direction * static_cast<float>(force) / (Time::fixedDeltaTime() * 100), hit.point,
                                   engine::ForceMode::Force);
    engine::Collider* col = hit.collider();
    if (col && col->gameObject().CompareTag("Flesh")) hitCount += 1;
    // Impact effects and bullet marks belong to the weapon-effects component,
    // which is added with the shells; until then a hit only pushes.
}

// --- ammunition

void WeaponBehavior::PushDisplays() {
    ammoLeftData_.value = ammo;
    UpdateAmmoLeftUI::UpdateInstances(ammoLeftData_);
    PushBulletDisplay();
}

int WeaponBehavior::CheckAmmoRemainingAndComputeAmountToAddToClip() const {
    return std::min(bulletsPerClip - bulletsLeft, ammo);
}

void WeaponBehavior::FillClipWithAmmo() {
    // A clip already over its size takes nothing (and gives nothing back).
    const int n = std::max(0, CheckAmmoRemainingAndComputeAmountToAddToClip());
    ammo -= n;
    bulletsLeft += n;
    PushDisplays();
}

void WeaponBehavior::FillClipWithAmmoOverClip() {
    bulletsLeft += bulletsPerClip;
    PushDisplays();
}

void WeaponBehavior::AddToClip(int howMany) {
    const int n = std::max(0, std::min(howMany, ammo));
    ammo -= n;
    bulletsLeft += n;
    PushDisplays();
}

void WeaponBehavior::DropToPistol() {
    if (!PickupRules()) return;
    if (!isDropTimerActivated) {
        if (bulletsLeft > 0 || pickupType == PICKUP_TYPE::PISTOL) return;
        isDropTimerActivated = true;
        dropTimer = 0;
    }
    if (ChangeToPistolUI* ui = ChangeToPistolUI::Instance()) ui->UpdateProgress(1 - 2 * dropTimer);
    if (dropTimer > 0) {
        dropTimer -= Time::deltaTime();
    } else if (!WeaponFiringSystem::firing) {
        WeaponSwitchSystem::switchToSpecificWeaponType = PICKUP_TYPE::PISTOL;
        WeaponSwitchSystem::switchToSpecificWeaponTriggered = true;
    }
}

void WeaponBehavior::RefillOrReload() {
    if (PickupRules()) {
        if (pickupType == PICKUP_TYPE::PISTOL && bulletsLeft <= 0) bulletsLeft = bulletsPerClip;
    } else if (InventoryRules()) {
        if (!Reloading() && bulletsLeft <= 0) DoReload();
    }
}

void WeaponBehavior::DoReload() {
    if (Reloading() || ammo <= 0) return;
    isStillDoingCustomReloading = false;
    reload_state = RLS::IDLE;
    if (!customReloadSequence) reloadingTimeMark = Time::time();
    reload_state = RLS::START;
}

void WeaponBehavior::UpdateReloadSequence() {
    BCustomReloadSequence* seq = customReloadSequence.Get();
    switch (reload_state) {
        case RLS::START:
            if (ReloadingUI* ui = ReloadingUI::Instance()) ui->Handle(startReloadingData_);
            if (useCameraShakeWhenReloading) engine::Log::Info("In VR, we will never use CameraAnimateReload");
            if (seq) {
                seq->StartSequence();
            } else {
                // (reload clip and reload sound: presentation)
                burstShotsFired = 0;
                burstState = false;
            }
            reload_state = RLS::PROGRESS;
            break;
        case RLS::PROGRESS:
            if (seq) {
                seq->Progress(*this);
                isStillDoingCustomReloading = !seq->IsDone();
                if (seq->IsDone()) reload_state = RLS::END;
            } else {
                const float elapsed = Time::time() - reloadingTimeMark;
                // A zero duration reports a full bar rather than dividing by it.
                reloadingProgressData_.progress = reloadDuration > 0 ? elapsed / reloadDuration : 1.0f;
                if (ReloadingUI* ui = ReloadingUI::Instance()) ui->Handle(reloadingProgressData_);
                if (reloadDuration <= elapsed) reload_state = RLS::END;
            }
            break;
        case RLS::END:
            if (seq) {
                isStillDoingCustomReloading = false;
                seq->End();
            } else {
                FillClipWithAmmo();
            }
            if (ReloadingUI* ui = ReloadingUI::Instance()) ui->Handle(endReloadingData_);
            reload_state = RLS::IDLE;
            break;
        case RLS::IDLE:
            break;
    }
}

void WeaponBehavior::DoCancelReload() {
    // The reload clip's end pose is shown by the presentation code.
}

SHAMBLE_ENUM(WeaponBehavior::RLS, {{"IDLE", 0}, {"START", 1}, {"PROGRESS", 2}, {"END", 3}});

SHAMBLE_COMPONENT(WeaponBehavior) {
    SHAMBLE_FIELD(pickupType);
    SHAMBLE_FIELD(bulletTracePt);
    SHAMBLE_FIELD(hitLayer);
    SHAMBLE_FIELD(bulletMask);
    SHAMBLE_FIELD(damage);
    SHAMBLE_FIELD(projectileImpactForce);
    SHAMBLE_FIELD(force);
    SHAMBLE_FIELD(range);
    SHAMBLE_FIELD(fireRate);
    SHAMBLE_FIELD(inaccuracy);
    SHAMBLE_FIELD(projectileCount);
    SHAMBLE_FIELD(meleeSwingDelay);
    SHAMBLE_FIELD(semiAuto);
    SHAMBLE_FIELD(burstFire);
    SHAMBLE_FIELD(burstShots);
    SHAMBLE_FIELD(readyTime);
    SHAMBLE_FIELD(hideTargeting);
    SHAMBLE_FIELD(specialAmmo);
    SHAMBLE_FIELD(specialAmmo_Res);
    SHAMBLE_FIELD(specialAmmoSpawnPt);
    SHAMBLE_FIELD(specialAmmoUseRaycastCorrection);
    SHAMBLE_FIELD(specialAmmoUseParentTransform);
    SHAMBLE_FIELD(rpgHideRocketAfterFiring);
    SHAMBLE_FIELD(fireSnd);
    SHAMBLE_FIELD(automaticWeaponNeedStopFiringSound);
    SHAMBLE_FIELD(noammoSnd);
    SHAMBLE_FIELD(isWarmUpModel);
    SHAMBLE_FIELD(bulletsLeft);
    SHAMBLE_FIELD(bulletsPerClip);
    SHAMBLE_FIELD(ammo);
    SHAMBLE_FIELD(maxAmmo);
    SHAMBLE_FIELD(bulletsToReload);
    SHAMBLE_FIELD(reloadDuration);
    SHAMBLE_FIELD(reloadAnimSpeed);
    SHAMBLE_FIELD(reloadDontUseCrossFade);
    SHAMBLE_FIELD(reloadSnd);
    SHAMBLE_FIELD(useCameraShakeWhenReloading);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatWeaponBehaviorTypes(engine::TypeRegistry& types) {
    types.Register<WeaponBehavior::RLS>();
    types.Register<WeaponBehavior>();
}
// registered types (convert_registration.py): end
