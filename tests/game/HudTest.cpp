/*
 * The tests build HUD widgets in code and check what text or alpha they end up with. Counts reach
 * the ammo widgets by three ways: the static UpdateInstances calls, the weapon's display sinks and
 * the message bus. Score labels take their numbers from the Scoring statics when activated. The
 * blood flash is driven by a hurt message and then by frames of a fixed step, so its curve can be
 * checked at exact times.
 */
#include "GameTestSupport.h"

#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Text.h"
#include "framework/messages/CombatMessages.h"
#include "framework/messages/WeaponMessages.h"
#include "framework/GameplaySetting.h"
#include "framework/Scoring.h"
#include "framework/WeaponDisplays.h"
#include "game/HudDisplays.h"
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

class HudTest : public game_test::GameTest {
protected:
    // The Scoring statics are not part of ResetGameStatics, so kills set here would otherwise
    // carry over into the next test of the process.
    ~HudTest() override { Scoring::Reset(); }

    // The Text goes on before the display because a display may write its label as soon as it is
    // added. The text \"old\" serves as a marker: a label that still shows it was never written.
    template <class Display>
    Display* MakeDisplay(const std::string& name, const std::string& text = "old") {
        GameObject* g = Make(name);
        g->AddComponent<Text>()->SetText(text);
        return g->AddComponent<Display>();
    }
    static std::string TextOf(Component* c) { return c->GetComponent<Text>()->text; }
};

TEST_F(HudTest, SixthClipDisplayReplacesTheFirst) {
    // The slot index is static and runs on from one test to the next, so the checks are relative
    // to where it stood.
    const int before = UpdateBulletLeftUI::instanceIndex();
    const int reserveBefore = UpdateAmmoLeftUI::instanceIndex();
    std::vector<UpdateBulletLeftUI*> shown;
    for (int i = 0; i < 6; ++i) shown.push_back(MakeDisplay<UpdateBulletLeftUI>("clip" + std::to_string(i)));
    // The index wraps at MAX_INSTANCE. With five slots and a start of 2, six displays take slots
    // 2, 3, 4, 0, 1 and 2 again, so whatever the start, the sixth lands on the first.
    EXPECT_EQ(UpdateBulletLeftUI::instanceIndex(), (before + 6) % UpdateBulletLeftUI::MAX_INSTANCE);

    UpdateBulletLeftUI::UpdateInstances(BulletLeftData{12}, false);
    EXPECT_EQ(TextOf(shown[0]), "old") << "the first lost its slot";
    for (int i = 1; i < 6; ++i) EXPECT_EQ(TextOf(shown[i]), "12") << i;

    // Inactive displays are skipped; a destroyed one leaves an empty slot.
    shown[2]->gameObject().SetActive(false);
    Engine::DestroyImmediate(&shown[3]->gameObject());
    UpdateBulletLeftUI::UpdateInstances(BulletLeftData{5}, false);
    EXPECT_EQ(TextOf(shown[2]), "12");
    EXPECT_EQ(TextOf(shown[1]), "5");
    int filled = 0;
    for (auto& slot : UpdateBulletLeftUI::instances()) filled += slot ? 1 : 0;
    // Five slots less the destroyed display leave four: the inactive one was skipped for writing
    // but keeps its place.
    EXPECT_EQ(filled, 4);
    // The reserve displays keep their own slots.
    EXPECT_EQ(UpdateAmmoLeftUI::instanceIndex(), reserveBefore);
}

TEST_F(HudTest, CountsUnderTheRuleSets) {
    struct Case {
        const char* name;
        RELOAD_MECHANISM reload;
        bool pistol;  // the hide flag the weapon passes
        int reserveCount;
        const char* reserve;
        const char* clip;
    };
    // Without reloading the reserve is blank for both weapons, while the clip is blank only when
    // the weapon passes the hide flag. A negative reserve is printed as it is, not clamped to 0.
    const Case cases[] = {
        {"game's rules, pistol", RELOAD_MECHANISM::NO_RELOAD_DROP_TO_PISTOL, true, 90, "", ""},
        {"game's rules, rifle", RELOAD_MECHANISM::NO_RELOAD_DROP_TO_PISTOL, false, 90, "", "30"},
        {"usual reload, rifle", RELOAD_MECHANISM::RELOAD_USUAL, false, 90, "90", "30"},
        {"usual reload, negative count", RELOAD_MECHANISM::RELOAD_USUAL, false, -4, "-4", "30"},
    };
    ASSERT_EQ(GameplaySetting::reloadMechanism, RELOAD_MECHANISM::NO_RELOAD_DROP_TO_PISTOL) << "the game's rule set";
    auto* reserve = MakeDisplay<UpdateAmmoLeftUI>("reserve");
    auto* clip = MakeDisplay<UpdateBulletLeftUI>("clip");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Passing the current pickup rule back in changes the reload rule alone. The override ends
        // with each round of the loop, so every case starts from the game's own rules.
        GameplaySetting::ScopedOverride rules(GameplaySetting::weaponPickupMechanism, c.reload);
        UpdateAmmoLeftUI::UpdateInstances(AmmoLeftData{c.reserveCount});
        UpdateBulletLeftUI::UpdateInstances(BulletLeftData{30}, c.pistol);
        EXPECT_EQ(TextOf(reserve), c.reserve);
        EXPECT_EQ(TextOf(clip), c.clip);
    }
    // The bus path of the reserve display writes every registered display, active or not.
    reserve->gameObject().SetActive(false);
    // The last override has ended, so the no-reload rule is in force again. UpdateInstances would
    // blank the reserve here, but Handle writes the number regardless.
    reserve->Handle(AmmoLeftData{7});
    EXPECT_EQ(TextOf(reserve), "7");
}

