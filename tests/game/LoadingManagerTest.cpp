#include "GameTestSupport.h"

#include "engine/core/Time.h"
#include "engine/data/Assets.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/CheckpointSystem.h"
#include "game/LoadingManager.h"
#include "game/TimeScaleManager.h"
#include <cmath>
#include <fmt/format.h>
#include <string>
#include <vector>

using namespace engine;

namespace {

// The menu of the fixture holds the loader (bar, label, one controller, a
// root); "engine" holds the checkpoint service; LevelA and LevelB each hold a
// LoadEngine over their content; Broken is a malformed file.
class LoadingManagerTest : public game_test::GameTest {
protected:
    LoadingManagerTest() : oldRoot_(Assets::Root()) { Assets::SetRoot(std::string(SHAMBLE_TEST_DIR) + "/game/fixtures/assets"); }
    ~LoadingManagerTest() override { Assets::SetRoot(oldRoot_); }

    LoadingManager* OpenMenu() {
        EXPECT_NE(SceneManager::LoadScene("MainMenu", LoadSceneMode::Single), nullptr);
        Tick();
        log.Clear();  // what the start-up hooks said
        LoadingManager* lm = LoadingManager::Instance();
        EXPECT_NE(lm, nullptr);
        return lm;
    }

    struct Frame {
        float bar = 0;
        std::string label;
        float timeScale = 1;
        bool menuLoaded = false, engineLoaded = false, levelLoading = false, levelLoaded = false;
        std::string active;
        double realTime = 0;
    };

    std::vector<Frame> Record(LoadingManager* lm, const std::string& level, int frames) {
        Ref<Slider> bar = lm->loadingProgressBar;
        Ref<Text> label = lm->processLabel;
        std::vector<Frame> out;
        for (int i = 0; i < frames; ++i) {
            Tick();
            Frame f;
            // The bar lives in the menu; once the menu is gone it keeps its last value.
            f.bar = bar ? bar->value() : (out.empty() ? 0 : out.back().bar);
            f.label = label ? label->text : (out.empty() ? "" : out.back().label);
            f.timeScale = Time::timeScale();
            f.menuLoaded = SceneManager::GetSceneByName("MainMenu").isLoaded;
            f.engineLoaded = SceneManager::GetSceneByName("engine").isLoaded;
            SceneInfo l = SceneManager::GetSceneByName(level);
            f.levelLoading = l.isLoading;
            f.levelLoaded = l.isLoaded;
            if (Scene* s = SceneManager::GetActiveScene()) f.active = s->name();
            f.realTime = Time::unscaledTime();
            out.push_back(f);
        }
        return out;
    }

    // Errors of the load: the fixture folder carries no settings assets or
    // resources, which the start-up hooks of other parts may report.
    std::string LoadErrors() const {
        std::string all;
        for (auto& m : log.Messages(LogLevel::Error))
            if (m.find("esources") == std::string::npos) all += m + "\n";
        return all;
    }

    std::string oldRoot_;
};

TEST_F(LoadingManagerTest, LevelLoadShowsProgressFreezesTimeAndSwapsScenes) {
    LoadingManager* lm = OpenMenu();
    Ref<GameObject> controller = lm->grp_controllers.at(0);
    Ref<GameObject> menuRoot = lm->root;
    lm->DoLoad("LevelA");
    EXPECT_FALSE(controller->activeSelf()) << "controllers go off at once";
    EXPECT_EQ(log.Count(LogLevel::Info, "Disabled controller!"), 1);

    auto frames = Record(lm, "LevelA", 400);

    // The bar: 0 % first, then 1 % per frame (2 display points on half the
    // bar) up to 100 %, never backwards, never beyond; the label follows it.
    std::vector<int> shown;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        int pct = static_cast<int>(std::lround(f.bar * 100));
        ASSERT_GE(f.bar, 0.0f) << "frame " << i;
        ASSERT_LE(f.bar, 1.0f) << "frame " << i;
        EXPECT_NEAR(f.bar * 100, pct, 1e-3) << "frame " << i << ": whole percents only";
        if (f.label.empty()) continue;  // before the first display
        EXPECT_EQ(f.label, fmt::format("{}%", pct)) << "frame " << i;
        if (!shown.empty()) {
            ASSERT_GE(pct, shown.back()) << "frame " << i << ": the bar went backwards";
            ASSERT_LE(pct - shown.back(), 1) << "frame " << i << ": more than 1 % in one frame";
        }
        shown.push_back(pct);
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 0);
    EXPECT_EQ(shown.back(), 100);

