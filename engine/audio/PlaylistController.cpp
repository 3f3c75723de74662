/*
 * Plays one clip of a list at a time through the shared AudioSystem. PlayClip finds a clip by name
 * and StartClip swaps the voice; Update then watches that voice and moves on when it ends. An
 * index_ of -1 means nothing is selected, which keeps Update idle.
 */
#include "engine/audio/PlaylistController.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include <cmath>
#include "engine/data/Registration.h"

namespace engine {

PlaylistController* PlaylistController::Find() { return Engine::Get().FindFirst<PlaylistController>(); }

// With duplicate names the first match wins; a later one is reached only when Update steps to it.
int PlaylistController::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name) return static_cast<int>(i);
    return -1;
}

// The index must be valid for clips: PlayClip gets it from IndexOf, Update from a modulo. With
// repeatClip on, the voice itself loops, so Update has nothing to restart.
void PlaylistController::StartClip(int index) {
    voice_.Stop();
    index_ = index;
    const AudioClip& c = clips[static_cast<std::size_t>(index)];
    current_ = c.name;
    voice_ = Audio::System().PlayClip(c.name, c.length, volume_, 1, bus, repeatClip, this);
}

bool PlaylistController::PlayClip(const std::string& name) {
    int i = IndexOf(name);
    if (i < 0) {
        Log::Warning("PlaylistController on \"{}\" has no clip named \"{}\"", gameObject().name(), name);
        return false;
    }
    if (!isActiveAndEnabled()) {
        Log::Warning("PlaylistController on \"{}\" is switched off; \"{}\" is not played", gameObject().name(), name);
        return false;
    }
    StartClip(i);
    return true;
}

void PlaylistController::Stop() {
    voice_.Stop();
    current_.clear();
    index_ = -1;
}

bool PlaylistController::isPlaying() const { return voice_.isPlaying(); }

void PlaylistController::SetPlaylistVolume(float v) {
    // A negative volume becomes 0, and NaN or infinity leaves the old value. The result is kept
    // for later clips too, as StartClip passes volume_ on.
    volume_ = std::isfinite(v) ? std::max(0.0f, v) : volume_;
    Audio::System().SetVoiceVolume(voice_, volume_);
}

void PlaylistController::OnActivate() {
    if (!startClip.empty()) PlayClip(startClip);
}

// Resetting index_ keeps Update from resuming the old clip after reactivation; only startClip
// plays then.
void PlaylistController::OnDeactivate() {
    voice_.Stop();
    current_.clear();
    index_ = -1;
}

void PlaylistController::Update() {
    // Going on through the list once a clip has ended.
    if (repeatClip || index_ < 0 || voice_.isPlaying() || clips.empty()) return;
    // Wraps at the end: with three clips, index 2 is followed by 0.
    StartClip((index_ + 1) % static_cast<int>(clips.size()));
}

}  // namespace engine

SHAMBLE_COMPONENT_AS(engine::PlaylistController, "PlaylistController") {
    SHAMBLE_FIELD(clips);
    SHAMBLE_FIELD(bus);
    SHAMBLE_FIELD(repeatClip);
    SHAMBLE_FIELD(startClip);
    SHAMBLE_FIELD_AS("playlistVolume", volume_);
    SHAMBLE_METHOD(PlayClip);
    SHAMBLE_METHOD(Stop);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineAudioPlaylistControllerTypes(engine::TypeRegistry& types) {
    types.Register<engine::PlaylistController>();
}
// registered types (convert_registration.py): end
