/*
 * Plays named sound groups and single clips on a pool of voices, tracking how long each sound
 * lasts and telling an exchangeable output when one begins. Play and PlayClip both end in Start,
 * which claims a voice and returns a handle of slot and serial; Advance, hooked into the Animate
 * phase, then counts down delays, moves positions and frees finished voices. A voice with serial 0
 * is free, so stopping a sound just clears its serial. Voices refer to groups and buses by index,
 * which holds because those lists are only appended to or overwritten in place.
 */
#include "engine/audio/Audio.h"

#include "engine/core/HookOrder.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/data/Registration.h"
#include "engine/data/Resources.h"
#include "engine/store/SavedSettings.h"
#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Null when there is no engine or no audio service, so a handle outliving either reads as not
// playing with volume 0, and its Stop does nothing.
AudioSystem* Running() { return Engine::Exists() ? Engine::Get().FindService<AudioSystem>() : nullptr; }
}  // namespace

bool SoundHandle::isPlaying() const {
    AudioSystem* a = Running();
    return a && a->IsPlaying(*this);
}
void SoundHandle::Stop() const {
    if (AudioSystem* a = Running()) a->Stop(*this);
}
float SoundHandle::volume() const {
    AudioSystem* a = Running();
    return a ? a->VoiceVolume(*this) : 0.0f;
}

// The output starts as a null one, so sounds can be played and timed before SetOutput supplies
// another. Adding 1 to the seed product gives seed 0 the state 1; an xorshift state of 0 would
// yield 0 forever.
AudioSystem::AudioSystem(Engine& engine)
    : engine_(engine), random_(Random::Seed() * 0x9E3779B97F4A7C15ull + 1), output_(std::make_unique<NullAudioOutput>()) {
    // Voices keep their own random stream, so playing sounds does not shift
    // the game's draws.
    for (const char* b : kBuses) {
        Bus bus{b, 1};
        if (auto stored = StoredBusVolume(b)) bus.volume = *stored;
        busIndex_.emplace(bus.name, static_cast<int>(buses_.size()));
        buses_.push_back(std::move(bus));
    }
    // Room for typical clip names up front, so that Start's assign seldom has to allocate while
    // sounds play.
    for (Voice& v : voices_) v.clip.reserve(32);
    hook_ = engine_.AddHook(Phase::Animate, HookOrder::Audio, [this] { Advance(); });
    LoadBank(SoundBank::RES);
}

AudioSystem::~AudioSystem() = default;

// A 64-bit xorshift step; bits 16 to 47 of the new state are returned.
std::uint32_t AudioSystem::NextRandom() {
    random_ ^= random_ << 13;
    random_ ^= random_ >> 7;
    random_ ^= random_ << 17;
    return static_cast<std::uint32_t>(random_ >> 16);
}

// Null is ignored, so output_ can be called without a check.
void AudioSystem::SetOutput(std::unique_ptr<AudioOutput> out) {
    if (out) output_ = std::move(out);
}

// ------------------------------------------------------------ groups

int AudioSystem::FindGroup(std::string_view name) const {
    auto it = groupIndex_.find(name);
    return it == groupIndex_.end() ? -1 : it->second;
}

void AudioSystem::AddGroup(SoundGroup group) {
    if (group.name.empty()) {
        Log::Error("A sound group needs a name");
        return;
    }
    // Written as !(length >= 0) so that NaN is caught along with negative lengths; infinity needs
    // the separate test.
    for (const SoundVariation& v : group.variations)
        if (!(v.length >= 0) || !std::isfinite(v.length))
            Log::Error("Sound group \"{}\": clip \"{}\" has the length {}; it is treated as 0", group.name, v.clip, v.length);
    for (SoundVariation& v : group.variations)
        if (!(v.length >= 0) || !std::isfinite(v.length)) v.length = 0;
    // Creates the bus now, because Play only looks it up and would otherwise start the voice with
    // no bus.
    if (!group.bus.empty()) BusIndex(group.bus);
    int i = FindGroup(group.name);
    if (i >= 0) {
        // Replacing in place keeps the group's index, which playing voices may still hold.
        groups_[static_cast<std::size_t>(i)] = std::move(group);
    } else {
        groupIndex_.emplace(group.name, static_cast<int>(groups_.size()));
        groups_.push_back(std::move(group));
    }
}

bool AudioSystem::LoadBank(std::string_view assetName) {
    const SoundBank* bank = Resources::Load<SoundBank>(assetName);
    if (!bank) {
        Log::Warning("No sound groups loaded: the settings asset \"{}\" is missing", assetName);
        return false;
    }
    // Groups merge into those already present: an equal name replaces the old group, and others
    // stay.
    for (const SoundGroup& g : bank->groups) AddGroup(g);
    return true;
}

const SoundGroup* AudioSystem::Group(std::string_view name) const {
    int i = FindGroup(name);
    return i < 0 ? nullptr : &groups_[static_cast<std::size_t>(i)];
}

// Takes a group name and answers for its first variation, though Play may pick another of a
// different length. 0 for an unknown or empty group.
float AudioSystem::ClipLength(std::string_view name) const {
    const SoundGroup* g = Group(name);
    return g && !g->variations.empty() ? g->variations.front().length : 0.0f;
}

