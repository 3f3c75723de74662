/*
 * Checks the small sound components against the plays recorded by the null audio output and
 * against the bus volumes. One plays a sound group after each activation, one plays single clips
 * scaled by a master volume, and one sets the volumes of the buses. The master volume is static,
 * so a test that changes it has to leave it at 1.
 */
#include "EngineFixture.h"

#include "engine/audio/Audio.h"
#include "engine/audio/AudioOutput.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "game/FastAudioManager.h"
#include <string>
#include <vector>

using namespace engine;

namespace {

class SoundComponentsTest : public shamble_test::EngineTest {
protected:
    SoundComponentsTest() {
        SoundGroup g;
        g.name = "pickupWeapon";
        g.variations.push_back({"pickup_01", 0.5f});
        Audio::System().AddGroup(g);
    }
    std::vector<PlayRecord> Plays() { return Audio::System().nullOutput()->Records(); }
};

TEST_F(SoundComponentsTest, PlayOnEnableSoundsOnceAfterEachActivation) {
    GameObject* fx = Make("fx");
    // Off before the component is added, so clip and volume are set by the time it is first
    // enabled.
    fx->SetActive(false);
    auto* s = fx->AddComponent<PlaySonivellSoundOnEnable>();
    s->clip = "pickupWeapon";
    s->volume = 0.5f;
    struct Step {
        const char* what;
        bool active;
        int frames;
        std::size_t expectedPlays;
    };
    // Switched on and off within one frame: no update ran, nothing plays.
    fx->SetActive(true);
    fx->SetActive(false);
    Tick();
    EXPECT_TRUE(Plays().empty());
    // The counts are running totals. The third step switches the object off and stays at 1; the
    // fourth switches it on again and reaches 2.
    const Step steps[] = {
        {"activated: plays in its first update", true, 1, 1},
        {"stays active: plays no more", true, 5, 1},
        {"handed out again: plays again", false, 1, 1},
        {"active once more", true, 1, 2},
    };
    for (auto& st : steps) {
        fx->SetActive(st.active);
        Tick(st.frames);
        EXPECT_EQ(Plays().size(), st.expectedPlays) << st.what;
    }
    ASSERT_FALSE(Plays().empty());
    EXPECT_EQ(Plays().front().group, "pickupWeapon");
}

TEST_F(SoundComponentsTest, OneShotsScaleByMasterVolumeAndSetThePitch) {
    // Must come before the assignment below, which the waking manager would otherwise overwrite.
    FastAudioManager::Instance();  // waking reads the master volume from the "game" bus
    FastAudioManager::masterVolume = 0.5f;
    AudioClip clip{"shot", 0.3f};
    FastAudioManager::PlayOneShot(&clip, 1.0f, 1.2f);
    Tick();
    AudioSource* src = FastAudioManager::Instance()->source();
    ASSERT_NE(src, nullptr);
    EXPECT_FLOAT_EQ(src->pitch, 1.2f);
    auto plays = Plays();
    ASSERT_FALSE(plays.empty());
    EXPECT_EQ(plays.back().clip, "shot");
    // Requested volume 1.0 times master volume 0.5.
    EXPECT_NEAR(plays.back().volume, 0.5f, 1e-4f);
    FastAudioManager::masterVolume = 1.0f;
}

TEST_F(SoundComponentsTest, SettingsObjectTurnsEveryBusBackToFull) {
    for (const char* bus : {"bgm", "game", "ui"}) Audio::SetBusVolume(bus, 0.2f);
    // Adding the component is enough to reset the buses; no tick is needed.
    auto* v = Make("settings")->AddComponent<UpdateVolume>();
    for (const char* bus : {"bgm", "game", "ui"}) EXPECT_FLOAT_EQ(Audio::BusVolume(bus), 1.0f) << bus;
    // Effects cover the "game" and "ui" buses and the master volume; the music on "bgm" keeps
    // playing at full.
    v->UpdateSfxVolume(false);
    EXPECT_FLOAT_EQ(Audio::BusVolume("game"), 0.0f);
    EXPECT_FLOAT_EQ(Audio::BusVolume("ui"), 0.0f);
    EXPECT_FLOAT_EQ(Audio::BusVolume("bgm"), 1.0f);
    EXPECT_FLOAT_EQ(FastAudioManager::masterVolume, 0.0f);
    v->UpdateSfxVolume(true);
    EXPECT_FLOAT_EQ(FastAudioManager::masterVolume, 1.0f);
}

}  // namespace
