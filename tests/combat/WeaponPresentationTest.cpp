/*
 * Runs whole weapons in a small scene and checks what a player sees and hears: camera kick,
 * flashes, tracers, shells, clips, sounds and surface effects. A test sets up a weapon while it is
 * inactive, activates it, then holds or releases the static trigger for a number of frames and
 * reads back the state of the components and the audio records. Frames last 1/60 s, so tick counts
 * stand for times. Setup order matters, because many values and links are settled when the weapon
 * becomes active, before the first tick.
 */
#include "WeaponFixture.h"

#include "combat/Destructable.h"
#include "combat/ShellEjection.h"
#include "combat/WeaponEffects.h"
#include "combat/ShotgunReloadSequence.h"
#include "combat/TargetController.h"
#include "combat/WeaponPresentation.h"
#include "engine/anim/Animation.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/data/Reflection.h"
#include "engine/data/SceneFile.h"
#include "engine/fx/Light.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "framework/GameplaySetting.h"
#include "framework/MessageSystem.h"
#include "framework/WeaponDisplays.h"

using engine::GameObject;
using engine::LogLevel;
using engine::Vec3;

namespace {

// An angle in (-180, 180].
float Signed(float degrees) { return degrees > 180 ? degrees - 360 : degrees; }

// Builds the parts a weapon drives. WeaponClips is meant for the setup callback of MakeWeapon,
// while the weapon is still inactive, so the clips are in place when it becomes active.
class WeaponPresentationTest : public WeaponTest {
protected:
    // A particle system that only emits when told to.
    engine::ParticleSystem* QuietParticles(GameObject* g) {
        // Automatic play and emission are off and anything already emitted is cleared, so a later
        // particle count is exactly what the weapon emitted.
        auto* ps = g->AddComponent<engine::ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->emission.enabled = false;
        ps->Stop(true, engine::ParticleStopBehavior::StopEmittingAndClear);
        return ps;
    }
    // The weapon mesh with its clip animation, as a child of the weapon.
    engine::Animation* WeaponClips(WeaponBehavior& w, std::vector<engine::AnimationClipInfo> clips) {
        // The mesh hangs under the weapon and is assigned to weaponMesh, which is where the weapon
        // finds its animation. Automatic play is off, so a running clip was started by the weapon.
        GameObject* mesh = Make("Mesh", &w.gameObject());
        auto* anim = mesh->AddComponent<engine::Animation>();
        anim->playAutomatically = false;
        anim->clips = std::move(clips);
        w.weaponMesh = mesh;
        return anim;
    }
    // A prop in front of the muzzle that counts the damage it takes.
    Destructable* Target() {
        GameObject* crate = Box("Crate", Vec3(0, 0, 5));
        // Switched off while it is built so that initialHealth is set before the prop becomes
        // active and takes its health from it. With 1000 points it survives the shots and the
        // damage can be read as a difference.
        crate->SetActive(false);
        auto* prop = crate->AddComponent<Destructable>();
        prop->initialHealth = 1000;
        crate->SetActive(true);
        return prop;
    }
};

TEST_F(WeaponPresentationTest, KickTurnsTheCameraATenthOfTheWayUpAndToASide) {
    GameObject* cam = Make("Camera");
    cam->AddComponent<engine::Camera>();
    // A fire interval of 0 lets a single held frame fire, so 30 hold and release pairs give 30
    // random kicks.
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) { w.fireRate = 0; });
    Tick();
    float minUp = 1e9f, maxUp = -1e9f, minSide = 1e9f, maxSide = -1e9f;
    for (int i = 0; i < 30; ++i) {
        // The camera starts level for each shot. Otherwise earlier kicks would add up and the
        // expected turn from identity would not match.
        cam->transform().SetLocalRotation(engine::kIdentity);
        ASSERT_EQ(Hold(w, 1), 1);
        Release(w);
        // Euler angles can come back as 350 instead of -10, so they are brought into the signed
        // range first. They are then negated because a kick upward is a negative turn about x.
        const Vec3 e = engine::math::ToEuler(w->kickRotation);
        const float up = -Signed(e.x), side = -Signed(e.y);
        // The limits follow from the amounts checked at the end: 1.5 to 2 times 7 gives 10.5 to 14
        // upward, and 2 times 2 gives up to 4 to either side.
        EXPECT_GE(up, 10.5f - 1e-3f);
        EXPECT_LE(up, 14 + 1e-3f);
        EXPECT_GE(side, -4 - 1e-3f);
        EXPECT_LE(side, 4 + 1e-3f);
        minUp = std::min(minUp, up), maxUp = std::max(maxUp, up);
        minSide = std::min(minSide, side), maxSide = std::max(maxSide, side);
        const engine::Quat expected = engine::math::Slerp(engine::kIdentity, w->kickRotation, 0.1f);
        // A quaternion and its negative are the same rotation, so the absolute dot product is
        // compared with 1.
        EXPECT_NEAR(std::abs(glm::dot(cam->transform().localRotation(), expected)), 1, 1e-5f);
    }
    EXPECT_LT(minUp, 11.5f) << "the whole range is drawn";
    EXPECT_GT(maxUp, 13);
    EXPECT_LT(minSide, -2.5f);
    EXPECT_GT(maxSide, 2.5f);
    EXPECT_FLOAT_EQ(w->kickUpAmt, 7);
    EXPECT_FLOAT_EQ(w->kickSideAmt, 2);
}

