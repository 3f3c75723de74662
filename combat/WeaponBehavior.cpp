/*
 * Runs one weapon from trigger to reload. Update reads the shared trigger, picks semi-automatic,
 * burst or automatic fire, and funnels each attempt through Fire, which checks fire rate, reload
 * and ammunition before Bang spends a round and FireOneShot casts the rays. Reloading is a
 * separate state machine: DoReload only arms it, and UpdateReloadSequence advances it by one state
 * per frame, either by the weapon's own timer or through a custom sequence. The static holders,
 * message subscriptions and displays belong to the weapon in hand, so OnActivate claims them and
 * OnDeactivate lets them go. A hidden warm-up copy runs the same code once to pay first-use costs,
 * with its ammunition untouched.
 */
#include "combat/WeaponBehavior.h"

#include "combat/BulletImpactFxSystem.h"
#include "combat/Destructable.h"
#include "combat/ShellEjection.h"
#include "combat/WeaponEffects.h"
#include "combat/WeaponFiringSystem.h"
#include "combat/WeaponPickupSystem.h"
#include "combat/WeaponPickups.h"
#include "combat/WeaponPresentation.h"
#include "combat/WeaponStatics.h"
#include "combat/WeaponSwitchSystem.h"
#include "engine/anim/Animation.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "engine/data/Resources.h"
#include "engine/fx/Light.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/pool/PoolManager.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/routines/Routine.h"
#include "framework/FastAudioManager.h"
#include "framework/FastPoolManager.h"
#include "framework/FastTag.h"
#include "framework/GameplaySetting.h"
#include "framework/IShotReceivers.h"
#include "framework/WeaponDisplays.h"
#include <algorithm>
#include <limits>

using engine::RaycastHit;
using engine::Time;
using engine::Transform;
using engine::Vec3;

namespace {
// Two rule sets choose what an empty clip leads to. Under a setting that matches neither,
// RefillOrReload does nothing by itself.
bool PickupRules() { return GameplaySetting::weaponPickupMechanism == WEAPON_PICKUP_MECHANISM::PICKUP_REPLACES_CURRENT; }
bool InventoryRules() { return GameplaySetting::weaponPickupMechanism == WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY; }

int TintColorId() {
    // Looked up once on first use, since the fades need it every frame.
    static const int id = engine::Shader::PropertyToID("_TintColor");
    return id;
}

// A pitch that stretches a sound of `length` seconds over `duration`; plain
// time-scale pitch when either is unknown, so nothing divides by zero.
float FitPitch(float length, float duration) {
    const float scale = Time::timeScale();
    // Written as negated comparisons so that a NaN also falls back to the plain scale.
    if (!(length > 0) || !(duration > 0)) return scale;
    // A 2 s sound over a 4 s duration gives 0.5, half speed, at normal time scale.
    return length / duration * scale;
}

// The hidden warm-up copy switches itself off once its first uses are paid.
engine::Routine SwitchOffAfter(engine::Ref<engine::GameObject> obj, float seconds) {
    co_await engine::WaitForSeconds(seconds);  // real seconds in the real-time segment
    // The object may have been destroyed during the wait, so the reference is asked again.
    if (engine::GameObject* g = obj.Get()) g->SetActive(false);
}
}  // namespace

void WeaponBehavior::OnCreate() {
    // The shot mask without layer 18. FireOneShot casts with it from a point on water to find what
    // lies below.
    liquidMask = bulletMask & ~(1 << 18);
    // A shot time before zero keeps the fire-rate test from refusing a shot right at the start:
    // with a rate of 0.1 s the first shot is allowed from -0.9 on.
    shootStartTime = -1;
    shootableAndSceneStaticLayerMask = 0;
    // Layers missing from the project add nothing (GetMask would log each one).
    for (const char* name : {"Shootable", "SceneStatic", "ShootableDestructable"}) {
        const int layer = engine::Layers::NameToLayer(name);
        if (layer >= 0) shootableAndSceneStaticLayerMask |= (1 << layer);
    }
    myTransform = &transform();
    // Without a main camera this stays as it was; the kick and the camera rays test it for null,
    // and OnActivate looks again.
    if (engine::Camera* cam = engine::Camera::main()) mainCamTransform = &cam->transform();
    WeaponEffectsComponent = engine::Engine::Get().FindFirst<WeaponEffects>();

    // Presentation: templates by name, animation components, muzzle parts.
    LoadIncludeTemplate(shellPrefabRB, shellPrefabRB_Res, "shellPrefabRB");
    LoadIncludeTemplate(shellPrefabMesh, shellPrefabMesh_Res, "shellPrefabMesh");
    LoadIncludeTemplate(bulletTracePrefab, bulletTracePrefab_Res, "bulletTracePrefab");
    LoadIncludeTemplate(specialAmmo, specialAmmo_Res, "specialAmmo");
    AnimationComponent = GetComponent<engine::Animation>();
    if (engine::GameObject* mesh = weaponMesh.Get()) WeaponAnimationComponent = mesh->GetComponent<engine::Animation>();
    if (engine::Transform* flash = muzzleFlash.Get()) {
        muzzleRendererComponent = flash->GetComponent<engine::Renderer>();
        if (engine::GameObject* light = muzzleLightObj.Get()) muzzleLightComponent = light->GetComponent<engine::Light>();
    }
    // A swing delay of 0 stands for a weapon that is not melee; its flash and light begin switched
    // off, so MuzzleFades has nothing to do until they are lit.
    if (meleeSwingDelay == 0) {
        if (engine::Renderer* r = muzzleRendererComponent.Get()) r->SetEnabled(false);
        if (engine::Light* l = muzzleLightComponent.Get(); l && muzzleLightObj) l->SetEnabled(false);
    }
    // Alpha lost per second, with the pellet count deciding before semiAuto. A flash of alpha 0.5
    // fades in about 0.25 s, 0.14 s or 0.08 s.
    muzzleFlashReduction = projectileCount >= 2 ? 2.0f : semiAuto ? 3.5f : 6.5f;
    gunAngles = gunAnglesTarget;
    transform().SetLocalEulerAngles(gunAngles);
    if (engine::Animation* a = AnimationComponent.Get()) {
        if (engine::AnimationState* s = a->GetState("RifleSprinting"))
            s->speed = -1.5f;
        else
            engine::Log::Error("WeaponBehavior on \"{}\": its clip animation has no clip \"RifleSprinting\"",
                               gameObject().name());
        if (PistolSprintAnim)
            if (engine::AnimationState* s = a->GetState("PistolSprinting")) s->speed = -1.5f;
    }
    if (engine::Animation* a = WeaponAnimationComponent.Get()) {
        // These speeds are starting values: FiringAnimation sets the fire speed again on every
        // shot, and StartReloadAnimation fits the reload speed to the duration.
        if (engine::AnimationState* s = a->GetState("Fire")) s->speed = fireAnimSpeed;
        if (engine::AnimationState* s = a->GetState("Reload")) s->speed = reloadAnimSpeed;
    }

    if (meleeSwingDelay != 0)
        bulletsLeft = bulletsPerClip;
    else
        bulletsLeft = std::clamp(bulletsLeft, 0, std::max(0, bulletsPerClip));
    // The inner max keeps the upper bound at 0 or more even for a negative setting; std::clamp is
    // undefined when the bounds are reversed.
    ammo = std::clamp(ammo, 0, std::max(0, maxAmmo));
    bulletsToReload = std::clamp(bulletsToReload, 0, std::max(0, bulletsPerClip));
    // Last, because a sequence may take over WeaponAnimationComponent, which was found above.
    if (BCustomReloadSequence* seq = customReloadSequence.Get()) seq->Init(*this);
}

