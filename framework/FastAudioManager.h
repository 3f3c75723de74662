#pragma once
// The game's light sound service: one shared plain audio source that plays
// one-shot clips at a game-wide master volume (the weapon's shot sound).
// It belongs to the scene it was made in and is found or made again after.
// It lives beside the bus so that every subsystem can play through it; the
// components that use it from scenes are in game/FastAudioManager.h.
#include "engine/audio/SoundGroup.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class AudioSource;
}

class FastAudioManager : public engine::Component {
public:
    static inline float masterVolume = 1.0f;

    static FastAudioManager* Instance();
    static void OnGameStart();
    static void PlayOneShot(const engine::AudioClip* clip, float baseVolume, float pitch);
    static void PlayOneShot(engine::AudioSource* aud, const engine::AudioClip* clip, float baseVolume, float pitch);

    engine::AudioSource* source() const { return aud.Get(); }

protected:
    void OnAttach() override;
    void OnCreate() override;
    void OnDestroy() override;

private:
    engine::Ref<engine::AudioSource> aud;
    static engine::Ref<FastAudioManager> instance_;
};
