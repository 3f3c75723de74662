// The game's own road, played headless on the bundled scenes: the main menu,
// a new game through the loader, the level announcing itself, and a loss.
#include "EngineFixture.h"

#include "combat/DirectDamageHandler.h"
#include "engine/core/Time.h"
#include "engine/data/Assets.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavigationService.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/SavedSettings.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UI.h"
#include "engine/ui/UIScreens.h"
#include "framework/messages/CombatMessages.h"
#include "game/GameManager.h"
#include "framework/Health.h"
#include "game/LoadingManager.h"
#include "game/ScreenFade.h"
#include <vector>

using namespace engine;

namespace {

class GameRoadTest : public shamble_test::EngineTest {
protected:
    GameRoadTest() {
        Assets::SetRoot(SHAMBLE_ASSET_DIR);
        SavedSettings::DeleteAll();
    }
    ~GameRoadTest() override { SavedSettings::DeleteAll(); }

    // Runs frames until `done` holds or `limit` frames have passed.
    template <class F>
    int TickUntil(F done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return i;
            Tick();
        }
        return limit;
    }
};

TEST_F(GameRoadTest, MenuNewGameLoadsTheLevelBesideTheSharedScene) {
    ASSERT_NE(SceneManager::LoadScene("MainMenu"), nullptr);
    Tick();
    EXPECT_EQ(GameManager::Instance()->currentState, GameManager::State::MainMenu);
    EXPECT_TRUE(UIScreens::IsVisible("Main Menu", "VRMenu"));
    EXPECT_FALSE(engine().Find("ContinueButton")) << "no checkpoint stored: no continue button";

    ASSERT_TRUE(UI::Click("NewGameButton"));
    Slider* bar = engine().Find("ProgressBar") ? engine().Find("ProgressBar")->GetComponent<Slider>() : nullptr;
    ASSERT_NE(bar, nullptr);
    std::vector<float> progress;
    bool frozeDuringLoad = false;
    int frames = TickUntil(
        [&] {
            if (Slider* s = Ref<Slider>(bar).Get()) progress.push_back(s->value());
            else bar = nullptr;
            if (Time::timeScale() == 0) frozeDuringLoad = true;
            return log.Contains("Got current level data Level01");
        },
        600);
    ASSERT_LT(frames, 600) << "the level never announced itself";
    EXPECT_TRUE(frozeDuringLoad);
    ASSERT_FALSE(progress.empty());
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]) << "frame " << i;
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    EXPECT_TRUE(SceneManager::GetSceneByName("engine").isLoaded);
    EXPECT_TRUE(SceneManager::GetSceneByName("Level01").isLoaded);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Level01");
    EXPECT_TRUE(log.Contains("Send current level data"));
    EXPECT_EQ(SavedSettings::GetString("checkpoint_level"), "Level01");

    // The menu goes, then time is released 1 s after the unload.
    TickUntil([] { return Time::timeScale() == 1.0f; }, 200);
    EXPECT_FALSE(SceneManager::GetSceneByName("MainMenu").isLoaded);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// The level's navigation mesh comes from its prebaked file, read on the
// worker behind the loading screen, and is there in the first frame that
// game time runs. A failure here after the level's geometry or the mesh
// settings changed: run `build/shamble bake-navmesh Level01`.
TEST_F(GameRoadTest, TheLevelsPrebakedMeshArrivesBehindTheLoadingScreen) {
    ASSERT_NE(SceneManager::LoadScene("MainMenu"), nullptr);
    Tick();
    ASSERT_TRUE(UI::Click("NewGameButton"));
    bool builtOnWorker = false;
    const int frames = TickUntil(
        [&] {
            builtOnWorker = builtOnWorker || (NavMesh::isBuilding() && Time::timeScale() == 0);
            return SceneManager::GetSceneByName("Level01").isLoaded && Time::timeScale() == 1.0f;
        },
        900);
    ASSERT_LT(frames, 900) << "the level never started";
    EXPECT_TRUE(builtOnWorker);
    Tick();
    EXPECT_FALSE(NavMesh::isBuilding());
    EXPECT_TRUE(log.Contains(LogLevel::Info, "NavMesh: loaded 84 polygons in 49 tiles from scenes/Level01.navmesh"));
    EXPECT_FALSE(log.Contains(LogLevel::Info, "NavMesh: built"));
    EXPECT_FALSE(log.Contains(LogLevel::Warning, "NavMesh:"));
    EXPECT_EQ(engine().Service<NavigationService>().crowdCapacity(), 64) << "the level's own crowd capacity";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(GameRoadTest, LethalDirectDamageLosesTheLevel) {
    ASSERT_NE(SceneManager::LoadScene("Level01"), nullptr);
    TickUntil([&] { return log.Contains("Got current level data Level01"); }, 60);
    GameObject* player = engine().Find("Player");
    ASSERT_NE(player, nullptr);
    auto* handler = player->GetComponent<DirectDamageHandler>();
    ASSERT_NE(handler, nullptr);
    DirectDamageData hit{};
    hit.damage = 150;
    DirectDamageHandlerExtension::Handle(*handler, hit);
    Tick(2);
    EXPECT_EQ(player->GetComponent<Health>()->value(), -50);
    EXPECT_TRUE(log.Contains("Player was killed by zombie!"));
    EXPECT_TRUE(log.Contains("show game lose panel"));
    EXPECT_EQ(GameManager::Instance()->currentState, GameManager::State::GameLose);
    EXPECT_TRUE(UIScreens::IsVisible("Game Lose", "VRMenu"));
    EXPECT_FALSE(UIScreens::IsVisible("Game Playing", "VRMenu"));
    ScreenFade* fade = engine().FindFirst<ScreenFade>();
    ASSERT_NE(fade, nullptr);

    // Paused time holds the lose event; it comes 3 s of game time later.
    Time::SetTimeScale(0);
    Tick(300);
    EXPECT_FALSE(UIScreens::IsVisible("Loading", "PopupOverlay"));
    Time::SetTimeScale(1);
    Tick(120);  // the fade to black runs its 2 s
    EXPECT_FLOAT_EQ(fade->currentAlpha(), 1.0f);
    EXPECT_FALSE(UIScreens::IsVisible("Loading", "PopupOverlay"));
    Tick(70);
    EXPECT_TRUE(UIScreens::IsVisible("Loading", "PopupOverlay")) << "the lose event shows the loader";
    EXPECT_EQ(log.Count(LogLevel::Info, "Player was killed by zombie!"), 1);
}

}  // namespace
