/*
 * Turns scene activations and menu toggles into calls on the sound service and the audio package.
 * The two one-shot components only supply Play, which their base class calls from its update,
 * while PlayMusic and DisableSonivellCollider do their work once and then disable themselves.
 * SetBgmVolume passes the stored "bgm" volume on to the playlist.
 */
#include "game/FastAudioManager.h"

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/PlaylistController.h"
#include "engine/core/Engine.h"
#include "engine/core/StartupHooks.h"
#include "engine/data/Registration.h"
#include "engine/physics/Collider.h"

using namespace engine;

void PlayFastAudioOnEnable::Play() { FastAudioManager::PlayOneShot(&clip, volume, pitch); }

void PlaySonivellSoundOnEnable::Play() { Audio::Play(clip, volume, pitch, 0); }

// Tries again each update until a controller turns up, then disables itself; staying enabled would
// request the clip every frame.
void PlayMusic::Update() {
    PlaylistController* p = PlaylistController::Find();
    if (!p) return;
    p->PlayClip(musicName);
    SetEnabled(false);
}

// With nothing stored the playlist keeps its own volume. The controller is looked up only while
// the reference is empty, since with update set this runs every frame.
void SetBgmVolume::Apply() {
    auto stored = Audio::StoredBusVolume("bgm");
    if (!stored) return;
    if (!controller) controller = PlaylistController::Find();
    if (auto* p = dynamic_cast<PlaylistController*>(controller.Get())) p->SetPlaylistVolume(*stored);
}

void UpdateVolume::OnCreate() {
    Audio::SetBusVolume("bgm", 1);
    Audio::SetBusVolume("game", 1);
    Audio::SetBusVolume("ui", 1);
}

void UpdateVolume::UpdateBgmVolume(bool value) { Audio::SetBusVolume("bgm", value ? 1.0f : 0.0f); }

// Three values have to stay equal here: two buses and the sound service's masterVolume. The "bgm"
// bus is left alone.
void UpdateVolume::UpdateSfxVolume(bool value) {
    float v = value ? 1.0f : 0.0f;
    Audio::SetBusVolume("game", v);
    Audio::SetBusVolume("ui", v);
    FastAudioManager::masterVolume = v;
}

// A single pass: colliders added below this object afterwards stay enabled.
void DisableSonivellCollider::LateUpdate() {
    for (Collider* c : gameObject().GetComponentsInChildren<Collider>(false)) c->SetEnabled(false);
    SetEnabled(false);
}

// The service itself is framework's (every subsystem plays through it); the
// game starts it before the first scene and names it for scene files.
static StartupHook fastAudioStart(StartupGroup::BeforeSceneLoad, "FastAudioManager.OnGameStart",
                                  &FastAudioManager::OnGameStart);

SHAMBLE_COMPONENT(FastAudioManager) {}
// volume and pitch come from the shared base class, which is not registered itself, so each
// subclass lists them.
SHAMBLE_COMPONENT(PlayFastAudioOnEnable) {
    SHAMBLE_FIELD(clip);
    SHAMBLE_FIELD(volume);
    SHAMBLE_FIELD(pitch);
}
SHAMBLE_COMPONENT(PlaySonivellSoundOnEnable) {
    SHAMBLE_FIELD(clip);
    SHAMBLE_FIELD(volume);
    SHAMBLE_FIELD(pitch);
}
SHAMBLE_COMPONENT(PlayMusic) { SHAMBLE_FIELD(musicName); }
SHAMBLE_COMPONENT(SetBgmVolume) { SHAMBLE_FIELD(update); }
SHAMBLE_COMPONENT(UpdateVolume) {
    SHAMBLE_METHOD(UpdateBgmVolume);
    SHAMBLE_METHOD(UpdateSfxVolume);
}
SHAMBLE_COMPONENT(DisableSonivellCollider) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameFastAudioManagerTypes(engine::TypeRegistry& types) {
    types.Register<FastAudioManager>();
    types.Register<PlayFastAudioOnEnable>();
    types.Register<PlaySonivellSoundOnEnable>();
    types.Register<PlayMusic>();
    types.Register<SetBgmVolume>();
    types.Register<UpdateVolume>();
    types.Register<DisableSonivellCollider>();
}
// registered types (convert_registration.py): end