void WeaponBehavior::LoadIncludeTemplate(engine::TemplateRef& field, const std::string& name, const char* fieldName) {
    // A template assigned directly wins over the name, and an empty name means that the weapon
    // simply has no such part.
    if (!field.empty() || name.empty()) return;
    field = engine::Resources::LoadTemplate("include/" + name);
    if (field.empty())
        engine::Log::Warning("WeaponBehavior on \"{}\": {}_Res names \"include/{}\", which is not in resources/; "
                             "{} stays empty",
                             gameObject().name(), fieldName, name, fieldName);
}

void WeaponBehavior::Start() {
    // The shared tracer, for every weapon.
    if (BulletTracer* tracer = BulletTracer::Get()) {
        bulletTracer = &tracer->gameObject();
        bulletTracerPsTrans = &tracer->transform();
        bulletTracerPs = tracer->gameObject().GetComponentInChildren<engine::ParticleSystem>(true);
    }
    // After the tracer look-up, so that the rehearsed shot also uses the tracer.
    if (isWarmUpModel) WarmUp();
}

void WeaponBehavior::OnActivate() {
    // Counts activation from the previous frame, so the ready time that BurstContinuation checks
    // includes the current one.
    startTime = Time::time() - Time::deltaTime();
    myTransform = &transform();
    if (engine::Camera* cam = engine::Camera::main()) mainCamTransform = &cam->transform();
    if (engine::GameObject* mesh = weaponMesh.Get()) WeaponAnimationComponent = mesh->GetComponent<engine::Animation>();
    // Starts at the resting angles, so GunSmoothing does not swing in from where the weapon was
    // when put away.
    gunAngles = gunAnglesTarget;
    transform().SetLocalEulerAngles(gunAngles);
    isDropTimerActivated = false;
    // The hidden warm-up copy is active beside the weapon in hand: it leaves
    // the shared holders, the bus and the displays to that weapon.
    if (isWarmUpModel) return;

    WeaponFiringSystem::hideTargeting = hideTargeting;
    IronsightSystem::reloading = false;
    WeaponFiringSystem::useCameraShakeWhenReloading = useCameraShakeWhenReloading;
    // The zero test prevents a second subscription, which would leave the first one without an id
    // to remove it by.
    if (cancelReloadSub_ == 0) cancelReloadSub_ = WeaponFiringSystem::OnCancelReload.Add([this] { DoCancelReload(); });
    Quorvel::MessageSystem<ReloadWeaponCommandData>::AddListener(this);
    Quorvel::MessageSystem<WeaponUiEnableData>::AddListener(this);
    PushDisplays();
}

void WeaponBehavior::OnDeactivate() {
    if (cancelReloadSub_ != 0) WeaponFiringSystem::OnCancelReload.Remove(cancelReloadSub_);
    cancelReloadSub_ = 0;
    // Ends routines started under this object, among them the warm-up copy's delayed switch-off.
    engine::Scheduler::KillAll(&gameObject());
    Quorvel::MessageSystem<ReloadWeaponCommandData>::RemoveListener(this);
    Quorvel::MessageSystem<WeaponUiEnableData>::RemoveListener(this);
    // A reload cut short adds nothing; it starts anew when asked again.
    isStillDoingCustomReloading = false;
    // Cleared here so that the next activation does not resume at a stale timer; the default
    // reload moves ammunition only in its END state.
    reload_state = RLS::IDLE;
    if (BCustomReloadSequence* seq = customReloadSequence.Get())
        seq->CancelWeaponAnimateReload(*this);
    else
        DoCancelReload();  // the reload clip's end pose
    // The warm-up copy's reload was never shown; the panel may be the weapon in hand's.
    if (isWarmUpModel) return;
    if (IReloadingDisplay* ui = WeaponDisplays::Reloading()) ui->Handle(endReloadingData_);
}

