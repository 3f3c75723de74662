/*
 * Follows a player's progress from a reached waypoint through the saved settings to the next level
 * start. CheckpointSystem stores an index under a key for each level and the last level's name
 * under LEVEL_KEY; the menu buttons and CheckpointUtil read or erase those keys. Static fields of
 * CheckpointSystem and LoadingManager then carry the menu's choice to the level, where
 * CurrentLevelData is answered with a start message if the run is a resumed one. Tests enter this
 * chain at different points, some through the service and some by writing keys directly. The last
 * two close the store so that values have to come back from the file.
 */
#include "GameTestSupport.h"

#include "FaultyDisk.h"

#include "engine/store/SavedSettings.h"
#include "framework/messages/LevelFlowMessages.h"
#include "game/CheckpointSystem.h"
#include "game/LoadingManager.h"
#include "game/MenuButtons.h"
#include <filesystem>
#include <optional>
#include <string>

using namespace engine;

namespace {

class CheckpointTest : public game_test::GameTest {
protected:
    CheckpointSystem* Service() { return Make("Checkpoints")->AddComponent<CheckpointSystem>(); }
    // Hands the message straight to the service instead of sending it over the bus, so just the
    // given service handles it.
    static void Finish(CheckpointSystem* s, const std::string& level, int index) {
        LevelWaypointReachedData d;
        d.levelName = level;
        d.nameOfWaypoint = "wp";
        d.checkpointIndexInLevel = index;
        s->Handle(d);
    }
    static std::optional<int> Index(const std::string& level) {
        std::string key = level + CheckpointSystem::SUFFIX;
        // Asking HasKey first keeps a missing key (nullopt) apart from any stored number, so tests
        // can tell "erased" from "index 0". For "LevelA" the key is "LevelA_checkpoint".
        if (!SavedSettings::HasKey(key)) return std::nullopt;
        return SavedSettings::GetInt(key, -99);
    }
    // The continue button as the menu makes it: on an object woken after the store was read.
    ContinueGameButton* ContinueButton() { return Make("Continue")->AddComponent<ContinueGameButton>(); }
};

TEST_F(CheckpointTest, KeysAcrossTwoLevelsAndErase) {
    CheckpointSystem* s = Service();
    EXPECT_EQ(CheckpointSystem::Instance(), s);
    // LevelB is finished last, so it must end up as the level to continue, and its second index,
    // 4, must replace the 1. LevelA's 2 has to survive both.
    Finish(s, "LevelA", 2);
    Finish(s, "LevelB", 1);
    Finish(s, "LevelB", 4);
    EXPECT_EQ(Index("LevelA"), 2);
    EXPECT_EQ(Index("LevelB"), 4);
    EXPECT_EQ(SavedSettings::GetString(CheckpointSystem::LEVEL_KEY), "LevelB");

    std::string key, level;
    EXPECT_TRUE(CheckpointUtil::GetLevelCheckpoint(key, level));
    EXPECT_EQ(key, "LevelB_checkpoint");
    EXPECT_EQ(level, "LevelB");

    // Erasing removes the last level's index and the level key; other levels stay.
    CheckpointUtil::EraseAllProgress();
    // GetLevelCheckpoint depends on this key, so removing it is enough to make the lookup below
    // fail although LevelA's index is still stored.
    EXPECT_FALSE(SavedSettings::HasKey(CheckpointSystem::LEVEL_KEY));
    EXPECT_EQ(Index("LevelB"), std::nullopt);
    EXPECT_EQ(Index("LevelA"), 2);
    EXPECT_FALSE(CheckpointUtil::GetLevelCheckpoint(key, level));
    // key held "LevelB_checkpoint" from the earlier call, so an empty string here shows that a
    // failed lookup clears its output.
    EXPECT_TRUE(key.empty());
    // With nothing stored it does nothing.
    CheckpointUtil::EraseAllProgress();
    EXPECT_EQ(Index("LevelA"), 2);
}

TEST_F(CheckpointTest, NewGameResetsTheLevelToLoadToItsStart) {
    struct Case {
        const char* levelToLoad;
        bool found;  // GetLevelCheckpoint afterwards
    };
    const Case cases[] = {{"LevelA", true}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levelToLoad);
        SavedSettings::DeleteAll();
        // Old progress that the call has to replace: another level as the last one played, and an
        // index of 5 where 0 is expected afterwards.
        SavedSettings::SetString(CheckpointSystem::LEVEL_KEY, "LevelB");
        SavedSettings::SetInt("LevelA_checkpoint", 5);
        LoadingManager::SetLevelToLoad(c.levelToLoad);
        CheckpointUtil::EraseProgressAndSetToStartOfLevel();
        // The default "none" differs from both expected names, so a missing key cannot pass for a
        // stored one.
        EXPECT_EQ(SavedSettings::GetString(CheckpointSystem::LEVEL_KEY, "none"), c.levelToLoad);
        EXPECT_EQ(Index(c.levelToLoad), 0);
        std::string key, level;
        EXPECT_EQ(CheckpointUtil::GetLevelCheckpoint(key, level), c.found);
    }
}

