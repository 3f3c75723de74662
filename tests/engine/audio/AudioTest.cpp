/*
 * Checks sound playback without a sound device: plays go through the engine's audio system to a
 * null output, which keeps a record of each one for the tests to read back. Volumes are compared
 * as products of play, group and bus volume, and timing is checked by ticking frames of 1/60 s.
 * Tests either add groups in code or write asset files into a private folder before the first
 * audio call. Two of them shut the engine down and start another to see what carries over between
 * runs.
 */
#include "EngineFixture.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/PlaylistController.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"
#include "engine/store/SavedSettings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using engine::Audio;
using engine::AudioSystem;
using engine::LogLevel;
using engine::PlayRecord;
using engine::SoundGroup;

namespace {

// Each test gets its own saved settings and assets folders, so stored bus
// volumes and sound banks never leak from one test to the next.
class AudioTest : public shamble_test::EngineTest {
protected:
    // mkdtemp overwrites the six X characters in place, so it needs a writable string. The old
    // asset root is read before it is replaced, because the destructor has to put it back.
    AudioTest() {
        std::string tmpl = (fs::temp_directory_path() / "shamble-audio-XXXXXX").string();
        dir_ = mkdtemp(tmpl.data());
        engine::SavedSettings::UseDirectory(dir_ / "settings");
        oldRoot_ = engine::Assets::Root();
        engine::Assets::SetRoot((dir_ / "assets").string());
    }
    // The engine goes down first, while its settings and asset folders still exist; only then are
    // the paths restored and the folder deleted. Some tests have already called Shutdown by this
    // point, so calling it twice must work. remove_all gets an error code because an exception
    // leaving a destructor would end the program.
    ~AudioTest() override {
        Shutdown();
        engine::SavedSettings::UseDirectory("");
        engine::Assets::SetRoot(oldRoot_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be read straight away.
    void WriteAsset(const std::string& rel, const std::string& text) {
        fs::path p = dir_ / "assets" / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    AudioSystem& audio() { return Audio::System(); }
    // Returns a copy, so a list taken earlier stays as it was when the output is cleared or more
    // sounds play.
    std::vector<PlayRecord> Plays() { return audio().nullOutput()->Records(); }
    // Each clip is a pair of name and length in seconds. Adding a name that already exists
    // replaces that group.
    void AddGroup(std::string name, std::vector<std::pair<std::string, float>> clips, float volume = 1, std::string bus = "game") {
        SoundGroup g;
        g.name = std::move(name);
        for (auto& [c, l] : clips) g.variations.push_back({c, l});
        g.volume = volume;
        g.bus = std::move(bus);
        audio().AddGroup(std::move(g));
    }

    fs::path dir_;
    std::string oldRoot_;
};

TEST_F(AudioTest, GroupsComeFromTheSoundBankAsset) {
    WriteAsset("resources/SoundGroups.json", R"({"type": "SoundBank", "fields": {"groups": [
        {"name": "blood", "variations": [{"clip": "blood_01", "length": 0.4}, {"clip": "blood_02", "length": 0.6}],
         "volume": 0.7, "bus": "game"},
        {"name": "Shotgun_reload_one_bullet", "variations": [{"clip": "shell_in", "length": 0.35}], "bus": "game"},
        {"name": "silence", "variations": []}]}})");
    // "blood" has variations of 0.4 and 0.6 s and reports 0.4, the length of the first. "silence"
    // exists but has no variations, so it reports 0 just as the missing "Headshot" does; only
    // HasGroup tells the two apart.
    struct Case { const char* name; bool exists; float length; } cases[] = {
        {"blood", true, 0.4f},
        {"Shotgun_reload_one_bullet", true, 0.35f},
        {"silence", true, 0.0f},
        {"Headshot", false, 0.0f},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Audio::HasGroup(c.name), c.exists);
        EXPECT_FLOAT_EQ(Audio::ClipLength(c.name), c.length);
    }
    EXPECT_FLOAT_EQ(audio().Group("blood")->volume, 0.7f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(AudioTest, WithoutABankTheGameStartsSilentAndSaysSo) {
    EXPECT_FALSE(Audio::HasGroup("blood"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"SoundGroups\" is missing"));
    EXPECT_FALSE(Audio::Play("blood").valid());
    EXPECT_FALSE(Audio::Play("blood").isPlaying());
    Audio::Play("blood");
    // The three plays above name the same missing group, and the warning must appear once, not
    // once per call.
    EXPECT_EQ(log.Count(LogLevel::Warning, "Sound group \"blood\" does not exist; nothing is played"), 1);
    EXPECT_TRUE(Plays().empty());
}

TEST_F(AudioTest, APlayIsRecordedAsItIsHeard) {
    AddGroup("hurt", {{"hurt_01", 1.0f}}, 0.5f, "game");
    AddGroup("click", {{"click_01", 0.1f}}, 1.0f, "ui");
    AddGroup("dry", {{"dry_01", 0.2f}}, 1.0f, "");
    Audio::SetBusVolume("game", 0.8f);
    struct Case {
        const char* group;
        float volume, pitch, delay;
        float heard;   // volume x group volume x bus volume
        double start;  // real seconds after the play
        const char* bus;
    } cases[] = {
        {"hurt", 1.0f, 1.0f, 0.0f, 0.4f, 0.0, "game"},
        {"hurt", 0.5f, 1.5f, 0.0f, 0.2f, 0.0, "game"},
        {"click", 0.25f, 1.0f, 0.5f, 0.25f, 0.5, "ui"},
        {"dry", 1.0f, 0.7f, 0.0f, 1.0f, 0.0, ""},
    };
    // Worked example: the second row plays at 0.5 in a group of volume 0.5 on a bus at 0.8, which
    // gives 0.5 * 0.5 * 0.8 = 0.2.
    for (auto& c : cases) {
        SCOPED_TRACE(c.group);
        // Records of the previous row would break the count of one. A sound that is still playing
        // from that row does no harm, because a play is recorded when it starts.
        audio().nullOutput()->Clear();
        const double t0 = engine().time().unscaledTime;
        Audio::Play(c.group, c.volume, c.pitch, c.delay);
        // Must run past the longest delay in the table, 0.5 s or 30 frames, or the delayed click
        // would not have started yet.
        Tick(40);  // 0.67 s
        auto plays = Plays();
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].group, c.group);
        EXPECT_EQ(plays[0].clip, std::string(c.group) + "_01");
        EXPECT_FLOAT_EQ(plays[0].volume, c.heard);
        EXPECT_FLOAT_EQ(plays[0].pitch, c.pitch);
        EXPECT_EQ(plays[0].bus, c.bus);
        // A delayed sound starts on a frame and not exactly at its due time, so up to one frame of
        // difference is accepted.
        EXPECT_NEAR(plays[0].time - t0, c.start, kFrame + 1e-6);
    }
}