void WeaponBehavior::Update() {
    if (isWarmUpModel) {
        // The hidden copy reads no trigger and keeps no ammunition rules: only
        // its own presentation fades, smoothing and queued shells run.
        if (Time::timeScale() <= 0) return;
        // The copy's shot, flash and shell were all started in WarmUp; this lets them run out.
        MuzzleFades();
        if (shootStartTime + 0.2f < Time::time()) shooting = false;
        GunSmoothing();
        EjectDueShells();
        return;
    }
    // 1. Pickup events of its own type add a clip's worth to the reserve.
    if (WeaponPickupSystem* pickups = WeaponPickupSystem::Instance()) {
        // Two waiting events for a weapon with 30 rounds per clip add 60 to the reserve. The
        // display is updated after each one.
        const int n = pickups->PollEventCount(pickupType);
        for (int i = 0; i < n; ++i) {
            ammo += bulletsPerClip;
            ammoLeftData_.value = ammo;
            WeaponDisplays::AmmoLeft(ammoLeftData_);
        }
    }
    // 2. A pickup hand-over waits for the trigger to be seen released.
    if (PickupRules() && !WeaponFiringSystem::firing) justSwitchNeedToWaitForFiringOff = false;
    // 3. Paused: nothing else runs, and the reload waits.
    if (Time::timeScale() <= 0) return;
    MuzzleFades();         // 4
    // Before the burst step, so a burst begun by this press fires its first shot in the same
    // frame.
    TriggerAndFireMode();  // 5
    BurstContinuation();   // 6
    if (shootStartTime + 0.2f < Time::time()) shooting = false;  // 7
    GunSmoothing();                                                // 8
    // True while the interval after a shot is still running, false once the next shot is allowed;
    // TargetHider reads it in that sense.
    WeaponFiringSystem::isReadyToFire = Time::time() < shootStartTime + fireRate;  // 9
    DropToPistol();          // 10
    // Before the reload step, so an automatic reload armed here starts in the same frame.
    RefillOrReload();        // 11
    EjectDueShells();        // 12
    UpdateReloadSequence();  // 13
}

void WeaponBehavior::MuzzleFades() {
    const float dt = Time::deltaTime();
    if (engine::Renderer* r = muzzleRendererComponent.Get(); muzzleFlash && r && r->enabled()) {
        // The renderer goes off one frame after the alpha has run out, so the last faded colour is
        // still applied.
        if (muzzleFlashColor.a <= 0) {
            r->SetEnabled(false);
        } else {
            muzzleFlashColor.a -= muzzleFlashReduction * dt;
            if (engine::Material* m = r->material()) m->SetColor(TintColorId(), muzzleFlashColor);
        }
    }
    // The light keeps full strength for muzzleLightDelay after the shot, then dims steadily; once
    // it reaches zero the light is disabled instead of going further down.
    if (engine::Light* l = muzzleLightComponent.Get(); muzzleLightObj && l && l->enabled()) {
        if (l->intensity <= 0)
            l->SetEnabled(false);
        else if (Time::time() > shootStartTime + muzzleLightDelay)
            l->intensity -= muzzleLightReduction * dt;
    }
}

void WeaponBehavior::GunSmoothing() {
    // The smoothed frame time evens out jitter. Zero is refused because SmoothDamp divides by it.
    const float dt = Time::smoothDeltaTime();
    // Held still for the first half second of a level, while it settles.
    if (!(dt > 0) || Time::timeSinceLevelLoad() <= 0.5f) return;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Each axis keeps its own speed in gunAngleVel between frames. The angle version takes the
    // short way round, so 350 to 10 degrees is a turn of 20.
    gunAngles.x = engine::math::SmoothDampAngle(gunAngles.x, gunAnglesTarget.x, gunAngleVel.x, 0.14f, kInf, dt);
    gunAngles.y = engine::math::SmoothDampAngle(gunAngles.y, gunAnglesTarget.y, gunAngleVel.y, 0.14f, kInf, dt);
    gunAngles.z = engine::math::SmoothDampAngle(gunAngles.z, gunAnglesTarget.z, gunAngleVel.z, 0.14f, kInf, dt);
    transform().SetLocalEulerAngles(gunAngles);
}

void WeaponBehavior::TriggerAndFireMode() {
    // Also taken while a freshly picked-up weapon waits for the release, so a trigger held through
    // the hand-over does not fire it.
    if (!WeaponFiringSystem::firing || justSwitchNeedToWaitForFiringOff) {
        // Both latches open on release; they are what limits a held trigger to one attempt or one
        // burst.
        burstHold = false;
        semiState = false;
        // Reached every frame without trigger, but it acts just once after a looping shot.
        StopLoopingAutomaticWeapon();
        return;
    }
    if (semiAuto) {
        // One attempt per press, used up even when the fire rate refuses it.
        if (!semiState) {
            Fire();
            semiState = true;
        }
    } else if (burstFire) {
        // burstHold outlasts burstState, so holding the trigger does not start a second burst.
        // burstState is not cleared on release, so a short press still gives the full burst.
        if (!burstState && !burstHold) {
            burstState = true;
            if (burstShotsFired < burstShots) burstHold = true;
        }
    } else {
        // Asked every frame while held; the fire-rate test in Fire sets the actual pace.
        Fire();
    }
}

void WeaponBehavior::BurstContinuation() {
    if (!burstState) return;
    // Cancelled while reloading at the sight, switching, sprinting, or within
    // the ready time after activation.
    bool sprinting = false;
    if (engine::Animation* a = AnimationComponent.Get())
        if (engine::AnimationState* s = a->GetState("RifleSprinting")) sprinting = s->normalizedTime() > 0.35f;
    if (IronsightSystem::reloading || WeaponSwitchSystem::switching || sprinting ||
        Time::time() < startTime + readyTime) {
        burstShotsFired = 0;
        burstState = false;
    }
    // The count rises in FireOneShot, so attempts refused by the fire rate cost nothing. With
    // burstShots at 3, attempts go on until 3 shots have left, and the burst then closes once the
    // trigger is released.
    if (burstShotsFired < burstShots) {
        Fire();
    } else if (!WeaponFiringSystem::firing) {
        burstShotsFired = 0;
        burstState = false;
    }
}