TEST_F(HudTest, WidgetsEnterTheWeaponsDisplaySinksAndLeaveWhenDestroyed) {
    // The weapon (combat) reaches the widgets only through these sinks.
    GameplaySetting::ScopedOverride rules(GameplaySetting::weaponPickupMechanism, RELOAD_MECHANISM::RELOAD_USUAL);
    auto* reserve = MakeDisplay<UpdateAmmoLeftUI>("reserve");
    auto* clip = MakeDisplay<UpdateBulletLeftUI>("clip");
    WeaponDisplays::AmmoLeft(AmmoLeftData{42});
    WeaponDisplays::BulletLeft(BulletLeftData{7}, false);
    EXPECT_EQ(TextOf(reserve), "42");
    EXPECT_EQ(TextOf(clip), "7");
    WeaponDisplays::BulletLeft(BulletLeftData{7}, true);
    EXPECT_EQ(TextOf(clip), "") << "the pistol's clip is hidden";

    auto* reloading = Make("reloading")->AddComponent<ReloadingUI>();
    auto* drop = Make("drop")->AddComponent<ChangeToPistolUI>();
    // The sink holds an interface pointer, so the widget is cast to that interface before the
    // comparison.
    EXPECT_EQ(WeaponDisplays::Reloading(), static_cast<IReloadingDisplay*>(reloading));
    EXPECT_EQ(WeaponDisplays::DropToPistol(), static_cast<IDropToPistolDisplay*>(drop));
    Engine::DestroyImmediate(&reloading->gameObject());
    Engine::DestroyImmediate(&drop->gameObject());
    // Destroying a widget must empty its sink, or the weapon would go on calling a dead object.
    EXPECT_EQ(WeaponDisplays::Reloading(), nullptr);
    EXPECT_EQ(WeaponDisplays::DropToPistol(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(HudTest, DisplayAsksForCountsWhenActivated) {
    // The listener has to exist before the display, which sends its first request while it is
    // being added.
    game_test::BusListener<WeaponUiEnableData> asks;
    auto* clip = MakeDisplay<UpdateBulletLeftUI>("clip", "8");
    EXPECT_EQ(asks.got.size(), 1u);
    clip->gameObject().SetActive(false);
    clip->gameObject().SetActive(true);
    EXPECT_EQ(asks.got.size(), 2u);
    EXPECT_EQ(TextOf(clip), "8") << "nobody answered";
}

TEST_F(HudTest, ScoreLabelIsWrittenWhenActivated) {
    Scoring::kills = 3;
    Scoring::headshots = 2;
    auto* total = MakeDisplay<UpdateScoreText>("total", "");
    // The type is set before the label wakes, as the scene file does.
    GameObject* k = Make("kills");
    // The object is switched off first so that adding the label does not activate it. The label is
    // written on activation, and with the type set too late it would show the wrong score.
    k->SetActive(false);
    k->AddComponent<Text>();
    k->AddComponent<UpdateScoreText>()->type = UpdateScoreText::ScoreType::KILL;
    k->SetActive(true);
    GameObject* hs = Make("headshots");
    hs->SetActive(false);
    hs->AddComponent<Text>();
    hs->AddComponent<UpdateScoreText>()->type = UpdateScoreText::ScoreType::HEADSHOT;
    hs->SetActive(true);
    // This label was added to an active object and has already been written with its default type,
    // so it needs another activation to pick up TOTAL_SCORE.
    total->gameObject().SetActive(false);
    total->type = UpdateScoreText::ScoreType::TOTAL_SCORE;
    total->gameObject().SetActive(true);
    EXPECT_EQ(TextOf(total), "90");
    EXPECT_EQ(k->GetComponent<Text>()->text, "3");
    EXPECT_EQ(hs->GetComponent<Text>()->text, "2");
    Scoring::kills = 4;
    Tick();
    EXPECT_EQ(TextOf(total), "90") << "follows no later change";
    total->gameObject().SetActive(false);
    total->gameObject().SetActive(true);
    // The fourth kill adds 10 to the 90 shown before, and it appears only now because the label
    // reads Scoring on activation.
    EXPECT_EQ(TextOf(total), "100");
}

class BloodFlashTest : public HudTest {
protected:
    static constexpr float kStep = 0.125f;  // exact in binary: 4 frames are 0.5 s

    BloodFlashTest() {
        material_ = std::make_unique<Material>("Unlit/Transparent", "blood");
        material_->SetColor(Color(0.6f, 0.1f, 0.1f, 1.0f));
        GameObject* g = Make("BloodFlash");
        renderer_ = g->AddComponent<MeshRenderer>();
        renderer_->SetSharedMaterial(material_.get());
        // The effect goes on last, once the renderer and material it drives are in place.
        flash_ = g->AddComponent<BloodHitHudFx>();
    }
    void Step(int frames) { Tick(frames, kStep); }

    struct Point {
        int frame;  // frames of 0.125 s after the hit
        float lo, hi;
        bool on;
    };
    // Runs from the hit to the last point, checking alpha and renderer at each.
    void Expect(const std::vector<Point>& points, int& at) {
        // Points must be in rising frame order, since each one steps only the frames between it
        // and the last. The caller's counter is updated as it goes, so a point at frame 0 checks
        // the moment of the hit without running a frame.
        for (const Point& p : points) {
            Step(p.frame - at);
            at = p.frame;
            // The small margin absorbs float rounding where lo and hi are the same value.
            EXPECT_GE(flash_->alpha(), p.lo - 1e-4f) << "at " << p.frame * kStep << " s";
            EXPECT_LE(flash_->alpha(), p.hi + 1e-4f) << "at " << p.frame * kStep << " s";
            EXPECT_EQ(renderer_->enabled(), p.on) << "at " << p.frame * kStep << " s";
        }
    }

    std::unique_ptr<Material> material_;
    MeshRenderer* renderer_ = nullptr;
    BloodHitHudFx* flash_ = nullptr;
};

TEST_F(BloodFlashTest, OneHit) {
    EXPECT_FLOAT_EQ(flash_->alpha(), 0.0f) << "hidden after the warm-up";
    EXPECT_FALSE(renderer_->enabled());
    EXPECT_EQ(BloodHitHudFx::Get(), flash_);
    flash_->Handle(PlayerIsHurtData{0.5f});
    int at = 0;
    // The alpha jumps to 0.8, falls to 0.3 by 0.5 s, holds there until 3.5 s and fades to 0 by 6.5
    // s. Frame 51 is 6.375 s, so the renderer must still be on there and off one frame later.
    // Points inside a slope give only a band, which leaves the shape of the curve open.
    Expect({{0, 0.8f, 0.8f, true},
            {2, 0.3f, 0.8f, true},  // falling over 0.5 s
            {4, 0.3f, 0.3f, true},
            {16, 0.3f, 0.3f, true},  // holding
            {28, 0.3f, 0.3f, true},  // 3.5 s: the fade begins
            {40, 0.0f, 0.3f, true},
            {51, 0.0f, 0.3f, true},
            {52, 0.0f, 0.0f, false}},  // 6.5 s
           at);
    // Only alpha may change: the material keeps the tint it was given.
    Color c = material_->color();
    EXPECT_FLOAT_EQ(c.r, 0.6f);
    EXPECT_FLOAT_EQ(c.g, 0.1f);
}

TEST_F(BloodFlashTest, SecondHitRestartsTheSequence) {
    struct Case {
        const char* name;
        int secondHit;  // frame of the second hit
    };
    // The second hits fall at 0.25 s, 1.5 s and 5 s, one in each phase.
    const Case cases[] = {{"during the flash", 2}, {"during the hold", 12}, {"during the fade", 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flash_->Handle(PlayerIsHurtData{});
        Step(c.secondHit);
        float before = flash_->alpha();
        flash_->Handle(PlayerIsHurtData{});
        EXPECT_FLOAT_EQ(flash_->alpha(), 0.8f) << "jumps back from " << before;
        int at = 0;
        // The times count from the second hit, so leftover time of the first sequence would end
        // the flash early. Running to frame 52 also leaves the flash hidden for the next case.
        Expect({{4, 0.3f, 0.3f, true}, {28, 0.3f, 0.3f, true}, {51, 0.0f, 0.3f, true}, {52, 0.0f, 0.0f, false}}, at);
    }
}

}  // namespace
