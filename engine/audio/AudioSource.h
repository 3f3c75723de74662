#pragma once
// A plain audio source: plays its own clip, or one-shot clips that overlap,
// at its volume and pitch. Its sounds stop when it is switched off or destroyed.
#include "engine/audio/Audio.h"
#include "engine/audio/SoundGroup.h"
#include "engine/core/Component.h"
#include <string>

namespace engine {

class AudioSource : public Component {
public:
    AudioClip clip;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playOnAwake = false;
    // The bus its sounds go through; empty for none.
    std::string bus;

    // Plays `c` once on top of whatever plays, at volume x volumeScale, with
    // the pitch it has now. A null clip plays nothing.
    void PlayOneShot(const AudioClip* c, float volumeScale = 1);
    void PlayOneShot(const AudioClip& c, float volumeScale = 1) { PlayOneShot(&c, volumeScale); }
    // Plays `clip` from the start, replacing its previous play.
    void Play();
    void Stop();
    // Whether `clip` (not a one-shot) is playing.
    bool isPlaying() const { return main_.isPlaying(); }

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    SoundHandle main_;
};

}  // namespace engine