void WeaponBehavior::Fire() {
    // Comes first, so a held trigger between two shots neither fires nor clicks. After a shot at
    // 10.0 with a rate of 0.1 s, nothing passes before 10.1.
    if (Time::time() < shootStartTime + fireRate) return;
    if (Reloading()) return;
    if (bulletsLeft <= 0) {
        PlayNoAmmoSound();
        return;
    }
    Bang();
}

void WeaponBehavior::PlayNoAmmoSound() {
    // An automatic weapon calls this every frame while held empty; the mark allows one click per
    // 0.2 s.
    if (Time::time() - noAmmoSoundTimeMark > 0.2f) {
        engine::Audio::Play(noammoSnd, 1, Time::timeScale());
        noAmmoSoundTimeMark = Time::time();
    }
}

void WeaponBehavior::PushBulletDisplay() {
    bulletLeftData_.value = bulletsLeft;
    // The flag tells the display whether the pistol is in hand.
    WeaponDisplays::BulletLeft(bulletLeftData_, pickupType == PICKUP_TYPE::PISTOL);
}

void WeaponBehavior::Bang() {
    const float t = Time::time();
    // Taken before the display is pushed, so the shown count already includes this shot.
    if (!isWarmUpModel) bulletsLeft -= 1;
    PushBulletDisplay();
    FireOneShot();
    StopReloadSound();
    // Effects stay on between the shots of a held trigger; StopLoopingAutomaticWeapon switches
    // them off for weapons whose fire clip loops.
    if (engine::ParticleSystem* fx = specialWeaponFx.Get(); fx && !fx->emission.enabled) fx->emission.enabled = true;
    if (engine::GameObject* fxObj = specialWeaponFxObj.Get(); fxObj && !fxObj->activeSelf()) fxObj->SetActive(true);
    if (ParticleSystemPlayer* flash = newMuzzleFlash.Get()) flash->Play();
    if (engine::ParticleSystem* ps = shellPS.Get()) ps->Emit(1);
    shooting = true;
    // Set back by a twentieth of a frame, so the next shot falls due slightly early: with 0.02 s
    // frames the mark lies 0.001 s before now.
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
    // Turns the spawn point towards what the camera looks at, since it sits beside the line of
    // sight. On a miss beyond 300 units it keeps its current rotation.
    if (specialAmmoUseRaycastCorrection) {
        if (Transform* cam = mainCamTransform.Get()) {
            RaycastHit hit;
            if (engine::Physics::Raycast(cam->position(), cam->forward(), hit, 300, shootableAndSceneStaticLayerMask,
                                         engine::QueryTriggerInteraction::Collide))
                spawnPt->LookAt(hit.point);
        }
    }
    // Spawned after the turn above, because the projectile takes its direction from the spawn
    // point.
    engine::GameObject* inst = pool->Spawn(specialAmmo, spawnPt->position(), spawnPt->rotation());
    if (!inst) return;
    Transform& it = inst->transform();
    // Parenting for a moment gives the projectile the spawn point's scale as well as its pose; the
    // other branch sets position and rotation only.
    if (specialAmmoUseParentTransform) {
        it.SetParent(spawnPt, false);
        it.SetLocalPosition(Vec3(0, 0, 0));
        it.SetLocalRotation(engine::kIdentity);
        it.SetLocalScale(Vec3(1, 1, 1));
    } else {
        it.SetPositionAndRotation(spawnPt->position(), spawnPt->rotation());
    }
    // Released with its world pose kept, so it flies on its own and does not follow the weapon.
    it.SetParent(nullptr, true);
}

