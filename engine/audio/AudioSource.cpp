/*
 * Plays clips through the shared AudioSystem, passing this source as the owner of each voice. Play
 * keeps its handle in main_, while one-shots drop theirs, so Stop ends only the main clip and
 * OnDeactivate ends both kinds by owner.
 */
#include "engine/audio/AudioSource.h"

#include "engine/data/Registration.h"

namespace engine {

void AudioSource::PlayOneShot(const AudioClip* c, float volumeScale) {
    if (!c || !isActiveAndEnabled()) return;
    Audio::System().PlayClip(c->name, c->length, volume * volumeScale, pitch, bus, false, this);
}

void AudioSource::Play() {
    if (!isActiveAndEnabled()) return;
    // Comes before the empty-name test, so Play with no clip set still silences the previous one.
    main_.Stop();
    if (clip.name.empty()) return;
    main_ = Audio::System().PlayClip(clip.name, clip.length, volume, pitch, bus, loop, this);
}

void AudioSource::Stop() { main_.Stop(); }

void AudioSource::OnActivate() {
    if (playOnAwake) Play();
}

void AudioSource::OnDeactivate() {
    // Looks the service up by pointer and does nothing when there is none.
    if (AudioSystem* a = Engine::Get().FindService<AudioSystem>()) a->StopOwnedBy(this);
}

}  // namespace engine

SHAMBLE_COMPONENT_AS(engine::AudioSource, "AudioSource") {
    SHAMBLE_FIELD(clip);
    SHAMBLE_FIELD(volume);
    SHAMBLE_FIELD(pitch);
    SHAMBLE_FIELD(loop);
    SHAMBLE_FIELD(playOnAwake);
    SHAMBLE_FIELD(bus);
    SHAMBLE_METHOD(Play);
    SHAMBLE_METHOD(Stop);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineAudioAudioSourceTypes(engine::TypeRegistry& types) {
    types.Register<engine::AudioSource>();
}
// registered types (convert_registration.py): end
