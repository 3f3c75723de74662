/*
 * Steps a shell-by-shell reload as a small state machine that WeaponBehavior drives. Init runs
 * once from the weapon's OnCreate, StartSequence rewinds the machine when a reload starts, and
 * Progress then performs at most one step per call until IsDone reports true. Steps 0 to 3 wait
 * for the shot, size the reload and play the start clip; the steps from A repeat once per shell,
 * and those from B play the ending. Ammunition moves through the weapon's AddToClip, so shells
 * already loaded stay loaded if the reload is cut short.
 */
#include "combat/ShotgunReloadSequence.h"

#include "engine/anim/Animation.h"
#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/data/Registration.h"

using engine::Time;

namespace {
float ClipLength(engine::Animation* a, const char* clip) {
    // A missing animation or clip counts as 0 seconds, so it adds nothing to the total reload
    // time.
    engine::AnimationState* s = a ? a->GetState(clip) : nullptr;
    return s ? s->length() : 0.0f;
}
}  // namespace

void ShotgunReloadSequence::Init(WeaponBehavior& wb) {
    if (!weaponAnimation) weaponAnimation = wb.WeaponAnimationComponent;
    if (!weaponAnimation)
        engine::Log::Error("ShotgunReloadSequence on \"{}\": the weapon has no weapon animation; shells load without their clips",
                           gameObject().name());
    // One shell's sound stretched over one shell's time; a zero duration keeps it unstretched.
    const float length = engine::Audio::HasGroup(reloadSnd) ? engine::Audio::ClipLength(reloadSnd) : 0.0f;
    // A 0.6 s sound with 0.5 s per shell gives 1.2 at normal time scale, so the sound ends
    // together with its shell.
    if (length > 0 && wb.reloadDuration > 0) reloadLoopSndPitch = length / wb.reloadDuration * Time::timeScale();
    // Paid once here rather than on the first reload.
    engine::Audio::Play(reloadSnd, 0, reloadLoopSndPitch);
    engine::Audio::Play(shotgunReadySnd, 0, Time::timeScale());
}

void ShotgunReloadSequence::StartSequence() {
    // Totals and the shell count are left alone, since step 1 works them out again before they are
    // used.
    isDone_ = false;
    sequence_index = 0;
    i = 0;
}

void ShotgunReloadSequence::CancelWeaponAnimateReload(WeaponBehavior&) {
    engine::Animation* a = weaponAnimation.Get();
    if (!a) return;
    if (engine::AnimationState* s = a->GetState("ReloadEnd")) {
        // Jumping to the end before playing shows the closing pose at once instead of the whole
        // clip.
        s->SetNormalizedTime(1);
        a->Play("ReloadEnd");
    }
}

void ShotgunReloadSequence::SendProgress() {
    const float elapsed = Time::time() - reloadingTimeMark;
    // Not clamped: waits between steps can carry the elapsed time past the estimate, and the value
    // then exceeds 1.
    reloadingProgressData_.progress = totalReloadDuration > 0 ? elapsed / totalReloadDuration : 1.0f;
    WeaponBehavior::ShowReloadingProgress(reloadingProgressData_);
}

bool ShotgunReloadSequence::AnyClipPlays() {
    engine::Animation* a = weaponAnimation.Get();
    return a && a->isPlaying();
}

void ShotgunReloadSequence::Progress(WeaponBehavior& wb) {
    engine::Animation* a = weaponAnimation.Get();
    switch (sequence_index) {
        case 0: {
            // After the shot's clip has mostly run.
            engine::AnimationState* fire = a ? a->GetState("Fire") : nullptr;
            // With no animation nothing plays, so this and the other clip waits pass at once and
            // the reload still completes.
            if (!AnyClipPlays() || (fire && fire->normalizedTime() >= 0.8f)) ++sequence_index;
            break;
        }
        case 1: {
            // The smaller of the room in the clip and the reserve: a clip of 8 holding 5 with 2 in
            // reserve gives 2. A full clip or empty reserve ends the sequence here, before any
            // clip plays.
            const int n = wb.CheckAmmoRemainingAndComputeAmountToAddToClip();
            bulletToReload = n;
            if (n <= 0) {
                isDone_ = true;
                break;
            }
            // Two shells at 0.5 s each with a 0.4 s start and a 0.6 s end clip make 2.0 s, the
            // span the progress bar covers.
            totalReloadDuration = wb.reloadDuration * static_cast<float>(n) + ClipLength(a, "ReloadStart") +
                                  ClipLength(a, "ReloadEnd");
            reloadingTimeMark = Time::time();
            if (a) a->CrossFade("ReloadStart", 0.1f);
            ++sequence_index;
            break;
        }
        case 2:
            SendProgress();
            if (!AnyClipPlays()) ++sequence_index;
            break;
        case 3:
            // A 1 s loop clip with 0.5 s per shell runs at speed 2. A zero duration keeps the
            // clip's own speed and avoids the division.
            if (a && wb.reloadDuration > 0)
                if (engine::AnimationState* loop = a->GetState("ReloadLoop")) loop->speed = loop->length() / wb.reloadDuration;
            sequence_index = A;
            i = 0;
            break;
        case A:
            // For two shells the loop body runs with i at 0 and 1; at 2 the machine jumps to B.
            sequence_index = i < bulletToReload ? A + 1 : B;
            break;
        case A + 1:
            if (a) a->CrossFade("ReloadLoop", 0.1f);
            engine::Audio::Play(reloadSnd, 1, reloadLoopSndPitch);
            ++sequence_index;
            break;
        case A + 2: {
            SendProgress();
            engine::AnimationState* loop = a ? a->GetState("ReloadLoop") : nullptr;
            // Moves on while the loop clip is in its first half or missing, so the shell is added
            // early in the clip; at half or later the step waits.
            if (!(loop && loop->normalizedTime() >= 0.5f)) ++sequence_index;
            break;
        }
        case A + 3:
            // AddToClip takes no more than the reserve holds, so the count fixed in step 1 cannot
            // drive the reserve below zero.
            wb.AddToClip(1);
            ++sequence_index;
            break;
        case A + 4:
            SendProgress();
            if (!AnyClipPlays()) ++sequence_index;
            break;
        case A + 5:
            i += 1;
            sequence_index = A;
            break;
        case B:
            if (a) a->CrossFade("ReloadEnd", 0.1f);
            engine::Audio::Play(shotgunReadySnd, 1, Time::timeScale());
            ++sequence_index;
            break;
        case B + 1:
            SendProgress();
            if (!AnyClipPlays()) isDone_ = true;
            break;
        default:
            break;
    }
}

SHAMBLE_COMPONENT(ShotgunReloadSequence) {
    SHAMBLE_FIELD(weaponAnimation);
    SHAMBLE_FIELD(reloadLoopSndPitch);
    SHAMBLE_FIELD(reloadingTimeMark);
    SHAMBLE_FIELD(totalReloadDuration);
    SHAMBLE_FIELD(sequence_index);
    SHAMBLE_FIELD(i);
    SHAMBLE_FIELD(bulletToReload);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatShotgunReloadSequenceTypes(engine::TypeRegistry& types) {
    types.Register<ShotgunReloadSequence>();
}
// registered types (convert_registration.py): end