TEST_F(WeaponPresentationTest, MeshFlashFadeFollowsTheFireMode) {
    struct Case {
        int pellets;
        bool semi;
        float reduction;
    };
    // With one pellet the fade depends on semiAuto, 6.5 or 3.5. More than one pellet gives 2
    // whatever semiAuto says, and a count of 0 is treated like a single automatic shot.
    for (const Case c : {Case{1, false, 6.5f}, Case{1, true, 3.5f}, Case{2, true, 2}, Case{6, false, 2}, Case{0, false, 6.5f}}) {
        WeaponBehavior* w = MakeWeapon([&](WeaponBehavior& w) {
            w.projectileCount = c.pellets;
            w.semiAuto = c.semi;
        });
        // Read with no tick in between, so the value must already be settled when the weapon
        // becomes active.
        EXPECT_FLOAT_EQ(w->muzzleFlashReduction, c.reduction) << c.pellets << " pellets, semi " << c.semi;
        // Switched off so that the next case has one active weapon.
        w->gameObject().SetActive(false);
    }
}

TEST_F(WeaponPresentationTest, EachShotPlaysTheFlashEmitsAShellAndATracerPerPellet) {
    // The tag component is on the parent and the particles are on its child. The weapon has to
    // reach the child's system, while the parent is what gets moved.
    GameObject* tracerObj = Make("Tracer");
    tracerObj->AddComponent<BulletTracer>();
    engine::ParticleSystem* tracerPs = QuietParticles(Make("TracerPs", tracerObj));
    Target();
    GameObject* flashObj = Make("Flash");
    engine::ParticleSystem* flashPs = QuietParticles(flashObj);
    auto* player = flashObj->AddComponent<ParticleSystemPlayer>();
    player->ps = flashPs;
    engine::ParticleSystem* shellPs = QuietParticles(Make("Shells"));
    // The muzzle is moved 0.2 to the side, so aiming from it would turn the tracer slightly.
    // MapBulletTracePt is what brings the tracer under this weapon when it becomes active.
    WeaponBehavior* w = MakeWeapon([&](WeaponBehavior& w) {
        w.newMuzzleFlash = player;
        w.shellPS = shellPs;
        w.projectileCount = 3;
        w.bulletTracePt->SetLocalPosition(Vec3(0.2f, 0, 0));
        w.gameObject().AddComponent<MapBulletTracePt>();
    });
    Tick();
    EXPECT_EQ(WeaponBehavior::bulletTracerPs.Get(), tracerPs) << "taken before the first frame";
    EXPECT_EQ(tracerObj->transform().parent(), &w->transform()) << "the tracer follows the weapon in hand";
    EXPECT_FALSE(flashPs->isPlaying());
    Hold(w, 1);
    EXPECT_TRUE(flashPs->isPlaying());
    // Three pellets leave one cartridge but three tracers, so the shell is emitted per shot and
    // the tracer per pellet.
    EXPECT_EQ(shellPs->particleCount(), 1);
    EXPECT_EQ(tracerPs->particleCount(), 3);
    // Turned toward the crate's face from the weapon's origin.
    EXPECT_NEAR(tracerObj->transform().forward().z, 1, 1e-3f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponPresentationTest, LoopingFireStopsOnceOnRelease) {
    // Ten seconds is far longer than the test, so when this sound is no longer playing it was
    // stopped by the release and did not run out.
    Group("minigun", 10);
    Group("spin_down");
    GameObject* fxObj = Make("Barrels");
    engine::ParticleSystem* fx = QuietParticles(fxObj);
    // The effect object starts off and its emission disabled, so finding both on after one frame
    // shows that the shot switched them.
    fxObj->SetActive(false);
    engine::Animation* clips = nullptr;
    WeaponBehavior* w = MakeWeapon([&](WeaponBehavior& w) {
        w.fireAnimationIsLoopType = true;
        w.automaticWeaponNeedStopFiringSound = true;
        w.fireSnd = "minigun";
        w.sndLoopEnd = "spin_down";
        w.specialWeaponFx = fx;
        w.specialWeaponFxObj = fxObj;
        clips = WeaponClips(w, {{"Fire", 0.2f, engine::WrapMode::Loop}, {"Ready", 1}});
    });
    Tick();
    Hold(w, 1);
    EXPECT_TRUE(w->needStopLoopingWhenRelease);
    EXPECT_TRUE(fx->emission.enabled);
    EXPECT_TRUE(fxObj->activeSelf());
    ASSERT_TRUE(w->firingSndHandleForAutomaticWeapon.isPlaying());
    // With the frame held above this makes 21 frames, or 0.35 s, in which the default fire rate
    // gives four shots.
    Hold(w, 20);
    EXPECT_EQ(Plays("minigun").size(), 4u) << "one fire sound per shot";
    // The first released frame has to undo everything the loop started: the emission, the effect
    // object, the fire sound and the looping clip. It also plays the closing sound.
    Release(w);
    EXPECT_FALSE(fx->emission.enabled);
    EXPECT_FALSE(fxObj->activeSelf());
    EXPECT_FALSE(w->firingSndHandleForAutomaticWeapon.isPlaying());
    EXPECT_EQ(Plays("spin_down").size(), 1u);
    EXPECT_TRUE(clips->GetState("Ready")->enabled);
    EXPECT_TRUE(clips->GetState("Fire")->fading()) << "cross-faded to Ready";
    // The trigger stays released for five more frames, which must not start the closing sound
    // again.
    Release(w, 5);
    EXPECT_EQ(Plays("spin_down").size(), 1u) << "a second release does nothing more";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponPresentationTest, FireClipRestartsAtItsSpeedForEachShot) {
    engine::Animation* clips = nullptr;
    WeaponBehavior* w = MakeWeapon([&](WeaponBehavior& w) {
        w.fireRate = 0;
        w.fireAnimSpeed = 2;
        clips = WeaponClips(w, {{"Fire", 1}, {"Ready", 1}});
    });
    Tick();
    // Ten frames at speed 2 would carry the clip to about 0.33 s if it ran on. Rewound on each
    // shot it can be at most one frame in, about 0.033 s, which is under the 0.05 limit below.
    Hold(w, 10);
    engine::AnimationState* fire = clips->GetState("Fire");
    EXPECT_TRUE(fire->enabled);
    EXPECT_FLOAT_EQ(fire->speed, 2);
    EXPECT_LT(fire->time, 0.05f) << "rewound by the last shot";
    // A clip that is not of the loop type ends by itself, so releasing the trigger has nothing to
    // stop.
    EXPECT_FALSE(w->needStopLoopingWhenRelease);
}

TEST_F(WeaponPresentationTest, GunAnglesAreHeldAtRestOnlyAfterHalfASecondOfLevel) {
    // The target is set before activation, and the first check has no tick before it, so the angle
    // must be applied at creation.
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) { w.gunAnglesTarget = Vec3(0, 10, 0); });
    EXPECT_NEAR(Signed(w->transform().localEulerAngles().y), 10, 1e-3f) << "set when created";
    Tick(10);
    // Turns the transform itself, behind the back of the smoothed angles. The weapon leaves this
    // alone until the half second is over.
    w->transform().SetLocalEulerAngles(Vec3(0, 40, 0));
    Tick(10);  // 0.33 s
    EXPECT_NEAR(Signed(w->transform().localEulerAngles().y), 40, 1e-3f) << "left alone at first";
    // The frames now add up to 10 + 10 + 12 = 32, about 0.53 s, so the hold has begun and puts the
    // angle back to 10.
    Tick(12);  // past 0.5 s
    EXPECT_NEAR(Signed(w->transform().localEulerAngles().y), 10, 1e-3f);
    // Something that turns the smoothed angles is eased back, not snapped.
    w->gunAngles = Vec3(0, 40, 0);
    Tick();
    const float y = Signed(w->transform().localEulerAngles().y);
    // After one frame the angle has to lie strictly between the start of 40 and the target of 10.
    // A snap or a missing step would land on one of the ends.
    EXPECT_GT(y, 10.5f);
    EXPECT_LT(y, 39.5f);
    Tick(120);
    EXPECT_NEAR(Signed(w->transform().localEulerAngles().y), 10, 0.05f);
}