TEST_F(CheckpointTest, AnnouncedLevelStartsFromItsStoredIndexOnlyWhenResuming) {
    struct Case {
        bool resume;
        std::optional<int> stored;
        std::optional<int> sent;  // StartFromCheckpointData.waypointIndex
    };
    const Case cases[] = {
        {true, 3, 3},
        {true, std::nullopt, 0},  // never stored: waypoint 0
        {false, 3, std::nullopt},
        {false, std::nullopt, std::nullopt},
    };
    CheckpointSystem* s = Service();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "resume " << c.resume << " stored " << c.stored.value_or(-1));
        // Each row starts from an empty store; otherwise the 3 of one row would still be there for
        // a row that has nothing stored.
        SavedSettings::DeleteAll();
        if (c.stored) SavedSettings::SetInt("LevelA_checkpoint", *c.stored);
        CheckpointSystem::resumeFromCheckpoint = c.resume;
        // Made before the message is sent, so it hears the reply, and made anew for each row, so
        // got starts empty.
        game_test::BusListener<StartFromCheckpointData> starts;
        log.Clear();
        Quorvel::MessageSystem<CurrentLevelData>::SendMessage(CurrentLevelData{"LevelA"});
        // Checked for the rows that expect no start message as well: it proves that the service
        // heard the announcement and chose not to answer.
        EXPECT_EQ(log.Count(LogLevel::Info, "Got current level data LevelA"), 1);
        if (c.sent) {
            ASSERT_EQ(starts.got.size(), 1u);
            EXPECT_EQ(starts.got[0].waypointIndex, *c.sent);
        } else {
            EXPECT_TRUE(starts.got.empty());
        }
    }
    // An inactive service hears nothing.
    s->gameObject().SetActive(false);
    log.Clear();
    Quorvel::MessageSystem<CurrentLevelData>::SendMessage(CurrentLevelData{"LevelA"});
    EXPECT_FALSE(log.Contains("Got current level data"));
}