    // The level's part starts only with the bar at 50 %.
    std::size_t levelStart = 0;
    while (levelStart < frames.size() && !frames[levelStart].levelLoading) ++levelStart;
    ASSERT_LT(levelStart, frames.size()) << "the level was never loaded";
    ASSERT_GT(levelStart, 0u);
    EXPECT_FLOAT_EQ(frames[levelStart - 1].bar, 0.5f);
    // The engine half takes its 50 frames of bar even though "engine" is ready at once.
    std::size_t firstMove = 0;
    while (firstMove < frames.size() && frames[firstMove].bar <= 0) ++firstMove;
    EXPECT_GE(levelStart - firstMove, 50u);
    // ...and about 0.5 s of real time pass at 0 % before the load begins.
    EXPECT_GE(frames[firstMove].realTime - frames[0].realTime, 0.5 - 1e-6);

    // Game time: frozen while the bar runs (the manager ticks every 0.06 s),
    // released 1 s after the menu has been unloaded.
    std::size_t unloaded = 0;
    while (unloaded < frames.size() && frames[unloaded].menuLoaded) ++unloaded;
    ASSERT_LT(unloaded, frames.size()) << "the menu was never unloaded";
    for (std::size_t i = firstMove + 6; i <= unloaded; ++i) ASSERT_EQ(frames[i].timeScale, 0.0f) << "frame " << i;
    std::size_t released = unloaded;
    while (released < frames.size() && frames[released].timeScale == 0) ++released;
    ASSERT_LT(released, frames.size()) << "game time was never released";
    double wait = frames[released].realTime - frames[unloaded].realTime;
    EXPECT_GE(wait, 1.0 - 1e-6);
    EXPECT_LE(wait, 1.0 + TimeScaleManager::TICK + 3 * kFrame);
    EXPECT_FLOAT_EQ(TimeScaleManager::Instance()->GetTimeScale(LoadingManager::CONTEXT), 1.0f);

    // The scenes: "engine" beside the level, the level active, the menu gone,
    // and the level announced under its own name.
    const Frame& last = frames.back();
    EXPECT_TRUE(last.engineLoaded);
    EXPECT_TRUE(last.levelLoaded);
    EXPECT_FALSE(last.menuLoaded);
    EXPECT_EQ(last.active, "LevelA");
    EXPECT_FALSE(menuRoot) << "the menu's root went with the menu";
    EXPECT_EQ(log.Count(LogLevel::Info, "Got current level data LevelA"), 1);
    EXPECT_EQ(LoadErrors(), "");
}

TEST_F(LoadingManagerTest, EmptyLevelNameStartsNothing) {
    LoadingManager* lm = OpenMenu();
    Ref<GameObject> controller = lm->grp_controllers.at(0);
    lm->DoLoad("");
    Tick(120);
    EXPECT_EQ(log.Count(LogLevel::Error, "There is no level to load!"), 1);
    EXPECT_TRUE(controller->activeSelf());
    EXPECT_TRUE(lm->alreadyLoading) << "a load started through DoLoad stays guarded";
    EXPECT_TRUE(lm->processLabel->text.empty()) << "no progress shown";
    EXPECT_FLOAT_EQ(TimeScaleManager::Instance()->GetTimeScale(LoadingManager::CONTEXT), 1.0f);
    EXPECT_TRUE(TimeScaleManager::Instance()->timescales().empty()) << "no context was set";
    EXPECT_FALSE(SceneManager::GetSceneByName("engine").IsValid());
}

TEST_F(LoadingManagerTest, SecondDoLoadOnlyRenamesTheLevel) {
    LoadingManager* lm = OpenMenu();
    lm->DoLoad("LevelA");
    Tick(10);
    lm->DoLoad("LevelB");  // ignored as a load; the running one reads the new name later
    EXPECT_EQ(LoadingManager::LevelToLoad(), "LevelB");
    Ref<Slider> bar = lm->loadingProgressBar;
    float before = bar->value();
    for (int i = 0; i < 400; ++i) {
        Tick();
        if (!bar) break;
        ASSERT_LE(bar->value() - before, 0.0101f) << "two loads would move the bar twice per frame";
        before = bar->value();
    }
    Tick(200);
    EXPECT_TRUE(SceneManager::GetSceneByName("LevelB").isLoaded);
    EXPECT_FALSE(SceneManager::GetSceneByName("LevelA").IsValid());
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "LevelB");
    EXPECT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(LoadingManagerTest, DoLoadLevelWithNothingStoredGoesToTheMenu) {
    LoadingManager* lm = OpenMenu();
    Ref<GameObject> oldMenuRoot = lm->root;
    lm->DoLoadLevel();
    EXPECT_FALSE(CheckpointSystem::resumeFromCheckpoint);
    bool frozen = false;
    for (int i = 0; i < 300; ++i) {
        Tick();
        frozen = frozen || Time::timeScale() == 0;
    }
    EXPECT_TRUE(frozen) << "the menu load holds game time too";
    EXPECT_FALSE(oldMenuRoot) << "the menu was loaded again, alone";
    EXPECT_TRUE(SceneManager::GetSceneByName("MainMenu").isLoaded);
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(LoadErrors(), "");
}

