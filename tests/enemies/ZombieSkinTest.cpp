// The skin table and the model a walker wears: skin choice by kind and
// index, its errors, the model load under the root, and the parts found on it.
#include "WalkerKit.h"
#include "framework/MessageSystem.h"

using namespace walker_test;
using engine::LogLevel;
using Quorvel::MessageSystem;
using ZT = SpawnNewEnemyCommandData::ZOMBIE_TYPE;

namespace {

// The runner's row stands first, so code that took the first row instead of the matching one would
// be caught by the R0 check.
const char* kThreeWalkerSkins =
    R"([{"type": "RUNNER", "prefabList": ["templates/R0.json"]},
        {"type": "WALKER", "prefabList": ["templates/W0.json", "templates/W1.json", "templates/W2.json"]}])";

// Callers check the result right after this returns, so they rely on the record being handled
// within SendMessage and not in a later frame.
void SendSkin(GameObject* to, ZT type, int index) {
    SetSkinTypeData d;
    d.type = type;
    d.skinTypeIndexValue = index;
    MessageSystem<SetSkinTypeData>::SendMessage(to, d);
}

TEST_F(WalkerTest, SkinIndexPicksThatTemplateOrDrawsAtRandom) {
    SkinTable(kThreeWalkerSkins);
    Walker w = MakeWalker();
    struct Case {
        int index;
        bool logsOutOfRange;
    };
    // Indexes 0 and 2 are the two ends of the list. The value -1 asks for a random skin and is no
    // error, while 3, -2 and 99 are out of range: they log the error and then draw at random too.
    for (Case c : {Case{0, false}, Case{2, false}, Case{-1, false}, Case{3, true}, Case{-2, true}, Case{99, true}}) {
        SCOPED_TRACE(c.index);
        // The log and the factory's counts are emptied for each case, because the walker is shared
        // and an error from one index would otherwise count for the next.
        log.Clear();
        w.factory->made.clear();
        std::map<std::string, int> picks;
        const int rounds = c.index >= 0 && c.index < 3 ? 5 : 300;
        for (int i = 0; i < rounds; ++i) {
            Tick();  // a zombie in play: its model is not kept
            SendSkin(w.go, ZT::WALKER, c.index);
            ++picks[w.ctl->model.modelPrefab.path];
        }
        EXPECT_EQ(log.Contains(ZombieSkins::kOutOfRangeError), c.logsOutOfRange);
        EXPECT_EQ(w.factory->MadeTotal(), rounds);  // every record loads a model
        if (c.index >= 0 && c.index < 3) {
            EXPECT_EQ(picks["templates/W" + std::to_string(c.index) + ".json"], rounds);
        } else {
            // Each of three about one third of the time; never the runner's.
            for (const char* t : {"templates/W0.json", "templates/W1.json", "templates/W2.json"}) {
                // With 300 even draws each skin is expected 100 times, with a standard deviation
                // of about 8. The limits 60 and 140 lie almost five deviations out, so chance
                // hardly ever breaks them.
                EXPECT_GT(picks[t], 60) << t;
                EXPECT_LT(picks[t], 140) << t;
            }
            EXPECT_EQ(picks["templates/R0.json"], 0);
        }
    }
}

