#include "engine/audio/AudioSource.h"

#include "engine/data/Reflection.h"

namespace engine {

void AudioSource::PlayOneShot(const AudioClip* c, float volumeScale) {
    if (!c || !isActiveAndEnabled()) return;
    Audio::System().PlayClip(c->name, c->length, volume * volumeScale, pitch, bus, false, this);
}

void AudioSource::Play() {
    if (!isActiveAndEnabled()) return;
    main_.Stop();
    if (clip.name.empty()) return;
    main_ = Audio::System().PlayClip(clip.name, clip.length, volume, pitch, bus, loop, this);
}

void AudioSource::Stop() { main_.Stop(); }

void AudioSource::OnActivate() {
    if (playOnAwake) Play();
}

void AudioSource::OnDeactivate() {
    if (AudioSystem* a = Engine::Get().FindService<AudioSystem>()) a->StopOwnedBy(this);
}

}  // namespace engine

SHAMBLE_REFLECT_COMPONENT_AS(engine::AudioSource, "AudioSource") {
    t.Field("clip", &engine::AudioSource::clip);
    t.Field("volume", &engine::AudioSource::volume);
    t.Field("pitch", &engine::AudioSource::pitch);
    t.Field("loop", &engine::AudioSource::loop);
    t.Field("playOnAwake", &engine::AudioSource::playOnAwake);
    t.Field("bus", &engine::AudioSource::bus);
    t.Method("Play", &engine::AudioSource::Play);
    t.Method("Stop", &engine::AudioSource::Stop);
}
