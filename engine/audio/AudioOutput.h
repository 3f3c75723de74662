#pragma once
// Where sounds go. The null output plays nothing: it keeps the most recent
// plays for tests and can write each one as a line (`shamble play --sound-log`).
// A device output for the window app implements the same interface.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One sound starting, as the mixer sees it.
struct PlayEvent {
    std::string_view group;  // empty for plain sources and playlists
    std::string_view clip;
    float volume = 0;        // as heard: requested volume x group volume x bus volume
    float pitch = 1;
    std::string_view bus;
    double time = 0;         // real seconds since the engine started
};

struct PlayRecord {
    std::string group, clip;
    float volume = 0;
    float pitch = 1;
    std::string bus;
    double time = 0;
};

// "t=1.250 group=blood clip=blood_02 volume=0.800 pitch=1.000 bus=game"
std::string FormatPlay(const PlayEvent& e);

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void OnPlay(const PlayEvent& e) = 0;
};

class NullAudioOutput : public AudioOutput {
public:
    // Keeps the last `keep` plays; once the ring is full, recording reuses
    // its strings and allocates nothing.
    explicit NullAudioOutput(std::size_t keep = 4096);
    void OnPlay(const PlayEvent& e) override;

    // Oldest first.
    std::vector<PlayRecord> Records() const;
    std::size_t playCount() const { return total_; }
    void Clear();
    // Receives each play as a formatted line.
    void SetLineSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

private:
    std::vector<PlayRecord> ring_;
    std::size_t keep_;
    std::size_t next_ = 0;
    std::size_t total_ = 0;
    std::function<void(const std::string&)> sink_;
};

}  // namespace engine