// Many groups and buses, looked up by name: each is found as added, a name
// added again replaces its group in place, and plays reach the group's own
// bus and clip.
TEST_F(AudioTest, ManyGroupsAndBusesAreEachFoundByName) {
    // With 700 buses, groups 700 apart share one: g1 and g701 both play on bus1.
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        AddGroup("g" + k, {{"clip" + k, 0.5f}}, 1.0f, "bus" + std::to_string(i % 700));
    }
    AddGroup("g7", {{"again", 0.25f}}, 1.0f, "game");  // replaces the first "g7"
    // Halves each seventh bus. The last argument keeps these volumes out of the saved settings.
    for (int b = 0; b < 700; b += 7) Audio::SetBusVolume("bus" + std::to_string(b), 0.5f, false);
    for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        ASSERT_TRUE(Audio::HasGroup("g" + k)) << k;
        EXPECT_FLOAT_EQ(Audio::ClipLength("g" + k), i == 7 ? 0.25f : 0.5f) << k;
        EXPECT_FLOAT_EQ(Audio::BusVolume("bus" + std::to_string(i % 700)), i % 700 % 7 == 0 ? 0.5f : 1.0f) << k;
    }
    // One past the last name, then the prefix that all the names share: a lookup must match the
    // whole name.
    EXPECT_FALSE(Audio::HasGroup("g3000"));
    EXPECT_FALSE(Audio::HasGroup("g"));
    EXPECT_EQ(audio().Group("g7")->bus, "game");
    // Covers a halved bus (0), the replaced group (7), a shared bus at full volume (701 on bus1)
    // and the last group (2999 on bus199). Group 7 expects 1.0 although bus7 is halved, because
    // its replacement plays on "game".
    for (int i : {0, 7, 701, n - 1}) {
        audio().nullOutput()->Clear();
        Audio::Play("g" + std::to_string(i));
        Tick();
        auto plays = Plays();
        ASSERT_EQ(plays.size(), 1u) << i;
        EXPECT_EQ(plays[0].clip, i == 7 ? "again" : "clip" + std::to_string(i));
        EXPECT_EQ(plays[0].bus, i == 7 ? "game" : "bus" + std::to_string(i % 700));
        EXPECT_FLOAT_EQ(plays[0].volume, i % 700 % 7 == 0 && i != 7 ? 0.5f : 1.0f) << i;
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(AudioTest, PlaybackRunsOnRealTimeAndHandlesFollowIt) {
    AddGroup("fire", {{"hmg_loop", 1.0f}});
    engine::Time::SetTimeScale(0);  // paused: sound goes on
    // A one-second clip lasts 1 / pitch seconds: 60 frames at pitch 1, 30 at pitch 2 and 120 at
    // pitch 0.5. Each row stops one frame short of the end, and the two ticks that follow go one
    // frame past it, which leaves room for rounding.
    struct Case { float pitch; int framesPlaying; } cases[] = {{1.0f, 59}, {2.0f, 29}, {0.5f, 119}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.pitch);
        engine::SoundHandle h = Audio::Play("fire", 1, c.pitch);
        ASSERT_TRUE(h.valid());
        Tick(c.framesPlaying);
        EXPECT_TRUE(h.isPlaying());
        Tick(2);
        EXPECT_FALSE(h.isPlaying());
    }
    // A delayed play counts as playing from the call; Stop ends it at once.
    engine::SoundHandle delayed = Audio::Play("fire", 1, 1, 0.5f);
    EXPECT_TRUE(delayed.isPlaying());
    delayed.Stop();
    EXPECT_FALSE(delayed.isPlaying());
    // Runs well past the half-second delay, so a stopped play that was still queued would start
    // here and raise the count above the three from the loop.
    Tick(60);
    EXPECT_EQ(audio().nullOutput()->playCount(), 3u);  // the stopped one never started
    // Stopping an ended handle is harmless, and it does not touch a newer play in its voice.
    engine::SoundHandle next = Audio::Play("fire");
    // A handle has to identify its play and not just a voice; otherwise the old handle would cut
    // off the new sound if that sound had taken over the voice.
    delayed.Stop();
    EXPECT_TRUE(next.isPlaying());
}

