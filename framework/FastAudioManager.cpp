/*
 * Plays one-shot clips at a static master volume, by default through one shared AudioSource.
 * Instance finds or makes the manager, and OnAttach makes sure its object has the source that
 * OnCreate looks up. The master volume is read from the stored "game" bus volume in OnCreate.
 */
#include "framework/FastAudioManager.h"

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"

using namespace engine;

Ref<FastAudioManager> FastAudioManager::instance_;

FastAudioManager* FastAudioManager::Instance() {
    if (FastAudioManager* m = instance_.Get()) return m;
    if (FastAudioManager* found = Engine::Get().FindFirst<FastAudioManager>()) {
        instance_ = found;
        return found;
    }
    GameObject* go = GameObject::Create("[FastAudioManager]");
    instance_ = go->AddComponent<FastAudioManager>();
    return instance_.Get();
}

void FastAudioManager::OnGameStart() { (void)Instance(); }

void FastAudioManager::OnAttach() {
    if (!gameObject().GetComponent<AudioSource>()) gameObject().AddComponent<AudioSource>();
}

void FastAudioManager::OnCreate() {
    aud = gameObject().GetComponent<AudioSource>();
    masterVolume = Audio::StoredBusVolume("game").value_or(1.0f);
    // Run the play path once before play.
    if (AudioSource* a = aud.Get()) a->PlayOneShot(nullptr, 0);
}

void FastAudioManager::OnDestroy() {
    // A manager that is not the current one leaves the reference alone.
    if (instance_.Get() == this) instance_.Reset();
}

void FastAudioManager::PlayOneShot(const AudioClip* clip, float baseVolume, float pitch) {
    PlayOneShot(Instance()->aud.Get(), clip, baseVolume, pitch);
}

void FastAudioManager::PlayOneShot(AudioSource* aud, const AudioClip* clip, float baseVolume, float pitch) {
    if (!aud) return;
    aud->pitch = pitch;
    // The volumes multiply: master 0.5 and base 0.8 play at 0.4.
    aud->PlayOneShot(clip, masterVolume * baseVolume);
}
