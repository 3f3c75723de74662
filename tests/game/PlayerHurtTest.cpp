/*
 * Sends damage through DirectDamageHandlerExtension::Handle and checks what comes of it: the
 * whole-number health value, the health bar, the sounds noted by the null audio output, the blood
 * flash and the GameLoseData message. MakeRig builds a player with its display widgets, Hit
 * delivers one packet of damage, and the feedback is judged after a few ticks. The later tests
 * leave out the widgets, push the arithmetic past the int range and check that the preload hook
 * cleans up after itself.
 */
#include "GameTestSupport.h"

#include "combat/DirectDamageHandler.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioOutput.h"
#include "engine/core/Engine.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Slider.h"
#include "framework/messages/CombatMessages.h"
#include "framework/messages/LevelFlowMessages.h"
#include "framework/Health.h"
#include "game/HudDisplays.h"
#include "game/PlayerHurtHandler.h"
#include <climits>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

class PlayerHurtTest : public game_test::GameTest {
protected:
    // Registers the two groups the tests compare by name. One variation per group is enough,
    // because Plays reads the group and not the variation.
    PlayerHurtTest() {
        for (const char* g : {"hurt", "die"}) {
            SoundGroup group;
            group.name = g;
            group.variations.push_back({std::string(g) + "_01", 0.5f});
            Audio::System().AddGroup(group);
        }
        flashMaterial_ = std::make_unique<Material>("Unlit/Transparent", "blood");
        // Starts fully transparent; a hit is later expected to bring the flash above an alpha of
        // 0.3.
        flashMaterial_->SetColor(Color(0.6f, 0, 0, 0));
    }

    // Plain pointers without ownership. They dangle once the objects are destroyed, so a rig must
    // not be used past the end of its round.
    struct Rig {
        Health* health;
        DirectDamageHandler* handler;
        PlayerHurtHandler* hurt;
        Slider* bar;
        BloodHitHudFx* flash;
    };

    // The player object as the shared scene has it, with the health bar and
    // the blood flash of the heads-up display.
    Rig MakeRig(int value, int max = 100) {
        GameObject* p = Make("Player");
        auto* handler = p->AddComponent<DirectDamageHandler>();
        auto* hurt = p->AddComponent<PlayerHurtHandler>();
        // Health is not added here by hand: it is already on the object once the two handlers are.
        Health* h = p->GetComponent<Health>();
        // Written straight into the fields before the first tick, so the starting value does not
        // itself count as a hit.
        h->value_ = value;
        h->max = max;
        GameObject* barObject = Make("HealthBar");
        auto* bar = barObject->AddComponent<Slider>();
        barObject->AddComponent<UpdateHealthBarHUD>();
        GameObject* flashObject = Make("BloodFlash");
        flashObject->AddComponent<MeshRenderer>()->SetSharedMaterial(flashMaterial_.get());
        auto* flash = flashObject->AddComponent<BloodHitHudFx>();
        Tick();  // Health goes to sleep
        return {h, handler, hurt, bar, flash};
    }

    static void Hit(const Rig& r, float damage) {
        // The braces leave no field indeterminate; a test hit sets nothing but its damage.
        DirectDamageData d{};
        d.damage = damage;
        DirectDamageHandlerExtension::Handle(*r.handler, d);
    }

    // Group names in the order they were recorded since the last Clear, so a test can check
    // sequence as well as number.
    std::vector<std::string> Plays() {
        std::vector<std::string> out;
        for (auto& rec : Audio::System().nullOutput()->Records()) out.push_back(rec.group);
        return out;
    }

    // The fixture owns the material; the renderers made by MakeRig receive just the raw pointer.
    std::unique_ptr<Material> flashMaterial_;
};