void WeaponBehavior::FireOneShot() {
    if (isWarmUpModel) {
        // The first call on the warm-up copy only sets the mark and returns; the later one,
        // through Bang, runs in full.
        bool& marked = isInitialised["FireOneShot"];
        if (!marked) {
            marked = true;
            return;
        }
    }
    // Hides the loaded round on the model at the moment the real one is launched.
    for (auto& obj : rpgHideRocketAfterFiring)
        if (engine::GameObject* g = obj.Get()) g->SetActive(false);
    if (!specialAmmo.empty()) LaunchSpecialAmmo();

    const float pitch = Time::timeScale();
    if (automaticWeaponNeedStopFiringSound) {
        engine::SoundHandle h = engine::Audio::Play(fireSnd, 1, pitch);
        // Kept only when the sound really plays, so a refused sound does not replace the handle
        // that StopLoopingAutomaticWeapon needs.
        if (h.isPlaying()) firingSndHandleForAutomaticWeapon = h;
    } else {
        if (!fireSndClip.name.empty()) FastAudioManager::PlayOneShot(&fireSndClip, isWarmUpModel ? 0.0f : 1.0f, pitch);
    }
    // Counts flesh hits within this one shot; HitObject uses it.
    hitCount = 0;

    Transform* muzzle = bulletTracePt.Get();
    if (!muzzle && projectileCount > 0) {
        engine::Log::Error("WeaponBehavior on \"{}\": no bulletTracePt, the shot casts no pellet", gameObject().name());
    }
    for (int p = 0; muzzle && p < projectileCount; ++p) {
        // With an inaccuracy of 0.05 a pellet strays by up to 0.05 per axis, about 2.9 degrees,
        // and about 4 degrees in a corner of the square.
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
            // Enemies are also searched upwards, since the ray may hit a child collider of the
            // body. Props and pickups must carry their component on the hit object itself.
            auto* toxic = ht->gameObject().GetComponentInParent<IToxicShotReceiver>();
            auto* enemy = ht->gameObject().GetComponentInParent<IEnemyShotReceiver>();
            auto* prop = ht->GetComponent<Destructable>();
            auto* pickup = ht->GetComponent<WeaponPickups>();
            if (toxic || enemy || prop || pickup) {
                // One shared record is refilled for every pellet, so all its fields are written
                // before a handler sees it.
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
        // A hit without a collider still gets an impact effect, with the neutral tag.
        bulletImpactData_.tag = col ? FastTagExtension::GetFastTag(*col) : FastTag::TAGS::NONE;
        bulletImpactData_.fxScale = Vec3(1, 1, 1);
        if (BulletImpactFxSystem* fx = BulletImpactFxSystem::Instance()) fx->Handle(bulletImpactData_);
    }
    FiringAnimation();
    Kick();
    // Counted whether or not a pellet hit; BurstContinuation compares it with burstShots.
    if (burstFire) burstShotsFired += 1;

    Transform* cam = mainCamTransform.Get();
    // The muzzle pellets above carried the damage; the camera rays below add pushes, impact
    // effects and bullet marks, and melee weapons skip them.
    if (meleeSwingDelay != 0 || !cam) return;
    for (int p = 0; p < projectileCount; ++p) {
        // Kick has already turned the camera, so these rays follow the kicked view.
        const Vec3 d = cam->forward();
        RaycastHit hit;
        if (!engine::Physics::Raycast(cam->position(), d, hit, range, bulletMask)) continue;
        Transform* ht = hit.transform();
        const bool water = ht && ht->gameObject().CompareTag("Water");
        const Vec3 point = hit.point;
        HitObject(hit, d);
        // The water surface gets its own effect, then a second ray goes on from that point in the
        // same direction and marks what lies below.
        if (water) {
            RaycastHit under;
            if (engine::Physics::Raycast(point, d, under, range, liquidMask)) HitObject(under, d);
        }
    }
}

void WeaponBehavior::HitObject(const RaycastHit& hit, const Vec3& direction) {
    // Only bodies under gravity are pushed. The divisor is 2 at a fixed step of 0.02 s, so a force
    // of 100 is applied as 50.
    if (engine::Rigidbody* rb = hit.rigidbody())
        if (rb->useGravity())
            rb->AddForceAtPosition(direction * static_cast<float>(force) / (Time::fixedDeltaTime() * 100), hit.point,
                                   engine::ForceMode::Force);
    engine::Collider* col = hit.collider();
    WeaponEffects* fx = WeaponEffectsComponent.Get();
    if (col && col->gameObject().CompareTag("Flesh")) {
        // One impact per shot on flesh, however many camera rays hit it.
        hitCount += 1;
        if (hitCount == 1 && fx) fx->ImpactEffects(hit, false);
    } else if (fx) {
        // Other surfaces get an effect and a mark for each ray; flesh gets no mark.
        fx->ImpactEffects(hit, false);
        fx->BulletMarks(hit);
    }
}

// --- presentation

void WeaponBehavior::Kick() {
    float up = kickUp, side = kickSide;
    if (meleeSwingDelay != 0) {
        up *= 1.75f;
        side *= 1.75f;
    }
    kickUpAmt = up;
    kickSideAmt = side;
    // With kickSide 2 and kickUp 7 the turn is drawn from -4 to 4 degrees sideways and from 10.5
    // to 14 upwards.
    const float s = engine::Random::Range(-2 * side, 2 * side);
    const float u = engine::Random::Range(1.5f * up, 2 * up);
    Transform* cam = mainCamTransform.Get();
    if (!cam) return;
    const Vec3 e = engine::math::ToEuler(cam->localRotation());
    kickRotation = engine::math::Euler(e - Vec3(u, s, 0));
    // Only a tenth of the way is taken at once, so a kick of 14 degrees moves the view by about
    // 1.4. Repeated shots add up because each starts from the current rotation.
    cam->SetLocalRotation(engine::math::Slerp(cam->localRotation(), kickRotation, 0.1f));
}

void WeaponBehavior::FiringAnimation() {
    // A looping clip runs on across shots and merely notes that it must be stopped on release; a
    // single clip is rewound so that quick shots each start at its beginning.
    engine::Animation* a = WeaponAnimationComponent.Get();
    if (fireAnimationIsLoopType)
        needStopLoopingWhenRelease = true;
    else if (a)
        a->Rewind("Fire");
    if (!a) return;
    if (engine::AnimationState* s = a->GetState("Fire")) s->speed = fireAnimSpeed;
    a->CrossFade("Fire", fireCrossFadeTime);
}

void WeaponBehavior::StopLoopingAutomaticWeapon() {
    if (!needStopLoopingWhenRelease) return;
    // Cleared at once, so the end sound and the fade back to the ready clip happen once per
    // release.
    needStopLoopingWhenRelease = false;
    if (engine::ParticleSystem* fx = specialWeaponFx.Get(); fx && fx->emission.enabled) fx->emission.enabled = false;
    if (engine::GameObject* fxObj = specialWeaponFxObj.Get(); fxObj && fxObj->activeSelf()) fxObj->SetActive(false);
    if (!sndLoopEnd.empty()) engine::Audio::Play(sndLoopEnd, 1);
    if (fireAnimationIsLoopType) {
        // The handle is valid only if a firing sound was kept, so weapons with plain one-shot
        // sounds skip this.
        if (firingSndHandleForAutomaticWeapon.valid()) firingSndHandleForAutomaticWeapon.Stop();
        if (engine::Animation* a = WeaponAnimationComponent.Get()) a->CrossFade("Ready", 0.6f);
    }
}

void WeaponBehavior::MuzzFlash() {
    Transform* flash = muzzleFlash.Get();
    if (!flash) return;
    if (engine::Light* l = muzzleLightComponent.Get(); l && muzzleLightObj) {
        l->SetEnabled(true);
        // Lights the flash that MuzzleFades then runs down; the light's fade starts from this
        // value.
        l->intensity = 8;
    }
    muzzleFlashColor = engine::Color(1, 1, 1, engine::Random::Range(0.4f, 0.5f));
    engine::Renderer* r = muzzleRendererComponent.Get();
    if (r)
        if (engine::Material* m = r->material()) m->SetColor(TintColorId(), muzzleFlashColor);
    // A random roll about the forward axis keeps successive flashes from looking alike.
    flash->SetLocalRotation(engine::math::AngleAxis(engine::Random::value() * 360, engine::kForward));
    if (r) r->SetEnabled(true);
}

void WeaponBehavior::StartReloadAnimation() {
    engine::Animation* a = WeaponAnimationComponent.Get();
    if (!a) return;
    engine::AnimationState* s = a->GetState("Reload");
    if (!s) {
        engine::Log::Error("WeaponBehavior on \"{}\": its weapon animation has no clip \"Reload\"", gameObject().name());
        return;
    }
    // DoCancelReload leaves the clip at its end, so a new reload has to rewind it.
    s->time = 0;
    // Stretched to last the reload; a zero duration keeps the clip's own speed.
    if (reloadDuration > 0) s->speed = s->length() / reloadDuration;
    if (reloadDontUseCrossFade)
        a->Play("Reload");
    else
        a->CrossFade("Reload", 0.35f);
}

void WeaponBehavior::PlayReloadSound() {
    if (reloadSnd.empty() || !engine::Audio::HasGroup(reloadSnd)) return;
    const float pitch = FitPitch(engine::Audio::ClipLength(reloadSnd), reloadDuration);
    // The handle is kept so that Bang can cut the sound; the warm-up copy plays at volume 0 and is
    // not heard.
    soundResultReload = engine::Audio::Play(reloadSnd, isWarmUpModel ? 0.0f : 1.0f, pitch);
}

void WeaponBehavior::StopReloadSound() {
    if (soundResultReload.isPlaying()) soundResultReload.Stop();
}

// --- spent shells

void WeaponBehavior::EjectShell() {
    // A shell is a pair, an unseen physics body and the mesh that trails it, so a weapon lacking
    // either template ejects nothing.
    if (shellPrefabRB.empty() || shellPrefabMesh.empty()) return;
    Transform* at = shellEjectPositionZoom && WeaponZoomSystem::zooming ? shellEjectPositionZoom.Get()
                                                                        : shellEjectPosition.Get();
    shellEjectPos = at;
    if (!at) {
        engine::Log::Error("WeaponBehavior on \"{}\": a shell needs shellEjectPosition", gameObject().name());
        return;
    }
    engine::GameObject* body = FastPoolManager::Spawn(shellPrefabRB, at->position(), at->rotation());
    engine::GameObject* twin = FastPoolManager::Spawn(shellPrefabMesh, at->position(), at->rotation());
    shell = body;
    shell2 = twin;
    if (!body || !twin) {
        // A template without a ring in the pool settings has nothing to hand out.
        engine::Log::Error("WeaponBehavior on \"{}\": the ring pool has no ring for \"{}\"", gameObject().name(),
                           body ? shellPrefabMesh.path : shellPrefabRB.path);
        return;
    }
    // Applied to the twin alone; the physics body keeps its own scale.
    twin->transform().SetLocalScale(shellScale);
    const float r1 = engine::Random::value();
    const float r2 = engine::Random::value();
    const float r3 = engine::Random::value();
    // Each axis varies by itself: sideways 0.7 to 1.1 times its setting, up 0.6 to 1.1 times and
    // forward 0.4 to 0.6 times.
    shellEjectDirection = Vec3(shellSide * (0.7f + 0.4f * r1), shellUp * (0.6f + 0.5f * r2),
                               shellForward * (0.4f + 0.2f * r3));
    engine::Rigidbody* rb = body->GetComponent<engine::Rigidbody>();
    if (rb) {
        // A body from the ring can still carry motion from its last flight, so it is stopped
        // before the new impulse.
        rb->SetKinematic(true);
        rb->SetAngularVelocity(Vec3(0));
        rb->SetVelocity(Vec3(0));
        rb->SetKinematic(false);
        rb->AddForce(transform().TransformDirection(shellEjectDirection) * shellForce, engine::ForceMode::Impulse);
    }
    if (ShellEjection* ej = body->GetComponent<ShellEjection>()) {
        // Set before the shell's first Update, where ShellEjection reads the weapon's spin and
        // duration and places the twin.
        ej->InitReference(this);
        ej->RigidbodyComponent = rb;
        ej->lerpShell = &twin->transform();
        ej->gunObj = &gameObject();
    }
    Transform* parent = shellEjectPosition ? shellEjectPosition->parent() : nullptr;
    // The pair first moves with the weapon; the first pass of ShellRemoval detaches it again.
    body->transform().SetParent(parent, true);
    twin->transform().SetParent(parent, true);
}

bool WeaponBehavior::QueueShellEjection(float t) {
    // Refuses when all slots are waiting: if MAX_SHELL were 8, start 4 and end 12 would be full.
    // Both counters only grow, and the modulo maps them to slots.
    if (shellEjectionEnd - shellEjectionStart > MAX_SHELL - 1) return false;
    shellEjectionTimerList[static_cast<std::size_t>(shellEjectionEnd % MAX_SHELL)] = t + shellEjectDelay;
    shellEjectionEnd += 1;
    return true;
}

void WeaponBehavior::EjectDueShells() {
    while (shellEjectionStart < shellEjectionEnd) {
        // Stops at the first shell not yet due, which relies on the times having been queued in
        // rising order. Several due shells leave in the same frame.
        if (!(Time::time() > shellEjectionTimerList[static_cast<std::size_t>(shellEjectionStart % MAX_SHELL)])) break;
        EjectShell();
        shellEjectionStart += 1;
    }
}

// --- the hidden warm-up copy

void WeaponBehavior::WarmUp() {
    (void)BulletImpactFxSystem::Instance();
    // Reset before the rehearsal, so that the first FireOneShot takes the mark-only path.
    isInitialised = {{"FireOneShot", false}, {"Reload", false}, {"SpawnShell", false}};
    FireOneShot();  // marks itself only
    if (IReloadingDisplay* ui = WeaponDisplays::Reloading()) {
        ui->Handle(startReloadingData_);
        ui->Handle(endReloadingData_);
        ui->Handle(reloadingProgressData_);
    }
    // Arms the reload if there is a reserve, and the call after it runs just the START state,
    // which touches the clip and the sound.
    DoReload();
    UpdateReloadSequence();
    if (BCustomReloadSequence* seq = customReloadSequence.Get()) {
        seq->StartSequence();
        seq->Progress(*this);
        seq->End();
    }
    isStillDoingCustomReloading = false;
    // Ends the rehearsed reload, which is never meant to finish; no rounds have moved.
    reload_state = RLS::IDLE;
    // Real time is used so that the copy also disappears while the game is paused.
    engine::Scheduler::Run(SwitchOffAfter(engine::Ref<engine::GameObject>(&gameObject()), 2.0f),
                           engine::Segment::RealtimeUpdate, &gameObject());

    MuzzFlash();
    Kick();
    if (Transform* cam = mainCamTransform.Get()) {
        // The spray of a camera shot, cast once and not used.
        const float a = engine::Random::Range(-inaccuracy, inaccuracy);
        const float b = engine::Random::Range(-inaccuracy, inaccuracy);
        const Vec3 spray = engine::math::Normalized(cam->forward() + a * cam->up() + b * cam->right());
        RaycastHit unused;
        (void)engine::Physics::Raycast(cam->position(), spray, unused, range, bulletMask);
    }
    FiringAnimation();
    EjectShell();
    StopReloadSound();
    // Now past the mark, so this is the full shot with its sound muted and no round spent.
    Bang();
    PlayReloadSound();
    engine::Log::Info("In VR, we will never use CameraAnimateReload");
    StartReloadAnimation();
    engine::Log::Info("Function initialised.");
}

// --- ammunition

void WeaponBehavior::PushDisplays() {
    ammoLeftData_.value = ammo;
    WeaponDisplays::AmmoLeft(ammoLeftData_);
    PushBulletDisplay();
}

void WeaponBehavior::ShowReloadingProgress(const ReloadingProgressData& data) {
    // Static, so that custom sequences can drive the same bar; without a panel nothing happens.
    if (IReloadingDisplay* ui = WeaponDisplays::Reloading()) ui->Handle(data);
}

int WeaponBehavior::CheckAmmoRemainingAndComputeAmountToAddToClip() const {
    // Can be negative: a clip size of 30 holding 60 rounds gives -30.
    return std::min(bulletsPerClip - bulletsLeft, ammo);
}

void WeaponBehavior::FillClipWithAmmo() {
    // A clip over its size (a pickup's extra clip) gives the excess back to the reserve.
    const int n = CheckAmmoRemainingAndComputeAmountToAddToClip();
    // With 4 of 30 loaded and 20 in reserve, n is 20, leaving 24 loaded and 0 in reserve. With 60
    // loaded, n is -30 and 30 rounds go back.
    ammo -= n;
    bulletsLeft += n;
    PushDisplays();
}

void WeaponBehavior::FillClipWithAmmoOverClip() {
    // Charges nothing to the reserve and may exceed the clip size; the next FillClipWithAmmo evens
    // it out.
    bulletsLeft += bulletsPerClip;
    PushDisplays();
}

void WeaponBehavior::AddToClip(int howMany) {
    // Limited by the reserve and never negative: 3 asked with 2 left moves 2. The clip size is not
    // checked, so the caller must not ask for more than fits.
    const int n = std::max(0, std::min(howMany, ammo));
    ammo -= n;
    bulletsLeft += n;
    PushDisplays();
}

void WeaponBehavior::DropToPistol() {
    if (!PickupRules()) return;
    if (!isDropTimerActivated) {
        // Only an emptied weapon other than the pistol starts this. The flag then holds until the
        // next activation.
        if (bulletsLeft > 0 || pickupType == PICKUP_TYPE::PISTOL) return;
        isDropTimerActivated = true;
        dropTimer = 0;
    }
    if (IDropToPistolDisplay* ui = WeaponDisplays::DropToPistol()) ui->UpdateProgress(1 - 2 * dropTimer);
    if (dropTimer > 0) {
        dropTimer -= Time::deltaTime();
    } else if (!WeaponFiringSystem::firing) {
        WeaponSwitchSystem::switchToSpecificWeaponType = PICKUP_TYPE::PISTOL;
        WeaponSwitchSystem::switchToSpecificWeaponTriggered = true;
    }
}

void WeaponBehavior::RefillOrReload() {
    if (PickupRules()) {
        // Under these rules the pistol never runs dry: it is refilled at once, with no reload and
        // no cost to the reserve.
        if (pickupType == PICKUP_TYPE::PISTOL && bulletsLeft <= 0) bulletsLeft = bulletsPerClip;
    } else if (InventoryRules()) {
        // DoReload refuses while the reserve is empty, so this is asked again each frame and
        // succeeds once ammunition has been picked up.
        if (!Reloading() && bulletsLeft <= 0) DoReload();
    }
}

void WeaponBehavior::DoReload() {
    // A request during a running reload is ignored, so repeated requests do not restart its timer.
    if (Reloading() || ammo <= 0) return;
    isStillDoingCustomReloading = false;
    reload_state = RLS::IDLE;
    // A custom sequence keeps its own time mark, so this one serves the built-in timer only.
    if (!customReloadSequence) reloadingTimeMark = Time::time();
    reload_state = RLS::START;
}

void WeaponBehavior::UpdateReloadSequence() {
    BCustomReloadSequence* seq = customReloadSequence.Get();
    // Handles one state per call, so even a reload of zero duration passes through START, PROGRESS
    // and END in three calls.
    switch (reload_state) {
        case RLS::START:
            if (IReloadingDisplay* ui = WeaponDisplays::Reloading()) ui->Handle(startReloadingData_);
            if (useCameraShakeWhenReloading) engine::Log::Info("In VR, we will never use CameraAnimateReload");
            if (seq) {
                seq->StartSequence();
            } else {
                StartReloadAnimation();
                PlayReloadSound();
                // A burst interrupted by the reload is dropped and does not continue afterwards.
                burstShotsFired = 0;
                burstState = false;
            }
            reload_state = RLS::PROGRESS;
            break;
        case RLS::PROGRESS:
            if (seq) {
                seq->Progress(*this);
                // Asked after Progress, so a sequence that finishes in this call moves on to END
                // without an extra one.
                isStillDoingCustomReloading = !seq->IsDone();
                if (seq->IsDone()) reload_state = RLS::END;
            } else {
                const float elapsed = Time::time() - reloadingTimeMark;
                // A zero duration reports a full bar rather than dividing by it.
                reloadingProgressData_.progress = reloadDuration > 0 ? elapsed / reloadDuration : 1.0f;
                if (IReloadingDisplay* ui = WeaponDisplays::Reloading()) ui->Handle(reloadingProgressData_);
                // A 2 s reload marked at 10.0 leaves this state on the first frame at or after
                // 12.0, and the clip is filled one call later.
                if (reloadDuration <= elapsed) reload_state = RLS::END;
            }
            break;
        case RLS::END:
            if (seq) {
                isStillDoingCustomReloading = false;
                seq->End();
            } else {
                // The built-in reload moves its ammunition only here; a custom sequence has
                // already added its own along the way.
                FillClipWithAmmo();
            }
            if (IReloadingDisplay* ui = WeaponDisplays::Reloading()) ui->Handle(endReloadingData_);
            reload_state = RLS::IDLE;
            break;
        case RLS::IDLE:
            break;
    }
}

void WeaponBehavior::DoCancelReload() {
    // The end pose of the reload clip.
    engine::Animation* a = WeaponAnimationComponent.Get();
    if (!a) return;
    if (engine::AnimationState* s = a->GetState("Reload")) {
        // Moves to the end before playing, so the weapon snaps to its finished pose instead of
        // replaying the reload.
        s->SetNormalizedTime(1);
        a->Play("Reload");
    }
}

SHAMBLE_ENUM(WeaponBehavior::RLS, {{"IDLE", 0}, {"START", 1}, {"PROGRESS", 2}, {"END", 3}});

// Run-time state such as reload_state, gunAngles and the shell queue is not listed here.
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
    // The _Res names are consulted in OnCreate only when the matching template field is empty.
    SHAMBLE_FIELD(specialAmmo_Res);
    SHAMBLE_FIELD(specialAmmoSpawnPt);
    SHAMBLE_FIELD(specialAmmoUseRaycastCorrection);
    SHAMBLE_FIELD(specialAmmoUseParentTransform);
    SHAMBLE_FIELD(rpgHideRocketAfterFiring);
    SHAMBLE_FIELD(fireSnd);
    SHAMBLE_FIELD(automaticWeaponNeedStopFiringSound);
    SHAMBLE_FIELD(noammoSnd);
    SHAMBLE_FIELD(isWarmUpModel);
    // OnCreate clamps the listed ammunition counts to their limits, and a melee weapon starts with
    // a full clip whatever is given here.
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
    SHAMBLE_FIELD(fireSndClip);
    SHAMBLE_FIELD(customReloadSequence);
    SHAMBLE_FIELD(AnimationComponent);
    SHAMBLE_FIELD(weaponMesh);
    SHAMBLE_FIELD(fireAnimSpeed);
    SHAMBLE_FIELD(fireCrossFadeTime);
    SHAMBLE_FIELD(fireAnimationIsLoopType);
    SHAMBLE_FIELD(sndLoopEnd);
    SHAMBLE_FIELD(specialWeaponFx);
    SHAMBLE_FIELD(specialWeaponFxObj);
    SHAMBLE_FIELD(PistolSprintAnim);
    SHAMBLE_FIELD(newMuzzleFlash);
    SHAMBLE_FIELD(muzzleFlash);
    SHAMBLE_FIELD(muzzleLightObj);
    SHAMBLE_FIELD(muzzleLightDelay);
    SHAMBLE_FIELD(muzzleLightReduction);
    SHAMBLE_FIELD(kickUp);
    SHAMBLE_FIELD(kickSide);
    SHAMBLE_FIELD(gunAnglesTarget);
    SHAMBLE_FIELD(shellPS);
    SHAMBLE_FIELD(shellPrefabRB_Res);
    SHAMBLE_FIELD(shellPrefabMesh_Res);
    SHAMBLE_FIELD(bulletTracePrefab_Res);
    SHAMBLE_FIELD(bulletTracePrefab);
    SHAMBLE_FIELD(shellPrefabRB);
    SHAMBLE_FIELD(shellPrefabMesh);
    SHAMBLE_FIELD(shellEjectPosition);
    SHAMBLE_FIELD(shellEjectPositionZoom);
    SHAMBLE_FIELD(shellScale);
    SHAMBLE_FIELD(shellForce);
    SHAMBLE_FIELD(shellUp);
    SHAMBLE_FIELD(shellSide);
    SHAMBLE_FIELD(shellForward);
    SHAMBLE_FIELD(shellRotateUp);
    SHAMBLE_FIELD(shellRotateSide);
    SHAMBLE_FIELD(shellDuration);
    SHAMBLE_FIELD(shellEjectDelay);
}

// The base has no fields of its own; a concrete sequence such as ShotgunReloadSequence lists its
// fields itself.
SHAMBLE_COMPONENT(BCustomReloadSequence) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatWeaponBehaviorTypes(engine::TypeRegistry& types) {
    types.Register<WeaponBehavior::RLS>();
    types.Register<WeaponBehavior>();
    types.Register<BCustomReloadSequence>();
}
// registered types (convert_registration.py): end