// ------------------------------------------------------------ buses

int AudioSystem::FindBus(std::string_view name) const {
    auto it = busIndex_.find(name);
    return it == busIndex_.end() ? -1 : it->second;
}

// Finds or creates the bus, taking a new one's volume from the saved settings, else 1. An empty
// name gives -1, meaning no bus, which scales volume by 1.
int AudioSystem::BusIndex(std::string_view name) {
    if (name.empty()) return -1;
    int i = FindBus(name);
    if (i >= 0) return i;
    Bus bus{std::string(name), 1};
    if (auto stored = StoredBusVolume(name)) bus.volume = *stored;
    busIndex_.emplace(bus.name, static_cast<int>(buses_.size()));
    buses_.push_back(std::move(bus));
    return static_cast<int>(buses_.size()) - 1;
}

std::string AudioSystem::BusKey(std::string_view bus) { return "audio.bus." + std::string(bus); }

float AudioSystem::BusVolume(std::string_view bus) const {
    int i = FindBus(bus);
    return i < 0 ? 1.0f : buses_[static_cast<std::size_t>(i)].volume;
}

void AudioSystem::SetBusVolume(std::string_view bus, float volume, bool store) {
    if (bus.empty()) {
        Log::Error("SetBusVolume: a bus needs a name");
        return;
    }
    // Rejected before the clamp and the store, so a NaN or infinity reaches neither the mix nor
    // the saved settings.
    if (!std::isfinite(volume)) {
        Log::Error("SetBusVolume(\"{}\"): {} is not a volume; the bus keeps {}", bus, volume, BusVolume(bus));
        return;
    }
    volume = std::max(0.0f, volume);
    buses_[static_cast<std::size_t>(BusIndex(bus))].volume = volume;  // heard at once: voices read it live
    if (store) SavedSettings::SetFloat(BusKey(bus), volume);
}

std::optional<float> AudioSystem::StoredBusVolume(std::string_view bus) const { return SavedSettings::FindFloat(BusKey(bus)); }

// ------------------------------------------------------------ voices

AudioSystem::Voice* AudioSystem::Get(SoundHandle h) {
    if (!h.valid() || h.slot_ >= voices_.size()) return nullptr;
    Voice& v = voices_[h.slot_];
    return v.serial == h.serial_ ? &v : nullptr;
}
const AudioSystem::Voice* AudioSystem::Get(SoundHandle h) const { return const_cast<AudioSystem*>(this)->Get(h); }

SoundHandle AudioSystem::Play(std::string_view group, float volume, float pitch, float delay) {
    int gi = FindGroup(group);
    if (gi < 0) {
        // Each name is logged once, for either this reason or the lack of clips, so a sound
        // requested every frame does not flood the log.
        if (warnedGroups_.find(group) == warnedGroups_.end()) {
            warnedGroups_.emplace(group);
            Log::Warning("Sound group \"{}\" does not exist; nothing is played", group);
        }
        return {};
    }
    const SoundGroup& g = groups_[static_cast<std::size_t>(gi)];
    if (g.variations.empty()) {
        if (warnedGroups_.find(group) == warnedGroups_.end()) {
            warnedGroups_.emplace(group);
            Log::Warning("Sound group \"{}\" has no clips; nothing is played", group);
        }
        return {};
    }
    // A single variation is taken without drawing a random number.
    const SoundVariation& v = g.variations[g.variations.size() == 1 ? 0 : NextRandom() % g.variations.size()];
    return Start(gi, v.clip, v.length, volume * g.volume, pitch, delay, FindBus(g.bus), false, nullptr);
}

// Has no group, hence -1 and no group volume. Unlike Play, it creates a missing bus.
SoundHandle AudioSystem::PlayClip(std::string_view clip, float length, float volume, float pitch, std::string_view bus,
                                  bool loop, Component* owner) {
    return Start(-1, clip, length, volume, pitch, 0, BusIndex(bus), loop, owner);
}

SoundHandle AudioSystem::Start(int group, std::string_view clip, float length, float volume, float pitch, float delay,
                               int bus, bool loop, Component* owner) {
    if (!std::isfinite(volume)) volume = 0;
    if (!std::isfinite(pitch)) pitch = 1;
    if (!std::isfinite(delay) || delay < 0) delay = 0;
    // A free voice, else the oldest one is cut off.
    std::size_t slot = 0;
    std::uint64_t oldest = ~0ull;
    // A free voice sets oldest to 0 and ends the search; otherwise the lowest order number wins,
    // which is the voice started longest ago, even if it is looping or still delayed.
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        if (voices_[i].serial == 0) {
            slot = i;
            oldest = 0;
            break;
        }
        if (voices_[i].order < oldest) {
            oldest = voices_[i].order;
            slot = i;
        }
    }
    Voice& v = voices_[slot];
    v.serial = nextSerial_++;
    // Serial 0 marks a free voice, so the counter skips it when it wraps.
    if (nextSerial_ == 0) nextSerial_ = 1;
    v.group = group;
    v.bus = bus;
    v.clip.assign(clip);
    // With 0 as the first argument, std::max also turns a NaN length into 0.
    v.length = std::max(0.0f, length);
    v.volume = std::max(0.0f, volume);
    v.pitch = pitch;
    v.delay = delay;
    v.position = 0;
    v.started = false;
    v.loop = loop;
    v.order = nextOrder_++;
    v.owner = owner;
    // Remembers that there was an owner, so Advance can tell a vanished owner from a sound that
    // never had one.
    v.owned = owner != nullptr;
    SoundHandle h(static_cast<std::uint32_t>(slot), v.serial);
    if (delay <= 0) Begin(v);
    return h;
}