TEST_F(WalkerTest, TableErrorsKeepTheOldModel) {
    struct Case {
        const char* name;
        const char* rows;  // null: no asset at all
        const char* error;
    };
    // The first row case asks for a walker whose own row is fine, yet it must fail, because an
    // empty row that comes earlier in the table already stops the search.
    const Case cases[] = {
        {"no asset", nullptr, ZombieSkins::kMissingError},
        {"empty row before the walker's",
         R"([{"type": "RUNNER", "prefabList": []}, {"type": "WALKER", "prefabList": ["templates/W0.json"]}])",
         ZombieSkins::kNoSkinDataError},
        {"empty walker row", R"([{"type": "WALKER", "prefabList": []}])", ZombieSkins::kNoSkinDataError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A table once read is kept, so the file and the stored copy both have to go. Otherwise
        // each later case would still see the rows of the one before it.
        std::filesystem::remove(dir_ / "resources/ZombieSkinSetting.json");
        engine::Engine::Get().Service<ZombieSkinsRes<HumanoidController>>().Clear();
        if (c.rows) SkinTable(c.rows);
        else engine::Resources::ClearCache();
        Walker w = MakeWalker("templates/Old.json");
        engine::Transform* before = w.ctl->model.instance.Get();
        ASSERT_NE(before, nullptr);
        log.Clear();
        SendSkin(w.go, ZT::WALKER, 0);
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_TRUE(log.Contains(c.error));
        EXPECT_EQ(w.ctl->model.instance.Get(), before);
        EXPECT_EQ(w.ctl->model.modelPrefab.path, "templates/Old.json");
        // Nothing freed and one model made, the automatic first load, shows that the choice fails
        // before the old model is touched.
        EXPECT_EQ(w.factory->freed, 0);
        EXPECT_EQ(w.factory->MadeTotal(), 1);
    }
}

TEST_F(WalkerTest, AKindWithoutARowReloadsItsCurrentTemplate) {
    SkinTable(R"([{"type": "RUNNER", "prefabList": ["templates/R0.json"]}])");
    Walker w = MakeWalker("templates/Old.json");
    GameObject* oldModel = &w.ctl->model.instance->gameObject();
    engine::Ref<GameObject> oldRef(oldModel);
    Tick();  // in play since: the model is not kept
    SendSkin(w.go, ZT::WALKER, 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(w.factory->freed, 1);
    // Two models from the same template: the automatic load and the reload caused by the record.
    EXPECT_EQ(w.factory->made["templates/Old.json"], 2);
    EXPECT_NE(&w.ctl->model.instance->gameObject(), oldModel);
    // The old pointer may still be read here because the factory's Free only queues the object for
    // destruction. After the next Tick only oldRef may be asked.
    EXPECT_EQ(oldModel->transform().parent(), nullptr);  // detached before it went back
    Tick();
    EXPECT_FALSE(oldRef);
}

TEST_F(WalkerTest, ModelLoadsUnderTheRootWithItsPartsFound) {
    SkinTable(kThreeWalkerSkins);
    Walker w = MakeWalker();
    w.go->transform().SetPosition(engine::Vec3(3, 0, 4));
    SendSkin(w.go, ZT::WALKER, 1);
    const HumanoidController::Model& m = w.ctl->model;
    ASSERT_NE(m.instance.Get(), nullptr);
    GameObject& model = m.instance->gameObject();
    EXPECT_EQ(model.name(), "templates/W1.json");
    EXPECT_TRUE(w.factory->zeroRotationSeen);
    EXPECT_EQ(m.instance->parent(), &w.go->transform());
    // The factory puts its models at (5, 5, 5) with scale 2, so these plain values show that the
    // loader sets the local transform itself.
    EXPECT_EQ(m.instance->localPosition(), engine::Vec3(0));
    EXPECT_EQ(m.instance->localRotation(), engine::Quat(1, 0, 0, 0));
    EXPECT_EQ(m.instance->localScale(), engine::Vec3(1));
    EXPECT_EQ(m.animator.Get(), model.GetComponent<engine::Animator>());
    EXPECT_EQ(m.ragdoll.Get(), model.GetComponent<RagdollController>());
    EXPECT_EQ(m.dissolvecontroller.Get(), model.GetComponent<DissolveController>());
    EXPECT_EQ(m.rootMotionProxy.Get(), model.GetComponent<RootMotionProxy>());
    ASSERT_NE(m.shadow.Get(), nullptr);  // on its own object below the model
    EXPECT_EQ(m.shadow->gameObject().name(), "BlobShadow");
    EXPECT_EQ(m.shadow->gameObject().transform().parent(), m.instance.Get());
    // Height comes from the root, while the factory has tied the shadow's x and z to the hip bone.
    EXPECT_EQ(m.shadow->takeYPositionFromTarget.Get(), &w.go->transform());
    EXPECT_EQ(m.dissolveSmokeEffect.Get(), nullptr);
    EXPECT_EQ(m.lodGroup.Get(), nullptr);
    // Only the active hit collider is listed; both forwarders reach the root.
    ASSERT_EQ(m.colliders.size(), 1u);
    EXPECT_EQ(m.colliders[0]->gameObject().name(), "Arm");
    EXPECT_EQ(m.colliders[0]->gameObject().layer(), 9);
    std::vector<ZombieExplosiveMessageForwarder*> fw;
    // The true includes inactive objects. Without it the forwarder on the switched-off Leg would
    // be left out and the count would be one.
    model.GetComponentsInChildren(fw, true);
    ASSERT_EQ(fw.size(), 2u);
    Tick();  // the core takes its hit points at its start
    const float hp = w.enemy->Hp();
    ExplosionData blast;
    blast.damage = 10;
    for (auto* f : fw) {
        EXPECT_EQ(f->root.Get(), w.go);
        f->Handle(blast);
    }
    // Two forwarders with 10 damage each take 20, so the one on the inactive Leg passes its blast
    // on as well.
    EXPECT_FLOAT_EQ(w.enemy->Hp(), hp - 20);
    // The relay is moved from the old model to the new one.
    EXPECT_EQ(m.rootMotionProxy->subscriberCount(), 1);
    EXPECT_EQ(w.ctl->enemy.Get(), w.enemy);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WalkerTest, TheSkinTableIsReadOncePerEngineAndTheRecordOnlyWhileActive) {
    SkinTable(kThreeWalkerSkins);
    MakeWalker();
    const ZombieSkinSetting* table = HumanoidController::zombieSkinsRes();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->zombieTypeSkinList.size(), 2u);
    EXPECT_EQ(table->zombieTypeSkinList[1].type, ZT::WALKER);
    // A later change of the file is not seen by later walkers.
    SkinTable(R"([{"type": "WALKER", "prefabList": []}])");
    Walker b = MakeWalker();
    EXPECT_EQ(HumanoidController::zombieSkinsRes(), table);
    SendSkin(b.go, ZT::WALKER, 2);
    EXPECT_EQ(b.ctl->model.modelPrefab.path, "templates/W2.json");
    // Inactive: the record is not handled.
    b.go->SetActive(false);
    SendSkin(b.go, ZT::WALKER, 0);
    EXPECT_EQ(b.ctl->model.modelPrefab.path, "templates/W2.json");
}

TEST_F(WalkerTest, AFactoryThatMakesNothingLeavesNoDanglingParts) {
    SkinTable(kThreeWalkerSkins);
    Walker w = MakeWalker();
    // Set only after the first model has loaded, so there are real parts whose references must be
    // cleared when the swap brings nothing.
    w.factory->makeNothing = true;
    SendSkin(w.go, ZT::WALKER, 0);
    EXPECT_TRUE(log.Contains("the factory made no model"));
    EXPECT_EQ(w.ctl->model.instance.Get(), nullptr);
    EXPECT_TRUE(w.ctl->model.colliders.empty());
    // Everything that needs the model is skipped without a crash.
    w.ctl->Reset();
    w.ctl->Move();
    w.ctl->Hurt();
    w.ctl->Die();
    Tick(3);
}

TEST_F(WalkerTest, ShippedSkinTableReads) {
    // Goes back to the bundled assets and drops what was cached under the temporary root. The
    // loader is then called directly, so the copy kept by the engine plays no part.
    engine::Assets::SetRoot(oldRoot_);
    engine::Resources::ClearCache();
    EXPECT_NE(LoadZombieSkinSetting(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