TEST_F(AudioTest, BusVolumesAreAppliedAtOnceAndKept) {
    AddGroup("music", {{"theme", 100.0f}}, 1.0f, "bgm");
    // Nothing is stored in the fresh settings folder, and a bus without a stored volume plays at
    // 1.
    for (const char* bus : AudioSystem::kBuses) EXPECT_FALSE(Audio::StoredBusVolume(bus).has_value()) << bus;
    EXPECT_FLOAT_EQ(Audio::BusVolume("bgm"), 1.0f);
    engine::SoundHandle h = Audio::Play("music", 0.5f);
    Audio::SetBusVolume("bgm", 0.25f);
    // 0.5 from the play, times 1 for the group, times the new bus volume 0.25.
    EXPECT_FLOAT_EQ(h.volume(), 0.125f);  // the playing sound at once
    Audio::SetBusVolume("ui", 0.0f, false);  // for this run only
    EXPECT_FLOAT_EQ(Audio::BusVolume("ui"), 0.0f);
    // NaN must be refused before it is applied or stored; the new run below still finds 0.25.
    Audio::SetBusVolume("bgm", std::nanf(""));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "is not a volume"));
    EXPECT_FLOAT_EQ(Audio::BusVolume("bgm"), 0.25f);

    // A new run reads the stored volume back.
    Shutdown();
    // The settings are static and outlive the engine, so they are closed as well. The new engine
    // then has to take its volumes from the folder and not from memory.
    engine::SavedSettings::Close();
    engine::Engine fresh;
    ASSERT_TRUE(Audio::StoredBusVolume("bgm").has_value());
    EXPECT_FLOAT_EQ(*Audio::StoredBusVolume("bgm"), 0.25f);
    EXPECT_FLOAT_EQ(Audio::BusVolume("bgm"), 0.25f);
    // The volume of 0 for "ui" was set without storing, so it is gone and the bus is back at 1.
    EXPECT_FALSE(Audio::StoredBusVolume("ui").has_value());
    EXPECT_FLOAT_EQ(Audio::BusVolume("ui"), 1.0f);
}