// The hidden warm-up copy: one real shot at load time, and otherwise it keeps
// out of the way of the weapon in hand.
TEST_F(WeaponPresentationTest, WarmUpCopyFiresOnceTakesNothingAndSwitchesItselfOff) {
    // Under these rules an empty weapon asks for the pistol instead of reloading, which is exactly
    // the request that the copy must not make. The override ends with the test's scope.
    GameplaySetting::ScopedOverride rules(WEAPON_PICKUP_MECHANISM::PICKUP_REPLACES_CURRENT,
                                          RELOAD_MECHANISM::NO_RELOAD_DROP_TO_PISTOL);
    Destructable* prop = Target();
    GameObject* flash = Make("MeshFlash");
    auto* rend = flash->AddComponent<engine::MeshRenderer>();
    GameObject* lightObj = Make("Light");
    auto* light = lightObj->AddComponent<engine::Light>();
    WeaponFiringSystem::hideTargeting = false;
    WeaponBehavior* copy = MakeWeapon([&](WeaponBehavior& w) {
        w.isWarmUpModel = true;
        w.pickupType = W::RIFLE;
        w.bulletsLeft = 3;
        w.damage = 5;
        w.hideTargeting = true;
        w.muzzleFlash = &flash->transform();
        w.muzzleLightObj = lightObj;
        w.fireSndClip = engine::AudioClip{"rifle_shot", 0.3f};
    });
    EXPECT_FALSE(rend->enabled()) << "the mesh flash starts off";
    EXPECT_FALSE(WeaponFiringSystem::hideTargeting) << "the copy leaves the holders to the weapon in hand";
    // The trigger is already down before the copy's first frame. Its one shot must come from the
    // warm-up and not be followed by shots from the held trigger.
    WeaponFiringSystem::firing = true;  // the player holds the trigger all along
    Tick();
    // The damage of 5 is taken once, 1000 - 5 = 995. A second hit would leave 990.
    EXPECT_EQ(prop->health, 995) << "one real shot";
    EXPECT_EQ(copy->bulletsLeft, 3) << "and no bullet taken";
    EXPECT_TRUE(copy->isInitialised["FireOneShot"]);
    EXPECT_TRUE(log.Contains("Function initialised."));
    EXPECT_TRUE(log.Contains("In VR, we will never use CameraAnimateReload"));
    EXPECT_EQ(copy->reload_state, WeaponBehavior::RLS::IDLE);
    ASSERT_EQ(Plays("").size(), 1u);
    EXPECT_FLOAT_EQ(Plays("")[0].volume, 0) << "its shot is silent";
    // The mesh flash and light it lit fade out.
    EXPECT_TRUE(rend->enabled());
    // The flash may already have faded for one frame at 6.5 per second, so the limit is 0.4 - 6.5
    // / 60, about 0.29.
    EXPECT_GE(copy->muzzleFlashColor.a, 0.4f - 6.5f / 60 - 1e-4f);
    EXPECT_FLOAT_EQ(light->intensity, 8);
    // Half a second is ample for that fade: from 0.4 at 6.5 per second it takes about 0.06 s.
    Tick(30);
    EXPECT_FALSE(rend->enabled());
    EXPECT_FALSE(light->enabled());

    Tick(60);
    EXPECT_EQ(prop->health, 995) << "the held trigger never fires the copy";
    EXPECT_EQ(copy->bulletsLeft, 3);
    copy->bulletsLeft = 0;  // empty: the rules of the weapon in hand would ask for the pistol
    Tick();
    EXPECT_FALSE(WeaponSwitchSystem::switchToSpecificWeaponTriggered) << "the copy never asks for the pistol";
    // Releasing the trigger must not set the request or the ready flag either, since both are
    // shared statics that the weapon in hand relies on.
    WeaponFiringSystem::firing = false;
    Tick(10);
    EXPECT_FALSE(WeaponSwitchSystem::switchToSpecificWeaponTriggered);
    EXPECT_FALSE(WeaponFiringSystem::isReadyToFire) << "the fire interval belongs to the weapon in hand";

    // A display that wakes now asks for the counts and gets no answer from the copy.
    SinkLog::Enter();
    // This message asks the active weapon to publish its counts again. An answer from the copy
    // would overwrite the numbers of the weapon in hand.
    Quorvel::MessageSystem<WeaponUiEnableData>::SendMessage();
    EXPECT_TRUE(SinkLog::clip.empty());
    EXPECT_TRUE(SinkLog::reserve.empty());

    // Switched off after 2 s of real time, even while the game is paused.
    engine::Time::SetTimeScale(0);
    // The ticks so far are 1 + 30 + 60 + 1 + 10 = 102, so 18 more make 120 frames, or 2 s. The
    // copy is still on at that point, and two more frames take it past the limit.
    Tick(18);  // 2 s since its first frame
    EXPECT_TRUE(copy->gameObject().activeSelf());
    Tick(2);
    EXPECT_FALSE(copy->gameObject().activeSelf());
    // The time scale is global, so it is put back before the test ends.
    engine::Time::SetTimeScale(1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponPresentationTest, WarmUpCopyLeavesTheReloadPanelOfTheWeaponInHand) {
    auto* bar = Make("Reloading")->AddComponent<ReloadBar>();
    WeaponDisplays::EnterReloading(bar);
    WeaponBehavior* copy = MakeWeapon([](WeaponBehavior& w) { w.isWarmUpModel = true; });
    Tick();
    // Replaces whatever the display noted during setup, so that an end event added by switching
    // off the copy would stand out.
    bar->events.assign({"start"});  // the weapon in hand reloads
    // Switching off a weapon normally closes its reload display, so the copy has to skip that step
    // because the display is showing another weapon's reload.
    copy->gameObject().SetActive(false);
    EXPECT_EQ(bar->events, (std::vector<std::string>{"start"})) << "the copy does not end that reload";
}

TEST_F(WeaponPresentationTest, TimedReloadStretchesItsClipAndSoundAndShowsTheEndPoseWhenCut) {
    GameplaySetting::ScopedOverride rules(WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY, RELOAD_MECHANISM::RELOAD_USUAL);
    Group("reload", 1.5f);
    engine::Animation* clips = nullptr;
    WeaponBehavior* w = MakeWeapon([&](WeaponBehavior& w) {
        // An empty clip makes the weapon ask for a reload by itself, so no call is needed to start
        // one.
        w.bulletsLeft = 0;
        w.reloadDuration = 3;
        w.reloadSnd = "reload";
        w.useCameraShakeWhenReloading = false;
        clips = WeaponClips(w, {{"Fire", 1}, {"Reload", 1.2f}, {"Ready", 1}});
    });
    Tick(2);  // asked, then started
    engine::AnimationState* reload = clips->GetState("Reload");
    EXPECT_TRUE(reload->enabled);
    // A clip of 1.2 s played at 1.2 / 3 = 0.4 lasts the full 3 s. The sound is fitted the same
    // way: 1.5 s at pitch 0.5 also takes 3 s.
    EXPECT_FLOAT_EQ(reload->speed, 1.2f / 3);
    ASSERT_EQ(Plays("reload").size(), 1u);
    EXPECT_FLOAT_EQ(Plays("reload")[0].pitch, 0.5f);
    EXPECT_TRUE(w->soundResultReload.isPlaying());
    // Cuts the reload short. The clip jumps to its end and stays enabled, so the mesh is not left
    // with a half-finished pose.
    w->gameObject().SetActive(false);
    EXPECT_FLOAT_EQ(reload->normalizedTime(), 1);
    EXPECT_TRUE(reload->enabled) << "the end pose of the reload";

    // A zero duration keeps the clip's and the sound's own speed.
    w->reloadDuration = 0;
    // The first reload left the speed at 0.4, so it is set to 1 by hand. The check then shows that
    // a zero duration does not touch it and is never used as a divisor.
    reload->speed = 1;
    // The clip is still empty, so becoming active again starts a second reload. Its sound is entry
    // 1 in the list of plays.
    w->gameObject().SetActive(true);
    Tick(2);
    EXPECT_FLOAT_EQ(reload->speed, 1);
    ASSERT_EQ(Plays("reload").size(), 2u);
    EXPECT_FLOAT_EQ(Plays("reload")[1].pitch, 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponPresentationTest, ReloadCancelShowsTheEndPose) {
    engine::Animation* clips = nullptr;
    MakeWeapon([&](WeaponBehavior& w) { clips = WeaponClips(w, {{"Reload", 2}}); });
    // The weapon subscribed when it became active, so the static event reaches it. No reload is
    // running here, and the clip must still go to its end pose.
    WeaponFiringSystem::OnCancelReload.Invoke();
    EXPECT_FLOAT_EQ(clips->GetState("Reload")->normalizedTime(), 1);
    EXPECT_TRUE(clips->GetState("Reload")->enabled);
}

TEST_F(WeaponPresentationTest, TemplatesAreLoadedByNameUnderInclude) {
    Write("resources/include/RifleShell.json", R"({"name": "RifleShell", "components": []})");
    // Names are looked up when the weapon becomes active. The four cases are a name that exists, a
    // name with no file, no name at all, and a name next to a template that is already set.
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        w.shellPrefabRB_Res = "RifleShell";
        w.shellPrefabMesh_Res = "NoSuchShell";
        w.specialAmmo = "templates/Rocket.json";
        w.specialAmmo_Res = "RifleShell";  // an editor template wins over the name
    });
    EXPECT_EQ(w->shellPrefabRB.path, "resources/include/RifleShell.json");
    EXPECT_TRUE(w->shellPrefabMesh.empty());
    EXPECT_TRUE(w->bulletTracePrefab.empty()) << "no name, nothing looked up";
    EXPECT_EQ(w->specialAmmo.path, "templates/Rocket.json");
    EXPECT_TRUE(log.Contains("shellPrefabMesh_Res names \"include/NoSuchShell\""));
    // Only the missing file is worth a warning. An unset name or one that is overruled must stay
    // quiet, so the total is exactly one.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
}

