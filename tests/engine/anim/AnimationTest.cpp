/*
 * Drives the clip player frame by frame and checks what each clip's time, weight and playing flag
 * read afterwards. Most tests build a weapon with four short clips, start them by name, then
 * advance a fixed number of frames. Expected values come from frames times step, so clip lengths
 * and frame counts have to be changed together. State objects fetched by name are also written
 * directly, to set a time, speed or layer before playback.
 */
#include "EngineFixture.h"

#include "engine/anim/Animation.h"
#include "engine/core/Time.h"
#include <limits>

using namespace engine;

namespace {

// An eighth of a second is exact in binary, so summed frames hit clip ends such as 0.5 s exactly
// and not a frame late.
constexpr float kDt = 0.125f;

class AnimationTest : public shamble_test::EngineTest {
protected:
    // A weapon's clips: "Fire" 0.5 s once, "Ready" 1 s once, "Idle" 1 s loop,
    // "RifleSprinting" 1 s once on layer 1.
    Animation* MakeWeapon() {
        auto* a = Make("Weapon")->AddComponent<Animation>();
        a->clips = {{"Fire", 0.5f, WrapMode::Once, 1, 0},
                    {"Ready", 1, WrapMode::Once, 1, 0},
                    {"Idle", 1, WrapMode::Loop, 1, 0},
                    {"RifleSprinting", 1, WrapMode::Once, 1, 1}};
        return a;
    }
};

TEST_F(AnimationTest, PlayStopsTheOtherClipsOfItsLayerAndKeepsItsOwnTime) {
    Animation* a = MakeWeapon();
    ASSERT_TRUE(a->Play("RifleSprinting"));
    ASSERT_TRUE(a->Play("Ready"));
    Tick(2, kDt);
    EXPECT_FLOAT_EQ(a->GetState("Ready")->time, 0.25f);
    ASSERT_TRUE(a->Play("Ready"));
    EXPECT_FLOAT_EQ(a->GetState("Ready")->time, 0.25f) << "playing again does not rewind";
    // Writes the time of a clip that is not playing. Play must keep it, so one frame later it
    // reads 0.125 + 0.125 = 0.25, half of the 0.5 s clip.
    a->GetState("Fire")->time = 0.125f;
    ASSERT_TRUE(a->Play("Fire"));
    EXPECT_FALSE(a->IsPlaying("Ready"));
    EXPECT_EQ(a->GetState("Ready")->time, 0.0f) << "a stopped clip rewinds";
    EXPECT_TRUE(a->IsPlaying("RifleSprinting")) << "another layer is left alone";
    Tick(1, kDt);
    EXPECT_FLOAT_EQ(a->GetState("Fire")->time, 0.25f) << "started from its own time";
    EXPECT_FLOAT_EQ(a->GetState("Fire")->normalizedTime(), 0.5f);
    a->Rewind("Fire");
    EXPECT_EQ(a->GetState("Fire")->time, 0.0f);
    EXPECT_TRUE(a->IsPlaying("Fire"));
}

TEST_F(AnimationTest, OnceClipStopsAtItsEndWithTimeBackAtZero) {
    Animation* a = MakeWeapon();
    a->Play("Fire");
    // Three frames make 0.375 s, still short of the 0.5 s end.
    Tick(3, kDt);
    EXPECT_TRUE(a->isPlaying());
    Tick(1, kDt);  // reaches 0.5 s
    EXPECT_FALSE(a->isPlaying());
    EXPECT_EQ(a->GetState("Fire")->time, 0.0f);

    // The reload cancel: normalized time 1, then Play; it ends on the next frame.
    AnimationState* ready = a->GetState("Ready");
    ready->SetNormalizedTime(1);
    EXPECT_FLOAT_EQ(ready->time, 1.0f);
    a->Play("Ready");
    EXPECT_TRUE(a->isPlaying());
    Tick(1, kDt);
    EXPECT_FALSE(a->isPlaying());
    EXPECT_EQ(ready->time, 0.0f);

    // A looping clip never ends; its normalized time counts the loops.
    a->Play("Idle");
    // 20 frames of 0.125 s are 2.5 s, so a 1 s loop reads 2.5.
    Tick(20, kDt);
    EXPECT_TRUE(a->IsPlaying("Idle"));
    EXPECT_FLOAT_EQ(a->GetState("Idle")->normalizedTime(), 2.5f);
}

TEST_F(AnimationTest, CrossFadeKeepsTheFadingClipPlayingUntilItHasFadedOut) {
    Animation* a = MakeWeapon();
    a->Play("Idle");
    a->CrossFade("Fire", 1.0f);
    AnimationState* idle = a->GetState("Idle");
    AnimationState* fire = a->GetState("Fire");
    // 0.25 s into a 1 s fade, the old clip has lost a quarter of its weight and the new one has
    // gained it.
    Tick(2, kDt);
    EXPECT_TRUE(idle->enabled && idle->fading());
    EXPECT_FLOAT_EQ(idle->weight, 0.75f);
    EXPECT_FLOAT_EQ(fire->weight, 0.25f);
    Tick(2, kDt);  // "Fire" (0.5 s) has ended; "Idle" still fades out
    EXPECT_FALSE(fire->enabled);
    EXPECT_TRUE(a->isPlaying()) << "a fading clip counts as playing";
    Tick(3, kDt);
    EXPECT_TRUE(a->isPlaying());
    Tick(1, kDt);  // 1 s of fade
    EXPECT_FALSE(a->isPlaying());
    EXPECT_EQ(idle->weight, 0.0f);
    EXPECT_EQ(idle->time, 0.0f);

    // A fade of 0 is a plain Play.
    a->Play("Idle");
    a->CrossFade("Ready", 0);
    EXPECT_FALSE(a->IsPlaying("Idle"));
    EXPECT_EQ(a->GetState("Ready")->weight, 1.0f);
}

TEST_F(AnimationTest, NegativeSpeedPlaysBackwardsAndStopsAtTheStart) {
    Animation* a = MakeWeapon();
    AnimationState* s = a->GetState("RifleSprinting");
    s->speed = -1.5f;
    s->SetNormalizedTime(1);
    a->Play("RifleSprinting");
    // Each frame takes off 1.5 x 0.125 = 0.1875 s: 0.625 after two frames, 0.25 after four, and
    // the sixth would reach -0.125, so the clip stops there.
    Tick(2, kDt);
    EXPECT_FLOAT_EQ(s->time, 1 - 2 * 1.5f * kDt);
    EXPECT_FLOAT_EQ(s->normalizedTime(), 0.625f);
    Tick(2, kDt);
    EXPECT_TRUE(a->IsPlaying("RifleSprinting"));
    Tick(2, kDt);  // passes 0
    EXPECT_FALSE(a->IsPlaying("RifleSprinting"));
    EXPECT_EQ(s->time, 0.0f);
    // Played backwards from its start, it ends on the first frame.
    a->Play("RifleSprinting");
    Tick(1, kDt);
    EXPECT_FALSE(a->isPlaying());
}

TEST_F(AnimationTest, ScaledTimeDrivesClipsAndDisabledComponentsStandStill) {
    Animation* a = MakeWeapon();
    a->Play("Ready");
    Time::SetTimeScale(0);
    Tick(4, kDt);
    EXPECT_EQ(a->GetState("Ready")->time, 0.0f);
    Time::SetTimeScale(0.5f);
    // Two frames at half scale add 2 x 0.125 x 0.5 = 0.125 s.
    Tick(2, kDt);
    EXPECT_FLOAT_EQ(a->GetState("Ready")->time, 0.125f);
    a->SetEnabled(false);
    Tick(2, kDt);
    EXPECT_FLOAT_EQ(a->GetState("Ready")->time, 0.125f);
}

TEST_F(AnimationTest, BadClipsAndMissingNamesAreReported) {
    auto* a = Make("Weapon")->AddComponent<Animation>();
    a->clips = {{"Fire", 0, WrapMode::Once, 1, 0}, {"Spin", 0, WrapMode::Loop, 1, 0}, {"Fire", 1, WrapMode::Once, 1, 0}};
    EXPECT_EQ(a->clipCount(), 2);
    EXPECT_EQ(log.Count(LogLevel::Error), 3);  // two zero lengths, one duplicate
    EXPECT_TRUE(log.Contains("clip \"Fire\" has length 0"));
    EXPECT_TRUE(log.Contains("clip \"Fire\" is declared twice"));
    a->Play("Fire");
    a->GetState("Spin")->SetNormalizedTime(3);
    EXPECT_EQ(a->GetState("Spin")->normalizedTime(), 0.0f) << "no division by a zero length";
    Tick(1, kDt);
    EXPECT_FALSE(a->IsPlaying("Fire")) << "a zero-length clip ends as soon as it plays";
    // A speed worked out from a zero duration never turns the time into NaN.
    a->clips.push_back({"Reload", 1, WrapMode::Once, 1, 0});
    // Both clips are appended after the states were first read, so the later look-ups must pick up
    // a changed list.
    a->clips.push_back({"Loop", 1, WrapMode::Loop, 1, 0});
    a->GetState("Reload")->speed = std::numeric_limits<float>::infinity();
    a->GetState("Loop")->speed = std::numeric_limits<float>::quiet_NaN();
    // Moved to its own layer so that Play("Loop") does not stop "Reload"; otherwise the check that
    // "Reload" ended would pass for the wrong reason.
    a->GetState("Loop")->layer = 1;
    a->Play("Reload");
    a->Play("Loop");
    Tick(1, kDt);
    EXPECT_FALSE(a->IsPlaying("Reload"));
    EXPECT_EQ(a->GetState("Loop")->time, 0.0f);
    // Drops the clip errors above, so that the count of 2 below covers just the three look-ups of
    // a missing name.
    log.Clear();
    EXPECT_FALSE(a->Play("Reload2"));
    EXPECT_FALSE(a->CrossFade("Reload2", 0.3f));
    EXPECT_EQ(a->GetState("Reload2"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_TRUE(log.Contains("no such clip"));
}

TEST_F(AnimationTest, DefaultClipPlaysWhenTheComponentBecomesActive) {
    GameObject* go = Make("Camera");
    // The object is inactive while the clips and the default name are filled in, so activation is
    // the first moment at which playback can start.
    go->SetActive(false);
    auto* a = go->AddComponent<Animation>();
    a->clips = {{"Bob", 2, WrapMode::Loop, 1, 0}};
    a->clip = "Bob";
    EXPECT_FALSE(a->isPlaying());
    go->SetActive(true);
    EXPECT_TRUE(a->IsPlaying("Bob"));
}

}  // namespace
