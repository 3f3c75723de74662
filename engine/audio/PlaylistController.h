#pragma once
// A music player with a list of clips, played by name on the "bgm" bus. Its
// playlist volume applies to the playing clip at once. When a clip ends the
// controller repeats it, or goes on to the next one when `repeatClip` is off.
#include "engine/audio/Audio.h"
#include "engine/audio/SoundGroup.h"
#include "engine/core/Component.h"
#include "engine/data/Reflectable.h"
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class PlaylistController : public Component {
public:
    std::vector<AudioClip> clips;
    std::string bus = "bgm";
    bool repeatClip = true;
    // Played when the controller becomes active; empty for silence.
    std::string startClip;

    // The first active controller in the loaded scenes, or null.
    static PlaylistController* Find();
    static bool Exists() { return Find() != nullptr; }

    // False, with a warning, for a clip the list does not hold.
    bool PlayClip(const std::string& name);
    void Stop();
    bool isPlaying() const;
    const std::string& currentClip() const { return current_; }

    float playlistVolume() const { return volume_; }
    void SetPlaylistVolume(float v);

protected:
    void OnActivate() override;
    void OnDeactivate() override;
    void Update() override;

private:
    friend struct ::engine::Reflector<PlaylistController>;
    int IndexOf(std::string_view name) const;
    void StartClip(int index);
    float volume_ = 1;
    std::string current_;
    int index_ = -1;
    SoundHandle voice_;
};

}  // namespace engine