// Clips for the shotgun: the shot, the start, one loop per shell and the end.
std::vector<engine::AnimationClipInfo> ShotgunClips() {
    // The loop clip is 0.4 s long, the same as the reload duration used below, so its speed comes
    // out as 1.
    return {{"Fire", 0.5f}, {"ReloadStart", 0.3f}, {"ReloadLoop", 0.4f}, {"ReloadEnd", 0.3f}, {"Ready", 1}};
}

TEST_F(WeaponPresentationTest, ShotgunLoadsShellByShell) {
    GameplaySetting::ScopedOverride rules(WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY, RELOAD_MECHANISM::RELOAD_USUAL);
    Group(ShotgunReloadSequence::reloadSnd, 0.2f);
    Group(ShotgunReloadSequence::shotgunReadySnd, 0.2f);
    struct Case {
        int clip, reserve, shells, reserveAfter;
    };
    // The number of shells is the smaller of the free room and the reserve. With 5 of 8 loaded and
    // 10 in reserve it is 3, leaving 7. With 3 loaded and 2 in reserve it is 2, leaving 0. A full
    // clip takes none.
    for (const Case c : {Case{5, 10, 3, 7}, Case{3, 2, 2, 0}, Case{8, 10, 0, 10}}) {
        // Audio records persist across the three cases, so they are cleared to make the counts
        // below belong to this case.
        engine::Audio::System().nullOutput()->Clear();
        ShotgunReloadSequence* seq = nullptr;
        engine::Animation* clips = nullptr;
        WeaponBehavior* w = MakeWeapon([&](WeaponBehavior& w) {
            w.pickupType = W::SHOTGUN;
            w.bulletsPerClip = 8;
            w.bulletsLeft = c.clip;
            w.ammo = c.reserve;
            w.reloadDuration = 0.4f;
            w.useCameraShakeWhenReloading = false;
            clips = WeaponClips(w, ShotgunClips());
            // Added in the setup callback so that the weapon and its sequence know each other
            // before they become active.
            seq = w.gameObject().AddComponent<ShotgunReloadSequence>();
            w.customReloadSequence = seq;
        });
        EXPECT_EQ(seq->weaponAnimation.Get(), clips) << "taken from the weapon";
        // The shell sound is 0.2 s long and has to fill 0.4 s per shell, so its pitch is 0.2 / 0.4
        // = 0.5.
        EXPECT_FLOAT_EQ(seq->reloadLoopSndPitch, 0.5f);
        Tick();
        // The clip is not empty in these cases, so the reload has to be started by hand.
        w->DoReload();
        std::vector<int> counts{w->bulletsLeft};
        std::vector<float> loopTimes;
        std::vector<int> frames;
        // The limit of 300 frames keeps a sequence that never finishes from hanging the test. The
        // check for IDLE after the loop then reports it.
        for (int f = 0; f < 300 && w->reload_state != WeaponBehavior::RLS::IDLE; ++f) {
            Tick();
            // Records a sample whenever the clip count changes. Two shells loaded in the same
            // frame would appear as one step of 2 and fail the check for steps of 1.
            if (w->bulletsLeft != counts.back()) {
                counts.push_back(w->bulletsLeft);
                loopTimes.push_back(clips->GetState("ReloadLoop")->normalizedTime());
                // The frame numbers measure the gap between shells: 0.4 s at 60 frames a second is
                // 24 frames.
                frames.push_back(f);
            }
        }
        // A loop clip of 0.4 s per shell, at its own speed (its length over the shell's time).
        for (std::size_t k = 1; k < frames.size(); ++k) EXPECT_GE(frames[k] - frames[k - 1], 24) << k;
        EXPECT_EQ(w->reload_state, WeaponBehavior::RLS::IDLE);
        EXPECT_EQ(static_cast<int>(counts.size()) - 1, c.shells) << "from " << c.clip;
        for (std::size_t i = 1; i < counts.size(); ++i) EXPECT_EQ(counts[i], counts[i - 1] + 1);
        for (float t : loopTimes) EXPECT_LT(t, 0.5f) << "each shell near the start of its loop clip";
        EXPECT_EQ(w->ammo, c.reserveAfter);
        // Two silent plays when the sequence was set up, then one per shell and the end.
        const auto shells = Plays(ShotgunReloadSequence::reloadSnd);
        EXPECT_EQ(static_cast<int>(shells.size()), 1 + c.shells);
        // The closing sound is heard only if a shell was loaded, so a full clip leaves just the
        // silent play from setup.
        EXPECT_EQ(Plays(ShotgunReloadSequence::shotgunReadySnd).size(), c.shells > 0 ? 2u : 1u);
        w->gameObject().SetActive(false);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponPresentationTest, ShotgunSwitchedAwayShowsTheEndOfItsReload) {
    GameplaySetting::ScopedOverride rules(WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY, RELOAD_MECHANISM::RELOAD_USUAL);
    Group(ShotgunReloadSequence::reloadSnd);
    Group(ShotgunReloadSequence::shotgunReadySnd);
    engine::Animation* clips = nullptr;
    WeaponBehavior* w = MakeWeapon([&](WeaponBehavior& w) {
        w.bulletsPerClip = 8;
        w.bulletsLeft = 0;
        w.reloadDuration = 0.4f;
        clips = WeaponClips(w, ShotgunClips());
        w.customReloadSequence = w.gameObject().AddComponent<ShotgunReloadSequence>();
    });
    // Forty frames, about 0.67 s, are past the start clip of 0.3 s but far short of eight loops of
    // 0.4 s. The switch therefore lands in the middle of the sequence.
    Tick(40);
    ASSERT_TRUE(w->isStillDoingCustomReloading);
    // Noted just before the switch, because stopping the sequence must neither add the missing
    // shells nor take back the loaded ones.
    const int loaded = w->bulletsLeft;
    w->gameObject().SetActive(false);
    EXPECT_FLOAT_EQ(clips->GetState("ReloadEnd")->normalizedTime(), 1);
    EXPECT_TRUE(clips->GetState("ReloadEnd")->enabled);
    EXPECT_EQ(w->bulletsLeft, loaded) << "the shells loaded so far stay";
    EXPECT_FALSE(w->isStillDoingCustomReloading);
}

TEST_F(WeaponPresentationTest, ShellEjectionRingRefusesAnEleventhAndEjectsWhenDue) {
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) { w.shellEjectDelay = 0.1f; });
    Tick();
    const float t = engine::Time::time();
    // The entries are 0.05 s apart and fall due 0.1 s after their own time, so the first three are
    // due at 0.1, 0.15 and 0.2 s after t.
    for (int i = 0; i < WeaponBehavior::MAX_SHELL; ++i) EXPECT_TRUE(w->QueueShellEjection(t + i * 0.05f)) << i;
    EXPECT_FALSE(w->QueueShellEjection(t)) << "ten are pending";
    Tick(10);  // 1/6 s: the first two are due
    // At about 0.167 s the first two have gone and the third is still waiting. That frees two
    // places, which is why two more entries are accepted and the next is refused.
    EXPECT_EQ(w->shellEjectionStart, 2);
    EXPECT_TRUE(w->QueueShellEjection(t + 1));
    EXPECT_TRUE(w->QueueShellEjection(t + 1));
    EXPECT_FALSE(w->QueueShellEjection(t + 1)) << "ten pending again";
    Tick(120);
    // Ten entries and then two more were accepted, so both counters end at 12. They keep counting
    // instead of wrapping at the ring's size, and being equal means that nothing is pending.
    EXPECT_EQ(w->shellEjectionStart, 12);
    EXPECT_EQ(w->shellEjectionEnd, 12);
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << "no shell templates: nothing ejected, nothing said";
}