// Each case gets a fresh rig, takes its hits without a tick between them, and is judged three
// ticks later.
TEST_F(PlayerHurtTest, EachChangeGivesFeedbackAndZeroLosesOnce) {
    using Sounds = std::vector<std::string>;
    struct Case {
        const char* name;
        int start;
        std::vector<float> hits;  // all in one frame
        int value;
        float bar;
        Sounds sounds;
        int losses;
    };
    // Damage loses its fraction before it is subtracted: 0.5 counts as 0 and leaves 100, while
    // -20.5 counts as -20 and lifts 50 to 70. The bar shows value over max, so 90 of 100 gives
    // 0.9, and -3 of 100 ends at 0. Two hits of 5 on 10 health give one "hurt" and one "die", not
    // a "hurt" for each hit.
    const Case cases[] = {
        {"one hit", 100, {10}, 90, 0.9f, {"hurt"}, 0},
        {"two hits in one frame", 100, {10, 10}, 80, 0.8f, {"hurt", "hurt"}, 0},
        {"damage below 1 is no change", 100, {0.5f}, 100, 1.0f, {}, 0},
        {"lethal hit below zero", 5, {8}, -3, 0.0f, {"hurt", "die"}, 1},
        {"lethal frame of two hits", 10, {5, 5}, 0, 0.0f, {"hurt", "die"}, 1},
        {"a rise counts too", 50, {-20.5f}, 70, 0.7f, {"hurt"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r = MakeRig(c.start);
        // Made inside the loop, so it counts the losses of this case alone, and before the hits,
        // so none is missed.
        game_test::BusListener<GameLoseData> lose;
        Audio::System().nullOutput()->Clear();
        log.Clear();
        for (float d : c.hits) Hit(r, d);
        Tick(3);
        EXPECT_EQ(r.health->value(), c.value);
        EXPECT_FLOAT_EQ(r.bar->value(), c.bar) << "the slider clamps the ratio to its range";
        EXPECT_EQ(Plays(), c.sounds);
        EXPECT_EQ(static_cast<int>(lose.got.size()), c.losses);
        EXPECT_EQ(log.Count(LogLevel::Info, "Player was killed by zombie!"), c.losses);
        // A case without a change in health makes no claim about the flash.
        if (!c.sounds.empty()) {
            EXPECT_TRUE(r.flash->GetComponent<Renderer>()->enabled()) << "the flash runs";
            EXPECT_GT(r.flash->alpha(), 0.3f);
        }
        // The next round builds objects of the same names, so these go at once and cannot react to
        // its hits.
        for (GameObject* g : {&r.health->gameObject(), &r.bar->gameObject(), &r.flash->gameObject()})
            Engine::DestroyImmediate(g);
        Tick();
    }
}

// Health runs 5, -5, then -7 after two more hits of 1. Those two bring neither sound nor a second
// loss, because the death has already been answered.
TEST_F(PlayerHurtTest, DeadPlayerIsSilentUntilReactivated) {
    Rig r = MakeRig(5);
    game_test::BusListener<GameLoseData> lose;
    Hit(r, 10);
    Tick(2);
    ASSERT_EQ(lose.got.size(), 1u);
    Audio::System().nullOutput()->Clear();
    Hit(r, 1);
    Hit(r, 1);
    Tick(2);
    EXPECT_EQ(r.health->value(), -7) << "health keeps falling";
    EXPECT_TRUE(Plays().empty());
    EXPECT_EQ(lose.got.size(), 1u);
    // Switched off and on again, the handler answers a death once more.
    r.hurt->gameObject().SetActive(false);
    r.hurt->gameObject().SetActive(true);
    Tick();
    // Health is below zero before this hit too (-7 to -8), so the second loss comes from the
    // renewed activation and not from crossing zero again.
    Hit(r, 1);
    Tick(2);
    EXPECT_EQ(lose.got.size(), 2u);
    EXPECT_EQ(Plays(), (std::vector<std::string>{"hurt", "die"}));
}

// A player without bar or flash must still lose, and without an error in the log. 3 minus 3 lands
// exactly on 0, which already counts as death.
TEST_F(PlayerHurtTest, NothingChangesWithoutHudWidgets) {
    GameObject* p = Make("Player");
    auto* handler = p->AddComponent<DirectDamageHandler>();
    p->AddComponent<PlayerHurtHandler>();
    p->GetComponent<Health>()->value_ = 3;
    Tick();
    game_test::BusListener<GameLoseData> lose;
    DirectDamageData d{};
    d.damage = 3;
    DirectDamageHandlerExtension::Handle(*handler, d);
    Tick(2);
    EXPECT_EQ(lose.got.size(), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Damage beyond the int range: the result stays on the side the hit points to.
TEST_F(PlayerHurtTest, ExtremeDamageNeitherWrapsNorHeals) {
    struct Case {
        int start;
        float damage;
        int expected;
    };
    // The damage is limited to the int range first, then the result. 3e9 becomes INT_MAX, so 100
    // ends at 100 - INT_MAX, and 0 hit by 1e30 ends at -INT_MAX rather than INT_MIN. From -100 the
    // difference would pass INT_MIN by 99 and stops there. Infinite damage leaves health as it
    // was.
    const Case cases[] = {
        {100, 3e9f, 100 - INT_MAX},
        {-100, 3e9f, INT_MIN},       // a hit never lifts health
        {100, -3e9f, INT_MAX},       // a negative hit never lowers it
        {INT_MIN, 1.0f, INT_MIN},    // already at the floor: no change
        {0, 1e30f, -INT_MAX},
        {7, -0.0f, 7},
        {7, std::numeric_limits<float>::infinity(), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " hit by " << c.damage);
        GameObject* g = Make("target");
        auto* handler = g->AddComponent<DirectDamageHandler>();
        Health* h = g->GetComponent<Health>();
        h->value_ = c.start;
        DirectDamageData d{};
        d.damage = c.damage;
        DirectDamageHandlerExtension::Handle(*handler, d);
        // Read without a tick: the subtraction is finished when Handle returns.
        EXPECT_EQ(h->value(), c.expected);
        Engine::DestroyImmediate(g);
    }
}

TEST_F(PlayerHurtTest, StartupHookLeavesNothingBehind) {
    // Compared with a count taken beforehand, so Health components that exist already do not
    // matter.
    int before = static_cast<int>(engine().FindAll<Health>(true).size());
    DirectDamageHandler::Preload();
    Tick();
    EXPECT_EQ(engine().Find("[DirectDamageHandler Preload]"), nullptr);
    EXPECT_EQ(static_cast<int>(engine().FindAll<Health>(true).size()), before);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
