#include "game/FastAudioManager.h"

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/PlaylistController.h"
#include "engine/core/Engine.h"
#include "engine/core/StartupHooks.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Collider.h"

using namespace engine;

void PlayFastAudioOnEnable::Play() { FastAudioManager::PlayOneShot(&clip, volume, pitch); }

void PlaySonivellSoundOnEnable::Play() { Audio::Play(clip, volume, pitch, 0); }

void PlayMusic::Update() {
    PlaylistController* p = PlaylistController::Find();
    if (!p) return;
    p->PlayClip(musicName);
    SetEnabled(false);
}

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

void UpdateVolume::UpdateSfxVolume(bool value) {
    float v = value ? 1.0f : 0.0f;
    Audio::SetBusVolume("game", v);
    Audio::SetBusVolume("ui", v);
    FastAudioManager::masterVolume = v;
}

void DisableSonivellCollider::LateUpdate() {
    for (Collider* c : gameObject().GetComponentsInChildren<Collider>(false)) c->SetEnabled(false);
    SetEnabled(false);
}

// The service itself is framework's (every subsystem plays through it); the
// game starts it before the first scene and names it for scene files.
static StartupHook fastAudioStart(StartupGroup::BeforeSceneLoad, "FastAudioManager.OnGameStart",
                                  &FastAudioManager::OnGameStart);

SHAMBLE_REFLECT_COMPONENT(FastAudioManager) {}
SHAMBLE_REFLECT_COMPONENT(PlayFastAudioOnEnable) {
    t.Field("clip", &PlayFastAudioOnEnable::clip);
    t.Field("volume", &PlayFastAudioOnEnable::volume);
    t.Field("pitch", &PlayFastAudioOnEnable::pitch);
}
SHAMBLE_REFLECT_COMPONENT(PlaySonivellSoundOnEnable) {
    t.Field("clip", &PlaySonivellSoundOnEnable::clip);
    t.Field("volume", &PlaySonivellSoundOnEnable::volume);
    t.Field("pitch", &PlaySonivellSoundOnEnable::pitch);
}
SHAMBLE_REFLECT_COMPONENT(PlayMusic) { t.Field("musicName", &PlayMusic::musicName); }
SHAMBLE_REFLECT_COMPONENT(SetBgmVolume) { t.Field("update", &SetBgmVolume::update); }
SHAMBLE_REFLECT_COMPONENT(UpdateVolume) {
    t.Method("UpdateBgmVolume", &UpdateVolume::UpdateBgmVolume);
    t.Method("UpdateSfxVolume", &UpdateVolume::UpdateSfxVolume);
}
SHAMBLE_REFLECT_COMPONENT(DisableSonivellCollider) {}