// Reports the start to the output, at once from Start or later from Advance when a delay runs out.
// The event's volume is the product of voice and bus volume at this moment, and its strings are
// views into the voice, group and bus.
void AudioSystem::Begin(Voice& v) {
    v.started = true;
    PlayEvent e;
    e.group = v.group >= 0 ? std::string_view(groups_[static_cast<std::size_t>(v.group)].name) : std::string_view();
    e.clip = v.clip;
    e.bus = v.bus >= 0 ? std::string_view(buses_[static_cast<std::size_t>(v.bus)].name) : std::string_view();
    e.volume = v.volume * (v.bus >= 0 ? buses_[static_cast<std::size_t>(v.bus)].volume : 1.0f);
    e.pitch = v.pitch;
    e.time = engine_.time().unscaledTime;
    output_->OnPlay(e);
}

// Runs on unscaled time, so the game's time scale does not slow sounds or their delays.
void AudioSystem::Advance() {
    const float dt = engine_.time().unscaledDeltaTime;
    for (Voice& v : voices_) {
        if (v.serial == 0) continue;
        if (v.owned && !v.owner) {
            v.serial = 0;
            continue;
        }
        float step = dt;
        if (!v.started) {
            if (v.delay > step) {
                v.delay -= step;
                continue;
            }
            // Only the rest of the frame counts as playing time. With a delay of 0.03 s and frames
            // of 0.02 s, the first leaves 0.01 s and the second starts the sound and advances it
            // by 0.01 s at pitch 1.
            step -= v.delay;
            v.delay = 0;
            Begin(v);
        }
        // A pitch of 0 holds the sound where it is.
        v.position += step * std::abs(v.pitch);
        if (v.position >= v.length) {
            // A loop keeps its overshoot: position 2.1 in a 2 s clip continues at 0.1. A
            // zero-length loop is freed like any finished sound, as fmod by 0 gives NaN.
            if (v.loop && v.length > 0)
                v.position = std::fmod(v.position, v.length);
            else
                v.serial = 0;
        }
    }
}

// Also true while a sound waits out its delay, since its voice is already claimed.
bool AudioSystem::IsPlaying(SoundHandle h) const { return Get(h) != nullptr; }

void AudioSystem::Stop(SoundHandle h) {
    if (Voice* v = Get(h)) v->serial = 0;
}

// A non-finite volume silences the voice, whereas SetBusVolume keeps the old value.
void AudioSystem::SetVoiceVolume(SoundHandle h, float volume) {
    if (Voice* v = Get(h)) v->volume = std::isfinite(volume) ? std::max(0.0f, volume) : 0.0f;
}

float AudioSystem::VoiceVolume(SoundHandle h) const {
    const Voice* v = Get(h);
    if (!v) return 0;
    return v->volume * (v->bus >= 0 ? buses_[static_cast<std::size_t>(v->bus)].volume : 1.0f);
}

void AudioSystem::StopAll() {
    for (Voice& v : voices_) v.serial = 0;
}

void AudioSystem::StopOwnedBy(const Component* owner) {
    // Testing owned keeps a null argument from matching voices that never had an owner.
    for (Voice& v : voices_)
        if (v.serial && v.owned && v.owner.Get() == owner) v.serial = 0;
}

int AudioSystem::playingCount() const {
    int n = 0;
    for (const Voice& v : voices_) n += v.serial != 0;
    return n;
}

}  // namespace engine

SHAMBLE_RECORD_AS(engine::AudioClip, "AudioClip") {
    SHAMBLE_FIELD(name);
    SHAMBLE_FIELD(length);
}
SHAMBLE_RECORD_AS(engine::SoundVariation, "SoundVariation") {
    SHAMBLE_FIELD(clip);
    SHAMBLE_FIELD(length);
}
SHAMBLE_RECORD_AS(engine::SoundGroup, "SoundGroup") {
    SHAMBLE_FIELD(name);
    SHAMBLE_FIELD(variations);
    SHAMBLE_FIELD(volume);
    SHAMBLE_FIELD(bus);
}
// The asset type LoadBank requests: a list of the groups recorded above.
SHAMBLE_RECORD_AS(engine::SoundBank, "SoundBank") { SHAMBLE_FIELD(groups); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineAudioAudioTypes(engine::TypeRegistry& types) {
    types.Register<engine::AudioClip>();
    types.Register<engine::SoundVariation>();
    types.Register<engine::SoundGroup>();
    types.Register<engine::SoundBank>();
}
// registered types (convert_registration.py): end