TEST_F(CheckpointTest, ContinueButtonShowsOnlyWithAStoredCheckpoint) {
    struct Case {
        const char* name;
        const char* level;       // "checkpoint_level", null: missing
        std::optional<int> index;  // the level's own key
        bool shown;
    };
    const Case cases[] = {
        {"nothing stored", nullptr, std::nullopt, false},
        {"empty level", "", 2, false},
        {"level without its key", "LevelA", std::nullopt, false},
        {"level and key", "LevelA", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedSettings::DeleteAll();
        if (c.level) SavedSettings::SetString(CheckpointSystem::LEVEL_KEY, c.level);
        // A null level stands for a missing level key. It is swapped for an empty string here,
        // because a std::string must not be built from a null pointer.
        if (c.index) SavedSettings::SetInt(std::string(c.level ? c.level : "") + "_checkpoint", *c.index);
        // Made after the keys are in place, because the button settles its visibility when it
        // wakes. Each row gets a new button for the same reason.
        ContinueGameButton* b = ContinueButton();
        EXPECT_EQ(b->gameObject().activeSelf(), c.shown);
    }
}

TEST_F(CheckpointTest, ContinuePreparesTheLoadFromTheStoredIndex) {
    SavedSettings::SetString(CheckpointSystem::LEVEL_KEY, "LevelB");
    SavedSettings::SetInt("LevelB_checkpoint", 4);
    ContinueGameButton* b = ContinueButton();
    ASSERT_TRUE(b->gameObject().activeSelf());
    // The index is read at the push and not when the button wakes, which is why deleting the key
    // further down changes the result of a second push on the same button.
    b->PushButton();
    EXPECT_EQ(LoadingManager::LevelToLoad(), "LevelB");
    EXPECT_TRUE(CheckpointSystem::resumeFromCheckpoint);
    EXPECT_EQ(CheckpointSystem::checkpointIndexToResumeFrom, 4);
    // The key vanishing while the menu is open reads as -1.
    SavedSettings::DeleteKey("LevelB_checkpoint");
    b->PushButton();
    EXPECT_EQ(CheckpointSystem::checkpointIndexToResumeFrom, -1);
    // A new game clears the resume flag.
    Make("New")->AddComponent<NewGameButton>()->PushButton();
    EXPECT_FALSE(CheckpointSystem::resumeFromCheckpoint);
}

// A settings file that takes no writes: the run still resumes at the waypoint
// it reached, and says once that saving fails.
TEST_F(CheckpointTest, UnwritableFileStillResumesAtTheReachedWaypoint) {
    // The store opens afresh on a disk that can be made to refuse writes.
    shamble_test::FaultyDisk disk;
    SavedSettings::Close();
    CheckpointSystem* s = Service();
    Finish(s, "Level01", 2);
    // Waypoint 2 has to be on the disk before writes are refused. A later resume at 2 would then
    // show that the file was read instead of the newer value in memory.
    ASSERT_TRUE(SavedSettings::Flush(std::chrono::seconds(60)));
    disk.Refuse(true);
    Finish(s, "Level01", 4);
    EXPECT_FALSE(SavedSettings::Flush());
    // Stored after a save has already failed: the store must go on taking values in memory, so the
    // resume below gives 5 and not 4.
    Finish(s, "Level01", 5);
    Tick();
    // Lost, then Continue from the menu.
    ContinueGameButton* b = ContinueButton();
    ASSERT_TRUE(b->gameObject().activeSelf());
    b->PushButton();
    EXPECT_EQ(LoadingManager::LevelToLoad(), "Level01");
    EXPECT_EQ(CheckpointSystem::checkpointIndexToResumeFrom, 5);
    EXPECT_FALSE(SavedSettings::Flush());
    // Two calls to Flush have failed by now, yet a single error is logged.
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Saved settings: cannot save in"));
    // The disk takes writes again: the waypoint reached lands.
    disk.Refuse(false);
    EXPECT_TRUE(SavedSettings::Flush(std::chrono::seconds(60)));
    // Closing drops the values held in memory, so the 5 read next has to come from the file.
    SavedSettings::Close();
    EXPECT_EQ(SavedSettings::GetInt("Level01_checkpoint", -1), 5);
}

TEST_F(CheckpointTest, CheckpointSurvivesARestart) {
    Finish(Service(), "LevelA", 3);
    // The program ends: the store is closed; the next run opens the same file.
    SavedSettings::Close();
    // The fixture's engine is shut down before the next one is built, so that the two runs do not
    // overlap.
    Shutdown();
    EXPECT_TRUE(std::filesystem::exists(settings.dir() / "settings.db"));
    Engine next;
    std::string key, level;
    ASSERT_TRUE(CheckpointUtil::GetLevelCheckpoint(key, level));
    EXPECT_EQ(level, "LevelA");
    EXPECT_EQ(SavedSettings::GetInt(key, -1), 3);
    // Created directly, because Make belongs to the fixture, whose engine has been shut down.
    auto* b = GameObject::Create("Continue")->AddComponent<ContinueGameButton>();
    EXPECT_TRUE(b->gameObject().activeSelf());
    b->PushButton();
    EXPECT_EQ(CheckpointSystem::checkpointIndexToResumeFrom, 3);
}

}  // namespace