// A level opened alone (a restart) brings "engine" itself, switches its
// content on once "engine" is there and announces itself one frame later,
// with no time-scale context involved.
TEST_F(LoadingManagerTest, LevelOpenedAloneLoadsEngineAndAnnouncesItself) {
    Scene* level = SceneManager::LoadScene("LevelA", LoadSceneMode::Single);
    ASSERT_NE(level, nullptr);
    Ref<GameObject> content;
    for (GameObject* g : level->roots())
        if (g->name() == "Content") content = g;
    ASSERT_TRUE(content);
    EXPECT_FALSE(content->activeSelf()) << "held off until the shared scene is there";
    int engineAt = -1, contentAt = -1, announcedAt = -1;
    for (int frame = 1; frame <= 20; ++frame) {
        Tick();
        if (engineAt < 0 && SceneManager::GetSceneByName("engine").isLoaded) engineAt = frame;
        if (contentAt < 0 && content->activeSelf()) contentAt = frame;
        if (announcedAt < 0 && log.Contains("Got current level data LevelA")) announcedAt = frame;
    }
    ASSERT_GT(engineAt, 0);
    EXPECT_GE(contentAt, engineAt);
    EXPECT_EQ(announcedAt, contentAt + 1);
    EXPECT_EQ(log.Count(LogLevel::Info, "Send current level data"), 1);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "LevelA");
    EXPECT_TRUE(TimeScaleManager::Instance()->timescales().empty());
    EXPECT_EQ(LoadErrors(), "");
}

// A stored checkpoint of a level that cannot be loaded (no file, a refused
// name, a malformed file), and a load renamed to one mid-way: an error, the
// menu stays and stays usable, game time runs, the checkpoint stays stored.
TEST_F(LoadingManagerTest, UnloadableLevelKeepsTheMenu) {
    struct Case {
        const char* level;
        bool throughCheckpoint;  // DoLoadLevel (continue) or a renamed DoLoad
    };
    const Case cases[] = {{"Gone", true}, {"../Gone", true}, {"Broken", true}, {"Gone", false}, {"Broken", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        log.Clear();
        SavedSettings::SetString(CheckpointSystem::LEVEL_KEY, c.level);
        SavedSettings::SetInt(std::string(c.level) + CheckpointSystem::SUFFIX, 3);
        LoadingManager* lm = OpenMenu();
        Ref<GameObject> controller = lm->grp_controllers.at(0);
        Scene* menuScene = SceneManager::GetActiveScene();
        if (c.throughCheckpoint) {
            lm->DoLoadLevel();
        } else {
            lm->DoLoad("LevelA");
            Tick(5);
            lm->DoLoad(c.level);
        }
        bool frozenAtEnd = true;
        for (int i = 0; i < 500; ++i) Tick();
        frozenAtEnd = Time::timeScale() == 0;
        EXPECT_GE(log.Count(LogLevel::Error), 1);
        EXPECT_FALSE(frozenAtEnd) << "game time must not stay frozen";
        EXPECT_FLOAT_EQ(TimeScaleManager::Instance()->GetTimeScale(LoadingManager::CONTEXT), 1.0f);
        EXPECT_EQ(SceneManager::GetActiveScene(), menuScene) << "stays in the menu";
        EXPECT_TRUE(SceneManager::GetSceneByName("MainMenu").isLoaded);
        EXPECT_FALSE(SceneManager::GetSceneByName("engine").isLoaded);
        ASSERT_TRUE(controller);
        EXPECT_TRUE(controller->activeSelf()) << "the menu's controllers are on again";
        EXPECT_FALSE(lm->alreadyLoading) << "the menu can start another load";
        EXPECT_EQ(SavedSettings::GetString(CheckpointSystem::LEVEL_KEY), c.level);
        EXPECT_EQ(SavedSettings::GetInt(std::string(c.level) + CheckpointSystem::SUFFIX, -1), 3);
        SavedSettings::DeleteAll();
    }
}

}  // namespace
