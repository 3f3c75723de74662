#pragma once
// The audio manager of the running engine: named sound groups, volume buses
// whose volumes are kept in the saved settings, and the voices that play.
// Playback advances on real time, so sounds go on while the game is paused.
//
//   engine::Audio::Play("blood");                          // play and forget
//   engine::SoundHandle h = engine::Audio::Play("fire", 1, Time::timeScale());
//   if (h.isPlaying()) h.Stop();
#include "engine/audio/AudioOutput.h"
#include "engine/audio/SoundGroup.h"
#include "engine/core/Engine.h"
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

class Component;

// A kept handle of one play. It goes false once the sound has ended or was
// stopped; copies refer to the same play.
class SoundHandle {
public:
    SoundHandle() = default;
    bool valid() const { return serial_ != 0; }
    explicit operator bool() const { return valid(); }
    // True from the play until its end, including a delay before it starts.
    bool isPlaying() const;
    void Stop() const;
    // The volume it is heard at now (0 when not playing).
    float volume() const;

private:
    friend class AudioSystem;
    SoundHandle(std::uint32_t slot, std::uint32_t serial) : slot_(slot), serial_(serial) {}
    std::uint32_t slot_ = 0;
    std::uint32_t serial_ = 0;
};

class AudioSystem : public EngineService {
public:
    static constexpr int kMaxVoices = 64;
    // The buses the game stores volumes for.
    static constexpr const char* kBuses[] = {"bgm", "game", "ui"};

    explicit AudioSystem(Engine& engine);
    ~AudioSystem() override;

    // Groups. Adding a group of a name in use replaces it.
    void AddGroup(SoundGroup group);
    // Adds every group of a SoundBank settings asset; false when there is none.
    bool LoadBank(std::string_view assetName);
    bool HasGroup(std::string_view name) const { return FindGroup(name) >= 0; }
    const SoundGroup* Group(std::string_view name) const;
    // Length of the group's first variation; 0 when unknown or empty.
    float ClipLength(std::string_view name) const;

    // Plays one variation of a group at `volume` (1 is full) times the group's
    // and its bus's volume, after `delay` real seconds. An unknown group plays
    // nothing and is reported once.
    SoundHandle Play(std::string_view group, float volume = 1, float pitch = 1, float delay = 0);
    // A clip outside any group (plain sources, playlists); `owner` stops it when
    // the owner is destroyed.
    SoundHandle PlayClip(std::string_view clip, float length, float volume, float pitch, std::string_view bus,
                         bool loop = false, Component* owner = nullptr);
    bool IsPlaying(SoundHandle h) const;
    void Stop(SoundHandle h);
    void SetVoiceVolume(SoundHandle h, float volume);
    float VoiceVolume(SoundHandle h) const;
    void StopAll();
    void StopOwnedBy(const Component* owner);
    int playingCount() const;

    // Buses. A volume set by name is applied to every playing sound at once
    // and stored in the saved settings; with `store` false it lasts for this
    // run only (a short mute that a crash must not leave behind).
    float BusVolume(std::string_view bus) const;
    void SetBusVolume(std::string_view bus, float volume, bool store = true);
    // The stored volume of a bus, or none when nothing was ever stored.
    std::optional<float> StoredBusVolume(std::string_view bus) const;
    static std::string BusKey(std::string_view bus);

    AudioOutput& output() { return *output_; }
    // The null output when it is the one in use.
    NullAudioOutput* nullOutput() { return dynamic_cast<NullAudioOutput*>(output_.get()); }
    void SetOutput(std::unique_ptr<AudioOutput> out);

private:
    struct Voice {
        std::uint32_t serial = 0;  // 0: free
        int group = -1;
        int bus = -1;
        std::string clip;
        float length = 0;
        float volume = 1;  // before the bus
        float pitch = 1;
        float delay = 0;
        float position = 0;
        bool started = false;
        bool loop = false;
        std::uint64_t order = 0;
        Ref<Component> owner;
        bool owned = false;
    };
    struct Bus {
        std::string name;
        float volume = 1;
    };

    int FindGroup(std::string_view name) const;
    int BusIndex(std::string_view name);
    int FindBus(std::string_view name) const;
    Voice* Get(SoundHandle h);
    const Voice* Get(SoundHandle h) const;
    SoundHandle Start(int group, std::string_view clip, float length, float volume, float pitch, float delay, int bus,
                      bool loop, Component* owner);
    void Begin(Voice& v);
    void Advance();
    std::uint32_t NextRandom();

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using NameIndex = std::unordered_map<std::string, int, NameHash, std::equal_to<>>;

    Engine& engine_;
    std::deque<SoundGroup> groups_;  // a deque: names stay in place as groups are added
    NameIndex groupIndex_;           // name -> place in groups_
    std::vector<Bus> buses_;
    NameIndex busIndex_;             // name -> place in buses_
    std::array<Voice, kMaxVoices> voices_{};
    std::uint32_t nextSerial_ = 1;
    std::uint64_t nextOrder_ = 1;
    std::uint64_t random_;
    std::set<std::string, std::less<>> warnedGroups_;
    std::unique_ptr<AudioOutput> output_;
    int hook_ = 0;
};

// The running engine's audio system, as one call each.
class Audio {
public:
    static AudioSystem& System() { return Engine::Get().Service<AudioSystem>(); }
    static bool HasGroup(std::string_view name) { return System().HasGroup(name); }
    static float ClipLength(std::string_view name) { return System().ClipLength(name); }
    static SoundHandle Play(std::string_view group, float volume = 1, float pitch = 1, float delay = 0) {
        return System().Play(group, volume, pitch, delay);
    }
    static float BusVolume(std::string_view bus) { return System().BusVolume(bus); }
    static void SetBusVolume(std::string_view bus, float volume, bool store = true) {
        System().SetBusVolume(bus, volume, store);
    }
    static std::optional<float> StoredBusVolume(std::string_view bus) { return System().StoredBusVolume(bus); }
};

}  // namespace engine
