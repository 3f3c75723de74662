/*
 * Checks a manager that keeps a fixed ring of instances per template and hands them out in turn,
 * restarting the oldest when the ring is used up. The settings file written by Setting is read
 * when the manager comes to life, which the first Spawn brings about if none exists, so each test
 * writes it beforehand. The instances report create, activate and deactivate into a shared event
 * list; TakeEvents returns that list and empties it, so each check covers only what happened since
 * the last one.
 */
#include "PoolAssetsFixture.h"

#include "engine/core/Log.h"
#include "framework/FastPoolManager.h"

using engine::GameObject;
using engine::LogLevel;
using engine::Quat;
using engine::Vec3;
using Events = std::vector<std::string>;

namespace {
// Compared in full further down, so a change of wording in the manager has to be repeated here.
const char* kMissing = "FastPoolManagerSetting not found in Resources folder";
}

TEST_F(PoolAssetsTest, ARingOfThreeHandsOutItsSlotsInTurn) {
    Setting({{spark.path, 3}});
    EXPECT_EQ(engine().Find("[FastPoolManager]"), nullptr);
    GameObject* a = FastPoolManager::Spawn(spark, Vec3(1, 0, 0), engine::kIdentity);
    // The first request made the manager and its whole ring, then handed out slot 0.
    GameObject* manager = engine().Find("[FastPoolManager]");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->transform().childCount(), 3);
    // Each of the three instances is created, comes up active and is switched off again, which
    // makes nine events; the tenth is slot 0 being activated for the caller.
    EXPECT_EQ(TakeEvents(), (Events{"create", "activate", "deactivate", "create", "activate", "deactivate", "create",
                                    "activate", "deactivate", "activate"}));
    GameObject* b = FastPoolManager::Spawn(spark, Vec3(2, 0, 0), engine::kIdentity);
    GameObject* c = FastPoolManager::Spawn(spark, Vec3(3, 0, 0), engine::kIdentity);
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(a != b && b != c && a != c);
    // Discards the events of the second and third requests, so the next check sees the fourth
    // alone.
    TakeEvents();

    // The fourth request cuts the first instance short and restarts it elsewhere.
    const Quat turn(0, 0, 1, 0);
    GameObject* d = FastPoolManager::Spawn(spark, Vec3(4, 5, 6), turn);
    EXPECT_EQ(d, a);
    // Switching off before on gives components their usual start-up callback again, although the
    // object was still in use.
    EXPECT_EQ(TakeEvents(), (Events{"deactivate", "activate"}));
    EXPECT_EQ(d->transform().position(), Vec3(4, 5, 6));
    EXPECT_EQ(d->transform().rotation(), turn);
    EXPECT_EQ(d->transform().parent(), &manager->transform());
    EXPECT_TRUE(b->activeSelf() && c->activeSelf());

    // A slot whose instance has already switched itself off is simply reused.
    b->SetActive(false);
    TakeEvents();
    // The fourth request used slot 0, so slot 1, which is b, is next. Being inactive already, it
    // gets no deactivate event.
    EXPECT_EQ(FastPoolManager::Spawn(spark, Vec3(0), engine::kIdentity), b);
    EXPECT_EQ(TakeEvents(), (Events{"activate"}));
    // Slot 1 went out last and the index reads 2, so it holds the slot to hand out next.
    EXPECT_EQ(FastPoolManager::Instance()->lookupInfo[spark].lastSpawnIndex, 2);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(PoolAssetsTest, RingSettingsEdgeCases) {
    struct Case {
        const char* name;
        bool writeSetting;
        std::vector<std::pair<std::string, int>> rows;
        std::string request;
        bool handsOut;
        int rings;         // templates with a ring
        int children;       // instances under the manager
        // Each case makes two requests, so a set-up problem that was logged once per request would
        // show up as a doubled count.
        int errors;         // over two requests
        // A bad row costs only its own ring: with Spark at 0 and Smoke at 1, Smoke still gets its
        // one instance. A request for a template without a ring returns null, and logs nothing if
        // the template was simply not listed. Two rows for one template give one ring but 2 + 3 =
        // 5 instances.
        std::string error;  // one of them, when any
    } cases[] = {
        {"no settings asset", false, {}, "templates/Spark.json", false, 0, 0, 1, kMissing},
        {"unlisted template", true, {{"templates/Spark.json", 2}}, "templates/Smoke.json", false, 1, 2, 0, ""},
        {"empty ring refused", true, {{"templates/Spark.json", 0}, {"templates/Smoke.json", 1}}, "templates/Spark.json", false,
         1, 1, 1, "has max 0; a ring needs at least 1 instance"},
        {"negative ring refused", true, {{"templates/Spark.json", -2}}, "templates/Spark.json", false, 0, 0, 1, "has max -2"},
        // The file's count is refused where it stands (it would reserve 16 GB);
        // the row, left at max 0, is then left out.
        {"ring above the limit refused", true, {{"templates/Spark.json", 1000000000}, {"templates/Smoke.json", 1}},
         "templates/Spark.json", false, 1, 1, 2,
         "resources/FastPoolManagerSetting.json: /fields/prefabList/0/max: count 1000000000 is above the limit of 10000"},
        {"ring at the limit kept", true, {{"templates/Spark.json", 10000}}, "templates/Spark.json", true, 1, 10000, 0, ""},
        // The template loader names the missing file, the manager the row.
        {"template file missing", true, {{"templates/Gone.json", 2}, {"templates/Spark.json", 1}}, "templates/Spark.json", true,
         1, 1, 2, "\"templates/Gone.json\" could not be made; it gets no ring"},
        {"template listed twice", true, {{"templates/Spark.json", 2}, {"templates/Spark.json", 3}}, "templates/Spark.json",
         true, 1, 5, 0, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the fixture's engine, or the previous case's leftovers, before this case creates
        // its own.
        Shutdown();
        RingProbe::Events().clear();
        // Removes the previous case's file, without which the case with no settings would read old
        // rows.
        std::filesystem::remove(engine::Assets::PathOf("resources/FastPoolManagerSetting.json"));
        if (c.writeSetting) Setting(c.rows);
        // Set up before the engine, so that it also catches errors logged while the manager is
        // being built.
        engine::LogCapture cap;
        {
            // A fresh engine per case: the manager and its rings start over.
            engine::Engine e;
            GameObject* got = FastPoolManager::Spawn(engine::TemplateRef(c.request), Vec3(0), engine::kIdentity);
            EXPECT_EQ(got != nullptr, c.handsOut);
            // The manager exists even when its settings were missing or refused; it just has no
            // rings.
            FastPoolManager* m = FastPoolManager::Instance();
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(static_cast<int>(m->lookup.size()), c.rings);
            EXPECT_EQ(m->transform().childCount(), c.children);
            FastPoolManager::Spawn(engine::TemplateRef(c.request), Vec3(0), engine::kIdentity);
            EXPECT_EQ(cap.Count(LogLevel::Error), c.errors);
            if (!c.error.empty()) {
                EXPECT_TRUE(cap.Contains(LogLevel::Error, c.error));
            }
            if (c.error == kMissing) {
                EXPECT_EQ(cap.Count(LogLevel::Error, kMissing), 1);  // the exact text
            }
        }
    }
}

// Both rows produce instances, but the later ring replaces the earlier one in the lookup. With
// rows of 2 and 3, the fourth request returns the first instance again.
TEST_F(PoolAssetsTest, ALaterRowOfTheSameTemplateServesAllRequests) {
    Setting({{spark.path, 2}, {spark.path, 3}});
    GameObject* first = FastPoolManager::Spawn(spark, Vec3(0), engine::kIdentity);
    for (int i = 0; i < 2; ++i) FastPoolManager::Spawn(spark, Vec3(0), engine::kIdentity);
    EXPECT_EQ(FastPoolManager::Spawn(spark, Vec3(0), engine::kIdentity), first);  // period 3, not 2
    int inactive = 0;
    // Three of the five children are active because each slot of the later ring has been handed
    // out.
    for (engine::Transform* t : FastPoolManager::Instance()->transform().children()) inactive += !t->gameObject().activeSelf();
    EXPECT_EQ(inactive, 2);  // the earlier row's instances, never handed out
}

// The first manager to come up becomes the shared instance; a later one destroys its own object,
// which is gone after the next frame. Spawn then uses the placed manager instead of making a
// "[FastPoolManager]" object.
TEST_F(PoolAssetsTest, OneManagerStaysAndLaterOnesRemoveThemselves) {
    Setting({{spark.path, 1}});
    GameObject* placed = Make("Placed manager");
    auto* m1 = placed->AddComponent<FastPoolManager>();
    GameObject* second = Make("Second manager");
    second->AddComponent<FastPoolManager>();
    EXPECT_EQ(FastPoolManager::Instance(), m1);
    engine::Ref<GameObject> secondRef(second);
    Tick();
    EXPECT_FALSE(secondRef);
    EXPECT_EQ(engine().Find("[FastPoolManager]"), nullptr);
    EXPECT_EQ(FastPoolManager::Spawn(spark, Vec3(0), engine::kIdentity)->transform().parent(), &placed->transform());
}

// The manager made on demand belongs to the scene that is active at that moment, so unloading that
// scene takes the manager and its instances along. The next Spawn has to notice this and build a
// new manager in the new active scene.
TEST_F(PoolAssetsTest, RingsGoWithTheirSceneAndAreBuiltAfresh) {
    Setting({{spark.path, 2}});
    engine::Scene* level = engine().CreateScene("Level");
    engine().SetActiveScene(level);
    engine::Ref<GameObject> old(FastPoolManager::Spawn(spark, Vec3(0), engine::kIdentity));
    ASSERT_TRUE(old);
    engine::Scene* next = engine().CreateScene("Next");
    engine().SetActiveScene(next);
    engine().UnloadScene(level);
    // Checked without a Tick: unloading destroys the objects at once.
    EXPECT_FALSE(old);
    // Drops the events of the first ring and of its removal, which would spoil the count below.
    TakeEvents();
    GameObject* fresh = FastPoolManager::Spawn(spark, Vec3(0), engine::kIdentity);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->scene(), next);
    EXPECT_EQ(TakeEvents().size(), 7u);  // two instances made (3 callbacks each), one activated
}