TEST_F(WeaponPresentationTest, AWeaponFromASceneFileHasItsFireSoundAndReloadSequence) {
    // The fields refer to others by id: 11 is a component, while 2 and 3 are children that appear
    // later in the document. The links therefore have to be resolved after the objects exist.
    const engine::Json doc = engine::Json::parse(R"({"objects": [
      {"id": 1, "name": "Shotgun", "components": [
        {"type": "ShotgunReloadSequence", "id": 11},
        {"type": "WeaponBehavior", "fields": {"bulletTracePt": 2, "customReloadSequence": 11,
            "fireSndClip": {"name": "shotgun_fire", "length": 0.4}, "bulletsLeft": 4, "kickUp": 3,
            "weaponMesh": 3, "shellPrefabRB_Res": "", "gunAnglesTarget": [1, 2, 3]}}],
       "children": [
        {"id": 2, "name": "Muzzle"},
        {"id": 3, "name": "Mesh", "components": [{"type": "Animation"}]}]}
    ]})");
    engine::BuildResult result;
    ASSERT_TRUE(engine::SceneFile::Build(doc, "weapon.json", engine().activeScene(), &result));
    EXPECT_EQ(result.errors, 0);
    auto* w = engine().FindFirst<WeaponBehavior>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->customReloadSequence.Get(), engine().FindFirst<ShotgunReloadSequence>());
    EXPECT_EQ(w->fireSndClip.name, "shotgun_fire");
    EXPECT_FLOAT_EQ(w->kickUp, 3);
    // The scene data sets no animation directly, so the weapon must have found it on the object
    // given as weaponMesh.
    EXPECT_NE(w->WeaponAnimationComponent.Get(), nullptr);
    Tick();
    Hold(w, 1);
    bool played = false;
    // This sound is given as a clip and not as a group, so the records are searched by clip name.
    for (auto& r : engine::Audio::System().nullOutput()->Records()) played |= r.clip == "shotgun_fire";
    EXPECT_TRUE(played);
}

