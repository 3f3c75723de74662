// Find-or-create singletons and the small scene components.
#include "EngineFixture.h"
#include "framework/DestroyOnWake.h"
#include "framework/DontDestroy.h"
#include "framework/SingletonCorvane.h"

namespace {

// inits counts over all instances and initsHere for one, so a test can tell a second Init on the
// same object from a first Init on a new one.
class Manager : public Quorvel::SingletonCorvane<Manager> {
public:
    static inline int inits = 0;
    static inline Manager* initedOn = nullptr;
    int initsHere = 0;
    void Init() override {
        ++inits;
        ++initsHere;
        initedOn = this;
        // An access from inside Init returns the instance and runs nothing again.
        EXPECT_EQ(Manager::Instance(), this);
    }
};

namespace ns {
// Sits in a namespace so that a test can check that the created object's name leaves the namespace
// out.
class Namespaced : public Quorvel::SingletonCorvane<Namespaced> {
public:
    void Init() override {}
};
}  // namespace ns

class SingletonTest : public shamble_test::EngineTest {
protected:
    SingletonTest() {
        // The init flag and the counters are static and outlive a test. Without this reset, a flag
        // left set by one test would stop Init from running in the next.
        Manager::ResetInitFlag();
        Manager::inits = 0;
        Manager::initedOn = nullptr;
    }
};

TEST_F(SingletonTest, FirstAccessWithThreeInTheScene) {
    Manager* a = Make("A")->AddComponent<Manager>();
    Manager* b = Make("B")->AddComponent<Manager>();
    Manager* c = Make("C")->AddComponent<Manager>();
    // With three candidates the first one made wins, and this access also marks the other two for
    // destruction.
    EXPECT_EQ(Manager::Instance(), a);
    EXPECT_EQ(Manager::inits, 1);
    EXPECT_EQ(Manager::initedOn, a);
    EXPECT_FALSE(a->gameObject().isDestroying());
    EXPECT_TRUE(b->gameObject().isDestroying());
    EXPECT_TRUE(c->gameObject().isDestroying());
    // The losers are marked at once but leave the scene with the frame, so the count of 1 is
    // checked after a Tick.
    Tick();
    EXPECT_EQ(engine().FindAll<Manager>().size(), 1u);

    // A second access returns the same instance and runs nothing.
    EXPECT_EQ(Manager::Instance(), a);
    EXPECT_EQ(Manager::inits, 1);
}

TEST_F(SingletonTest, FirstAccessWithNoneMakesOneNamedAfterTheType) {
    Manager* m = Manager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->gameObject().name(), "Manager");
    EXPECT_EQ(Manager::inits, 1);
    EXPECT_EQ(Manager::Instance(), m);
    EXPECT_EQ(Manager::inits, 1);
    Tick();
    EXPECT_TRUE(m->IsAlive());

    // The fixture resets Manager's flag alone, so this type's flag is reset here.
    ns::Namespaced::ResetInitFlag();
    EXPECT_EQ(ns::Namespaced::Instance()->gameObject().name(), "Namespaced");
}

TEST_F(SingletonTest, LaterDuplicatesStayUntilTheFlagIsReset) {
    Manager* first = Manager::Instance();
    // A Ref turns false once its object is destroyed, so it can be tested after the Tick where a
    // raw pointer could not.
    engine::Ref<Manager> later(Make("Later")->AddComponent<Manager>());
    EXPECT_EQ(Manager::Instance(), first);
    Tick();
    EXPECT_TRUE(later);
    EXPECT_EQ(Manager::inits, 1);

    // With the flag cleared, the next access repeats the whole first-access work: it keeps the
    // first instance, runs Init on it again (inits and initsHere both reach 2) and marks the later
    // duplicate, which is gone after the Tick.
    Manager::ResetInitFlag();
    EXPECT_EQ(Manager::Instance(), first);
    EXPECT_EQ(Manager::inits, 2);
    EXPECT_EQ(first->initsHere, 2);
    Tick();
    EXPECT_FALSE(later);
    EXPECT_TRUE(first->IsAlive());
}

TEST_F(SingletonTest, DestroyedInstanceIsReplacedButNotInitialisedAgain) {
    Manager* first = Manager::Instance();
    engine::Engine::Destroy(&first->gameObject());
    Tick();
    // The flag stays set unless the derived class resets it.
    Manager* second = Manager::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->IsAlive());
    // The single Init counted here belongs to the destroyed object; the replacement's own count of
    // 0 shows that it was made without one.
    EXPECT_EQ(Manager::inits, 1);
    EXPECT_EQ(second->initsHere, 0);
}

// Counts the lifecycle calls of a companion component.
struct Witness : engine::Component {
    // Static, because the tested object and its Witness are destroyed before the counts are read.
    // The fixture does not reset them, so the test does.
    static inline int starts = 0, updates = 0, creates = 0;
    void OnCreate() override { ++creates; }
    void Start() override { ++starts; }
    void Update() override { ++updates; }
};

TEST_F(SingletonTest, DestroyOnWakeRemovesItsObjectBeforeAnyFirstFrame) {
    Witness::starts = Witness::updates = Witness::creates = 0;
    struct Row {
        const char* name;
        bool witnessFirst;
    };
    // Both orders are tried, since a Witness placed ahead of DestroyOnWake could otherwise get
    // further than one placed behind it.
    for (const Row& r : {Row{"witness added before", true}, Row{"witness added after", false}}) {
        SCOPED_TRACE(r.name);
        // Built inactive, so that both components wake together as a scene
        // object's components do.
        engine::GameObject* go = Make("Doomed");
        go->SetActive(false);
        if (r.witnessFirst) go->AddComponent<Witness>();
        go->AddComponent<DestroyOnWake>();
        if (!r.witnessFirst) go->AddComponent<Witness>();
        // Taken before activation, because go may dangle as soon as SetActive(true) returns.
        engine::Ref<engine::GameObject> ref(go);
        go->SetActive(true);
        EXPECT_FALSE(ref);  // gone at once, not at the end of the frame
        Tick(3);
    }
    // Checked after the loop, so the zeros cover both orders and the three frames that followed
    // each.
    EXPECT_EQ(Witness::starts, 0);
    EXPECT_EQ(Witness::updates, 0);
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(SingletonTest, DontDestroyMovesTheRootToThePersistentScene) {
    engine::GameObject* root = Make("Root");
    engine::GameObject* child = Make("Child", root);
    // The component sits on the child, yet it is the root that must move, taking the whole tree
    // with it.
    child->AddComponent<DontDestroy>();
    EXPECT_EQ(root->scene(), engine().persistentScene());
    engine::Scene* level = engine().activeScene();
    // The level object is the control: it is made in the active scene with no DontDestroy, so
    // unloading that scene must remove it while the root stays.
    engine::Ref<engine::GameObject> kept(root), lost(Make("Level object"));
    engine().UnloadScene(level);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(lost);
}

}  // namespace