TEST_F(AudioTest, VariationsArePickedOnTheirOwnRandomStream) {
    AddGroup("blood", {{"b1", 0.1f}, {"b2", 0.1f}, {"b3", 0.1f}});
    engine::Random::InitState(77);
    // The first number the game would draw after seeding with 77. The seed is set again
    // afterwards, so the draw made after the 60 plays matches only if picking variations took
    // nothing from the game's stream.
    const float expected = [] {
        engine::Random::InitState(77);
        return engine::Random::Range(0.0f, 1.0f);
    }();
    engine::Random::InitState(77);
    std::vector<std::string> first;
    for (int i = 0; i < 60; ++i) Audio::Play("blood");
    // No tick is needed, since a play without delay is recorded during the call.
    for (auto& r : Plays()) first.push_back(r.clip);
    EXPECT_FLOAT_EQ(engine::Random::Range(0.0f, 1.0f), expected);  // the game's draws are untouched
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()), (std::set<std::string>{"b1", "b2", "b3"}));

    // The same seed picks the same variations.
    Shutdown();
    // This seed differs from the 77 used before, and the picks must still match. They follow from
    // the audio stream's own start in a new engine and not from the game's seed.
    engine::Random::InitState(1234);
    engine::Engine again;
    // A new engine has its own audio system, so the group has to be added again. audio() looks the
    // system up on each call and now returns the new one.
    AddGroup("blood", {{"b1", 0.1f}, {"b2", 0.1f}, {"b3", 0.1f}});
    for (int i = 0; i < 60; ++i) Audio::Play("blood");
    std::vector<std::string> second;
    for (auto& r : Plays()) second.push_back(r.clip);
    EXPECT_EQ(first, second);
}

TEST_F(AudioTest, TooManySoundsCutTheOldestOff) {
    // Ten seconds long and never ticked, so no sound can end by itself; a handle that has stopped
    // was cut off to make room.
    AddGroup("shell", {{"shell_01", 10.0f}});
    std::vector<engine::SoundHandle> handles;
    // One play more than there are voices, so only the first may be lost and the second must still
    // be playing.
    for (int i = 0; i < AudioSystem::kMaxVoices + 1; ++i) handles.push_back(Audio::Play("shell"));
    EXPECT_FALSE(handles.front().isPlaying());
    EXPECT_TRUE(handles[1].isPlaying());
    EXPECT_TRUE(handles.back().isPlaying());
    EXPECT_EQ(audio().playingCount(), AudioSystem::kMaxVoices);
}

TEST_F(AudioTest, PlainSourcesPlayOneShotsAtTheirVolumeAndPitch) {
    auto* src = Make("FastAudio")->AddComponent<engine::AudioSource>();
    src->volume = 0.8f;
    src->pitch = 1.2f;
    const engine::AudioClip shot{"pistol_fire", 0.5f};
    src->PlayOneShot(nullptr, 0);  // the silent warm-up play: nothing
    // The one-shot volume multiplies the source's own: 0.8 * 0.5 = 0.4 here and 0.8 * 1 for the
    // next.
    src->PlayOneShot(shot, 0.5f);
    src->PlayOneShot(shot, 1.0f);  // overlaps the first
    auto plays = Plays();
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_FLOAT_EQ(plays[0].volume, 0.4f);
    EXPECT_FLOAT_EQ(plays[1].volume, 0.8f);
    EXPECT_FLOAT_EQ(plays[0].pitch, 1.2f);
    EXPECT_EQ(plays[0].group, "");
    EXPECT_EQ(audio().playingCount(), 2);

    src->clip = {"engine_hum", 1.0f};
    src->loop = true;
    src->Play();
    // Two seconds, while the hum at pitch 1.2 lasts about 0.83 s, so only looping keeps it going.
    // The one-shots end after about 0.42 s, which is why the final count of 0 depends on the hum
    // alone.
    Tick(120);
    EXPECT_TRUE(src->isPlaying());  // looping
    src->gameObject().SetActive(false);
    EXPECT_FALSE(src->isPlaying());  // switched off with its object
    EXPECT_EQ(audio().playingCount(), 0);
}