// Shell bodies and twins from the ring pool.
class ShellEjectTest : public WeaponPresentationTest {
protected:
    // Writes both templates and a pool setting that lists them. The shell body has no gravity, so
    // its upward speed after a tick comes from the ejection alone.
    ShellEjectTest() {
        Write("templates/ShellRB.json", R"({"name": "ShellRB", "components": [
            {"type": "BoxCollider", "fields": {"size": [0.02, 0.02, 0.05]}},
            {"type": "Rigidbody", "fields": {"useGravity": false}}, {"type": "ShellEjection"}]})");
        Write("templates/ShellMesh.json", R"({"name": "ShellMesh", "components": []})");
        Write("resources/FastPoolManagerSetting.json", R"({"type": "FastPoolManagerSetting", "fields": {"prefabList": [
            {"prefab": "templates/ShellRB.json", "max": 3}, {"prefab": "templates/ShellMesh.json", "max": 3}]}})");
    }
    // Makes a weapon with both shell templates and separate eject points for normal and zoomed
    // fire. The caller's setup runs last, so it can change anything set here.
    template <class F>
    WeaponBehavior* Gun(F more) {
        return MakeWeapon([&](WeaponBehavior& w) {
            w.shellPrefabRB = "templates/ShellRB.json";
            w.shellPrefabMesh = "templates/ShellMesh.json";
            GameObject* at = Make("EjectPt", &w.gameObject());
            at->transform().SetLocalPosition(Vec3(0.1f, 0, 0.2f));
            w.shellEjectPosition = &at->transform();
            GameObject* zoom = Make("EjectPtZoom", &w.gameObject());
            zoom->transform().SetLocalPosition(Vec3(0, -0.1f, 0.3f));
            w.shellEjectPositionZoom = &zoom->transform();
            w.shellScale = Vec3(2, 2, 2);
            more(w);
        });
    }
};

