// What a spawn costs a zombie's model: the model is made once per zombie (the
// spawner's skin record keeps a model that has not been in play), and the
// ragdoll's switch-on-and-off warm-up runs once per model template.
#include "WalkerKit.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/pool/Pool.h"
#include "framework/MessageSystem.h"
#include <functional>
#include <vector>

using namespace walker_test;
using engine::LogLevel;
using engine::Vec3;
using ZT = SpawnNewEnemyCommandData::ZOMBIE_TYPE;

namespace {

void SendSkin(GameObject* to) {
    SetSkinTypeData d;
    d.type = ZT::WALKER;
    d.skinTypeIndexValue = 0;
    Quorvel::MessageSystem<SetSkinTypeData>::SendMessage(to, d);
}

TEST_F(WalkerTest, TheSkinRecordKeepsAnUnusedModelAndRemakesOneThatHasBeenInPlay) {
    SkinTable(R"([{"type": "WALKER", "prefabList": ["templates/Default.json"]}])");
    Walker w = MakeWalker();
    ASSERT_EQ(w.factory->MadeTotal(), 1);
    engine::Ref<GameObject> first(&w.ctl->model.instance->gameObject());

    // The spawner's record in the frame the zombie was made: no second model.
    SendSkin(w.go);
    EXPECT_EQ(w.factory->MadeTotal(), 1);
    EXPECT_EQ(w.factory->freed, 0);
    EXPECT_EQ(&w.ctl->model.instance->gameObject(), first.Get());
    EXPECT_EQ(w.ctl->modelBuilds(), 1);
    EXPECT_TRUE(w.ctl->animator()->enabled());

    // Made in advance by a pool: the first hand-out keeps the model too.
    Tick(3);
    GameObject* poolObj = Make("pool");
    poolObj->SetActive(false);
    engine::Pool* pool = poolObj->AddComponent<engine::Pool>();
    w.ctl->OnSpawned(*pool);
    SendSkin(w.go);
    EXPECT_EQ(w.factory->MadeTotal(), 1);
    EXPECT_TRUE(first);

    // The next hand-out follows a life: that model is made afresh.
    Tick();
    w.ctl->OnSpawned(*pool);
    SendSkin(w.go);
    EXPECT_EQ(w.factory->MadeTotal(), 2);
    EXPECT_EQ(w.factory->freed, 1);
    EXPECT_EQ(w.ctl->modelBuilds(), 2);

    // So is a record for a zombie already out, in a later frame.
    Tick();
    SendSkin(w.go);
    EXPECT_EQ(w.factory->MadeTotal(), 3);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// The head and body found at a hand-out are kept for the next one while the
// zombie wears the same model; each change below makes the next hand-out
// find what a fresh look-up finds.
TEST_F(WalkerTest, TheHeadAndBodyOfAHandOutFollowTheModelAndItsMarkers) {
    SkinTable(R"([])");
    Walker w = MakeWalker("templates/Default.json");
    w.factory->markers = true;
    w.ctl->ReloadModel(w.ctl->model.modelPrefab);  // a model with markers, made after the set-up
    auto modelHead = [&] { return w.ctl->model.instance->Find("Hips/Head"); };
    auto modelBody = [&] { return w.ctl->model.instance->Find("Hips"); };
    auto handOut = [&](const std::function<void()>& whilePooled) {
        w.go->SetActive(false);
        whilePooled();
        w.go->SetActive(true);
    };
    EXPECT_EQ(w.enemy->Head(), nullptr);  // looked up before this model was made

    handOut([] {});
    ASSERT_NE(modelHead(), nullptr);
    EXPECT_EQ(w.enemy->Head(), modelHead());
    EXPECT_EQ(w.enemy->Body(), modelBody());

    // A new model in the life: this life keeps what its set-up found, the next one has the new model's.
    engine::Transform* oldHead = modelHead();
    w.ctl->ReloadModel(w.ctl->model.modelPrefab);
    EXPECT_EQ(w.enemy->Head(), oldHead);
    Tick();  // the old model is gone
    handOut([] {});
    EXPECT_EQ(w.enemy->Head(), modelHead());
    EXPECT_EQ(w.enemy->Body(), modelBody());

    struct Change {
        const char* what;
        std::function<void()> whilePooled;
        std::function<engine::Transform*()> head, body;
    };
    const std::vector<Change> changes = {
        {"a new model while pooled", [&] { w.ctl->ReloadModel(w.ctl->model.modelPrefab); }, modelHead, modelBody},
        {"the head marker taken off", [&] { engine::Engine::DestroyImmediate(modelHead()->gameObject().GetComponent<ZombieHead>()); },
         [] { return nullptr; }, modelBody},
        {"a head marker on the zombie's own object",
         [&] { w.go->AddComponent<ZombieHead>(); }, [&] { return &w.go->transform(); }, modelBody},
        {"the body moved out from under the zombie", [&] { modelBody()->SetParent(nullptr, false); },
         [&] { return &w.go->transform(); }, [] { return nullptr; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        handOut(c.whilePooled);
        EXPECT_EQ(w.enemy->Head(), c.head());
        EXPECT_EQ(w.enemy->Body(), c.body());
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Counts the switch-ons of the ragdoll skeleton it sits on.
class BoneSwitchCounter : public engine::Component {
public:
    int activations = 0;

protected:
    void OnActivate() override { ++activations; }
};

// The code-made model, plus a ragdoll skeleton of one body: "RagHips".
class RagdollFactory : public CodeFactory {
public:
    GameObject* Make(const engine::TemplateRef& prefab, const Vec3& position, const engine::Quat& rotation) override {
        GameObject* g = CodeFactory::Make(prefab, position, rotation);
        GameObject* hips = GameObject::Create("RagHips");
        hips->SetActive(false);
        hips->transform().SetParent(&g->transform(), false);
        hips->transform().SetLocalPosition(Vec3(0, 1, 0));
        hips->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
        hips->AddComponent<engine::Rigidbody>();
        hips->AddComponent<BoneSwitchCounter>();
        auto* ragdoll = g->GetComponent<RagdollController>();
        ragdoll->ragdollRootBone = hips;
        ragdoll->Reload();
        return g;
    }
};

class RagdollWarmUpTest : public WalkerTest {
protected:
    RagdollWarmUpTest() { SkinTable(R"([])"); }

    Walker MakeRagdollWalker(const std::string& prefab) {
        Walker w;
        auto* factory = Make("factory")->AddComponent<RagdollFactory>();
        factory->controller = walkerController;
        w.factory = factory;
        w.go = Make("walker");
        w.go->SetActive(false);
        w.go->AddComponent<Tracker>();
        w.go->AddComponent<ActivateSignal>();
        w.enemy = w.go->AddComponent<Enemy>();
        w.enemy->ddat = EnemyDesignData{7.9f, 100, 1.0f, 1.5f, 2.5f};
        w.go->AddComponent<FactoryReference>()->factory = factory;
        w.ctl = w.go->AddComponent<HumanoidController>();
        w.ctl->model.modelPrefab = prefab;
        w.ctl->model.loadAutomatically = true;
        w.ctl->model.defaultLayer.Set(9);
        w.ctl->model.ignoreRaycastLayer.Set(2);
        w.go->SetActive(true);
        return w;
    }
    static GameObject* Hips(const Walker& w) { return &w.ctl->model.instance->Find("RagHips")->gameObject(); }
    static int Switches(const Walker& w) { return Hips(w)->GetComponent<BoneSwitchCounter>()->activations; }
};

TEST_F(RagdollWarmUpTest, TheWarmUpRunsOncePerTemplateAndEveryRagdollStillFalls) {
    Walker a = MakeRagdollWalker("templates/Rag.json");
    Walker b = MakeRagdollWalker("templates/Rag.json");
    Walker c = MakeRagdollWalker("templates/OtherRag.json");
    EXPECT_EQ(Switches(a), 1);  // the template's first model warms it up
    EXPECT_EQ(Switches(b), 0);
    EXPECT_EQ(Switches(c), 1);
    for (const Walker* w : {&a, &b}) {
        EXPECT_FALSE(Hips(*w)->activeSelf());
        EXPECT_FALSE(w->ctl->ragdoll()->ragdollStateActive());
    }

    // The zombie that skipped the warm-up dies into a ragdoll that falls and takes the push.
    b.go->transform().SetPosition(Vec3(10, 0, 0));
    Tick();
    engine::Rigidbody* rb = Hips(b)->GetComponent<engine::Rigidbody>();
    b.ctl->DieWithForce(rb, Vec3(0, 0, 50), engine::ForceMode::Force);
    EXPECT_TRUE(b.ctl->ragdoll()->ragdollStateActive());
    EXPECT_TRUE(Hips(b)->activeSelf());
    EXPECT_FALSE(rb->isKinematic());
    EXPECT_TRUE(rb->useGravity());
    Tick(30);
    EXPECT_LT(Hips(b)->transform().position().y, 0.8f);
    EXPECT_GT(Hips(b)->transform().position().z, 0.1f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