TEST_F(AudioTest, PlaylistsPlayClipsByNameAtTheirVolume) {
    EXPECT_FALSE(engine::PlaylistController::Exists());
    auto* music = Make("Music")->AddComponent<engine::PlaylistController>();
    music->clips = {{"menu_theme", 2.0f}, {"win_theme", 1.0f}};
    EXPECT_EQ(engine::PlaylistController::Find(), music);
    Audio::SetBusVolume("bgm", 0.5f);
    music->SetPlaylistVolume(0.6f);
    EXPECT_TRUE(music->PlayClip("win_theme"));
    auto plays = Plays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].clip, "win_theme");
    EXPECT_EQ(plays[0].bus, "bgm");
    // The playlist volume 0.6 times the bus volume 0.5. playlistVolume() below returns the value
    // as set, without the bus.
    EXPECT_FLOAT_EQ(plays[0].volume, 0.3f);
    music->SetPlaylistVolume(0.2f);
    EXPECT_FLOAT_EQ(music->playlistVolume(), 0.2f);
    // 1.5 s, past the end of the one-second clip.
    Tick(90);
    EXPECT_TRUE(music->isPlaying());  // a clip repeats by default
    // An unknown name only warns and returns false; the current clip stays as it is.
    EXPECT_FALSE(music->PlayClip("boss_theme"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "no clip named \"boss_theme\""));
    EXPECT_EQ(music->currentClip(), "win_theme");

    // Without repeat the list goes on to the next clip.
    music->repeatClip = false;
    music->PlayClip("menu_theme");
    // menu_theme ends after 120 frames, so this is five frames into the next clip and well before
    // that one ends too.
    Tick(125);
    EXPECT_EQ(music->currentClip(), "win_theme");
}

TEST_F(AudioTest, TheSoundLogWritesOneLinePerPlay) {
    AddGroup("pickupWeapon", {{"pickup_01", 0.3f}}, 1.0f, "game");
    std::vector<std::string> lines;
    audio().nullOutput()->SetLineSink([&](const std::string& l) { lines.push_back(l); });
    // Three frames of 1/60 s give the t=0.050 in the line below.
    Tick(3);
    Audio::Play("pickupWeapon", 0.5f, 1.0f);
    // The line is written during Play itself, without waiting for a tick.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "t=0.050 group=pickupWeapon clip=pickup_01 volume=0.500 pitch=1.000 bus=game");
}

}  // namespace

namespace {

TEST_F(AudioTest, TheBundledBankHoldsEveryGroupTheGameNames) {
    // Replaces the private folder before any audio call, so that the bank is read from the bundled
    // assets. The destructor restores the root that was set before the test.
    engine::Assets::SetRoot(SHAMBLE_ASSET_DIR);
    for (const char* name : {"blood", "Headshot", "die_zombie", "hurt", "die", "pickupWeapon", "Shotgun_reload_one_bullet",
                             "Shotgun_ready"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Audio::HasGroup(name));
        EXPECT_GT(Audio::ClipLength(name), 0);
        EXPECT_EQ(audio().Group(name)->bus, "game");
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    // A missing bank is only a warning, so counting errors alone would not notice it.
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

}  // namespace

namespace {

TEST_F(AudioTest, SourcesAndPlaylistsAreReadFromFiles) {
    WriteAsset("templates/Music.json", R"({"name": "Music", "components": [
        {"type": "PlaylistController", "fields": {"clips": [{"name": "menu_theme", "length": 60}, {"name": "win_theme", "length": 8}],
                                                  "playlistVolume": 0.5, "startClip": "menu_theme"}},
        {"type": "AudioSource", "fields": {"clip": {"name": "hum", "length": 2}, "volume": 0.3, "pitch": 0.9,
                                           "loop": true, "playOnAwake": true, "bus": "ui"}}]})");
    // Instantiating is enough to start both sounds, one through startClip and one through
    // playOnAwake; no tick follows. The records come in the order of the components in the file,
    // so the playlist's clip is first.
    engine::GameObject* g = engine::Instantiate(engine::TemplateRef("templates/Music.json"));
    ASSERT_NE(g, nullptr);
    auto* music = g->GetComponent<engine::PlaylistController>();
    auto* src = g->GetComponent<engine::AudioSource>();
    ASSERT_TRUE(music && src);
    EXPECT_FLOAT_EQ(music->playlistVolume(), 0.5f);
    EXPECT_EQ(music->currentClip(), "menu_theme");
    EXPECT_TRUE(src->isPlaying());
    auto plays = Plays();
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].clip, "menu_theme");
    EXPECT_FLOAT_EQ(plays[0].volume, 0.5f);
    EXPECT_EQ(plays[1].clip, "hum");
    EXPECT_EQ(plays[1].bus, "ui");
    EXPECT_FLOAT_EQ(plays[1].pitch, 0.9f);
    // Only errors are counted, because the test's folder has no sound bank and that may log a
    // warning.
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