TEST_F(ShellEjectTest, AShellTumblesAwayToTheSideWithItsTwin) {
    WeaponBehavior* w = Gun([](WeaponBehavior& w) { w.gameObject().transform().SetPosition(Vec3(5, 0, 0)); });
    Tick();
    // Called directly, with no shot and no delay, so the position can be checked before physics
    // moves the shell.
    w->EjectShell();
    GameObject* body = w->shell.Get();
    GameObject* twin = w->shell2.Get();
    ASSERT_NE(body, nullptr);
    ASSERT_NE(twin, nullptr);
    // The weapon stands at x = 5 and the eject point is offset by (0.1, 0, 0.2), which gives (5.1,
    // 0, 0.2).
    EXPECT_NEAR(glm::distance(body->transform().position(), Vec3(5.1f, 0, 0.2f)), 0, 1e-4f);
    EXPECT_EQ(twin->transform().localScale(), Vec3(2, 2, 2));
    EXPECT_EQ(body->transform().parent(), &w->transform()) << "under the eject point's parent";
    EXPECT_EQ(twin->transform().parent(), &w->transform());
    auto* ej = body->GetComponent<ShellEjection>();
    ASSERT_NE(ej, nullptr);
    EXPECT_EQ(ej->weapon(), w);
    // The body carries the physics and keeps a link to its twin, so both must come from the same
    // ejection.
    EXPECT_EQ(ej->lerpShell.Get(), &twin->transform());
    EXPECT_EQ(ej->gunObj.Get(), &w->gameObject());
    EXPECT_EQ(ej->RigidbodyComponent.Get(), body->GetComponent<engine::Rigidbody>());
    const Vec3 d = w->shellEjectDirection;
    EXPECT_GE(d.x, 0.7f);
    EXPECT_LE(d.x, 1.1f);
    // The upward part is scaled by 0.75, so its range is 0.45 to 0.825, while the sideways part
    // runs from 0.7 to 1.1.
    EXPECT_GE(d.y, 0.75f * 0.6f);
    EXPECT_LE(d.y, 0.75f * 1.1f);
    // The push shows up as velocity only after a physics step, so one frame has to pass first.
    Tick();
    const Vec3 v = body->GetComponent<engine::Rigidbody>()->velocity();
    EXPECT_GT(v.x, 0) << "out to the right";
    EXPECT_GT(v.y, 0);

    // The zoom flag is a static that the fixture does not reset, so it is raised for this one call
    // and lowered at once.
    WeaponZoomSystem::zooming = true;
    w->EjectShell();
    WeaponZoomSystem::zooming = false;
    EXPECT_EQ(w->shellEjectPos->gameObject().name(), "EjectPtZoom");
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(ShellEjectTest, TheWarmUpCopyEjectsOneShellAndAQueuedOneComesWhenDue) {
    WeaponBehavior* copy = Gun([](WeaponBehavior& w) { w.isWarmUpModel = true; });
    // The copy's warm-up shot also ejects a shell, with no trigger held.
    Tick();
    ASSERT_NE(copy->shell.Get(), nullptr);
    // Kept for comparison: when the queued ejection comes due, shell must point to a different
    // object.
    GameObject* first = copy->shell.Get();
    ASSERT_TRUE(copy->QueueShellEjection(engine::Time::time()));
    Tick(2);
    EXPECT_NE(copy->shell.Get(), first) << "the queued ejection came";
    WeaponBehavior* bare = MakeWeapon();
    bare->EjectShell();
    EXPECT_EQ(bare->shell.Get(), nullptr) << "no shell templates, no shell";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Camera-ray hits go to the scene's surface table.
TEST_F(WeaponPresentationTest, CameraRayHitsChooseTheSurfaceEffectAndLeaveMarks) {
    constexpr int kWater = 18;
    Write("templates/Mark.json", R"({"name": "Mark", "components": []})");
    GameObject* table = Make("WeaponEffects");
    auto* fx = table->AddComponent<WeaponEffects>();
    fx->dirtImpact = "templates/DirtImpact.json";
    fx->fleshImpact = "templates/FleshImpact.json";
    fx->waterImpact = "templates/WaterImpact.json";
    fx->dirtMarks = {"templates/Mark.json"};
    GameObject* cam = Make("Camera");
    cam->AddComponent<engine::Camera>();
    GameObject* wall = Box("Wall", Vec3(0, 0, 6));
    wall->SetTag("Dirt");
    WeaponBehavior* w = MakeWeapon([](WeaponBehavior& w) {
        // The camera rays use bulletMask and can hit both the wall and the water. With hitLayer at
        // 0 the muzzle ray finds nothing, so the effects checked below come from the camera rays.
        w.bulletMask = (1 << kShootable) | (1 << kWater);
        w.hitLayer = 0;
        w.fireRate = 0;
        w.projectileCount = 2;
    });
    EXPECT_EQ(w->WeaponEffectsComponent.Get(), fx);
    Tick();
    auto marks = [&] {
        int n = 0;
        // Finding the prefix at position 0 means that the name starts with Mark, so copies with
        // something added to the name are counted too.
        engine().ForEachObject([&](GameObject* g) { n += g->name().rfind("Mark", 0) == 0; }, true);
        return n;
    };
    Hold(w, 1);
    Release(w);
    EXPECT_EQ(fx->impactObj.path, "templates/DirtImpact.json");
    EXPECT_EQ(fx->markObj.path, "templates/Mark.json");
    EXPECT_EQ(marks(), 2) << "one mark per camera ray";

    // Flesh behind water: each ray shows the water, only the first one the flesh.
    wall->SetTag("Flesh");
    // The water is a thin slab at z = 3, between the camera and the wall at z = 6, so a ray meets
    // the water first and the flesh behind it second.
    GameObject* water = Box("Water", Vec3(0, 0, 3));
    water->SetLayer(kWater);
    water->SetTag("Water");
    water->transform().SetLocalScale(Vec3(4, 4, 0.2f));
    Hold(w, 1);
    Release(w);
    EXPECT_EQ(w->hitCount, 2);
    // impactObj keeps just the last effect chosen. The first ray sets water and then flesh, the
    // second sets water and skips the flesh, so water remains.
    EXPECT_EQ(fx->impactObj.path, "templates/WaterImpact.json") << "the second flesh hit shows nothing";
    // With a single ray the flesh hit is the last one shown, so the result changes to the flesh
    // effect.
    w->projectileCount = 1;
    Hold(w, 1);
    Release(w);
    EXPECT_EQ(fx->impactObj.path, "templates/FleshImpact.json");
    EXPECT_EQ(marks(), 2) << "no marks on flesh or water";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponPresentationTest, FiringPointAndTracerFollowTheModelThatBecomesActive) {
    GameObject* firingPt = Make("FiringPt");
    firingPt->AddComponent<FiringPtTag>();
    // Turned by 90 degrees beforehand, so a local rotation of identity later on proves that it was
    // realigned and not just moved.
    firingPt->transform().SetRotation(engine::math::Euler(0, 90, 0));
    GameObject* tracer = Make("Tracer");
    tracer->AddComponent<BulletTracer>();
    auto model = [&](const char* name, Vec3 at) {
        GameObject* g = Make(name);
        // Kept inactive while its components are added, so that SetActive below is the moment at
        // which the model takes over the shared points.
        g->SetActive(false);
        g->transform().SetPosition(at);
        g->AddComponent<MapFiringPt>();
        g->AddComponent<MapBulletTracePt>();
        return g;
    };
    GameObject* rifle = model("Rifle", Vec3(1, 0, 0));
    GameObject* pistol = model("Pistol", Vec3(0, 2, 0));
    rifle->SetActive(true);
    EXPECT_EQ(firingPt->transform().parent(), &rifle->transform());
    EXPECT_EQ(tracer->transform().parent(), &rifle->transform());
    EXPECT_NEAR(glm::distance(firingPt->transform().position(), Vec3(1, 0, 0)), 0, 1e-5f);
    EXPECT_NEAR(std::abs(glm::dot(firingPt->transform().localRotation(), engine::kIdentity)), 1, 1e-5f);
    rifle->SetActive(false);
    // Both points still hang under the rifle, which is switched off, so the pistol has to be able
    // to find them there and take them over.
    pistol->SetActive(true);
    EXPECT_EQ(firingPt->transform().parent(), &pistol->transform());
    EXPECT_NEAR(glm::distance(tracer->transform().position(), Vec3(0, 2, 0)), 0, 1e-5f);
}

// The weapon effect templates shipped under resources/include/.
class BundledWeaponTemplatesTest : public shamble_test::EngineTest {};

TEST_F(BundledWeaponTemplatesTest, ShellAndTracerTemplatesLoadByNameAndBuild) {
    GameObject* g = Make("Rifle");
    // The names must be set before the weapon becomes active, since that is when they are turned
    // into templates.
    g->SetActive(false);
    auto* w = g->AddComponent<WeaponBehavior>();
    w->shellPrefabRB_Res = "ShellRB";
    w->shellPrefabMesh_Res = "ShellMesh";
    w->bulletTracePrefab_Res = "BulletTrace";
    g->SetActive(true);
    for (const engine::TemplateRef* t : {&w->shellPrefabRB, &w->shellPrefabMesh, &w->bulletTracePrefab}) {
        // A name that could not be resolved leaves the reference empty, so this stops the test
        // before it tries to build from nothing.
        ASSERT_FALSE(t->empty());
        EXPECT_NE(engine::Instantiate(*t), nullptr) << t->path;
    }
    EXPECT_NE(engine().FindFirst<ShellEjection>(), nullptr);
    // The tracer registers through its component once its template has been built. The assertion
    // guards the call through the pointer on the next line.
    ASSERT_NE(BulletTracer::Get(), nullptr);
    EXPECT_NE(BulletTracer::Get()->gameObject().GetComponentInChildren<engine::ParticleSystem>(), nullptr);
    // Reports each logged error with its own text, which says more than a bare count when a
    // shipped template fails to load.
    for (auto& m : log.Messages(LogLevel::Error)) ADD_FAILURE() << m;
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

}  // namespace
