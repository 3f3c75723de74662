#include "EngineFixture.h"

#include "engine/core/Engine.h"
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace engine;

namespace {

std::vector<std::string>* gTrace = nullptr;

class Tracer : public Component {
public:
    std::string id;
    std::function<void(Tracer&)> onCreate, onActivate, onUpdate, onStart;

protected:
    void Rec(const char* what) {
        if (gTrace) gTrace->push_back(id + ":" + what);
    }
    void OnCreate() override {
        Rec("create");
        if (onCreate) onCreate(*this);
    }
    void OnActivate() override {
        Rec("activate");
        if (onActivate) onActivate(*this);
    }
    void Start() override {
        Rec("start");
        if (onStart) onStart(*this);
    }
    void Update() override {
        Rec("update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { Rec("late"); }
    void FixedUpdate() override { Rec("fixed"); }
    void OnDeactivate() override { Rec("deactivate"); }
    void OnDestroy() override { Rec("destroy"); }
};

class Plain : public Component {};
// Overrides Update alone: the engine skips its other callbacks, not its turn.
class Quiet : public Component {
public:
    std::string id;

protected:
    void Update() override {
        if (gTrace) gTrace->push_back(id + ":update");
    }
};
struct ISomething {
    virtual ~ISomething() = default;
    virtual int Value() = 0;
};
class WithInterface : public Component, public ISomething {
public:
    int Value() override { return 7; }
};

// A kind with a kind derived from it, and a final kind.
class Base : public Component {};
class Derived : public Base {};
class Sealed final : public Component {};

// Many kinds, more than a look-up remembers at once, so that kinds share its slots.
template <int K>
class Numbered : public Component {};
template <int K>
class NumberedWith : public Component, public ISomething {
public:
    int Value() override { return K; }
};
template <int K>
class NumberedBase : public Base {};

class LifecycleTest : public shamble_test::EngineTest {
protected:
    LifecycleTest() {
        gTrace = &trace;
        engine().time().fixedDeltaTime = 10.0f;  // keep fixed steps out of these traces
    }
    ~LifecycleTest() override { gTrace = nullptr; }
    Tracer* Add(GameObject* g, const std::string& id) {
        auto* t = g->AddComponent<Tracer>();
        t->id = id;
        return t;
    }
    std::vector<std::string> trace;
};

TEST_F(LifecycleTest, CallbackOrderForOneObject) {
    engine().time().fixedDeltaTime = kFrame;
    engine().time().fixedAccumulator = 0;
    GameObject* g = Make("a");
    // OnCreate and OnActivate run inside AddComponent, before the id is set.
    auto* t = g->AddComponent<Tracer>();
    t->id = "a";
    Tick();
    Engine::Destroy(g);
    Tick();
    // No fixed step before Start: the first frame's fixed step comes first.
    EXPECT_EQ(trace, (std::vector<std::string>{":create", ":activate", "a:start", "a:update", "a:late", "a:fixed",
                                               "a:update", "a:late", "a:deactivate", "a:destroy"}));
}

TEST_F(LifecycleTest, HierarchyActivatesParentFirstAndInactiveChildrenWait) {
    GameObject* root = Make("root");
    root->SetActive(false);
    GameObject* child = Make("child", root);
    GameObject* grandchild = Make("grandchild", child);
    Add(root, "root");
    Add(child, "child");
    Add(grandchild, "grand");
    EXPECT_TRUE(trace.empty());
    EXPECT_FALSE(grandchild->activeInHierarchy());
    EXPECT_TRUE(grandchild->activeSelf());
    root->SetActive(true);
    EXPECT_EQ(trace, (std::vector<std::string>{"root:create", "root:activate", "child:create", "child:activate",
                                               "grand:create", "grand:activate"}));
    trace.clear();
    child->SetActive(false);
    EXPECT_EQ(trace, (std::vector<std::string>{"child:deactivate", "grand:deactivate"}));
    EXPECT_FALSE(grandchild->activeInHierarchy());
    EXPECT_TRUE(root->activeInHierarchy());
}

TEST_F(LifecycleTest, DeactivationMidFrameSkipsLaterUpdates) {
    GameObject* a = Make("a");
    GameObject* b = Make("b");
    Tracer* ta = Add(a, "a");
    Add(b, "b");
    Tick();
    trace.clear();
    ta->onUpdate = [&](Tracer&) { b->SetActive(false); };
    Tick();
    EXPECT_EQ(trace, (std::vector<std::string>{"a:update", "b:deactivate", "a:late"}));
}

TEST_F(LifecycleTest, ActivatedDuringUpdateStartsNextFrame) {
    GameObject* a = Make("a");
    GameObject* b = Make("b");
    b->SetActive(false);
    Tracer* ta = Add(a, "a");
    Add(b, "b");
    Tick();
    trace.clear();
    ta->onUpdate = [&](Tracer& self) {
        b->SetActive(true);
        self.onUpdate = nullptr;
    };
    Tick();
    EXPECT_EQ(trace, (std::vector<std::string>{"a:update", "b:create", "b:activate", "a:late"}));
    trace.clear();
    Tick();
    EXPECT_EQ(trace, (std::vector<std::string>{"b:start", "a:update", "b:update", "a:late", "b:late"}));
}

TEST_F(LifecycleTest, DestroyRequestedInsideCreateTakesEffectAtFrameEnd) {
    GameObject* g = Make("g");
    g->SetActive(false);
    Tracer* first = Add(g, "first");
    first->onCreate = [](Tracer& self) { Engine::Destroy(&self.gameObject()); };
    Add(g, "second");
    Ref<GameObject> ref(g);
    g->SetActive(true);
    EXPECT_TRUE(ref);
    Tick();
    EXPECT_FALSE(ref);
    EXPECT_EQ(trace, (std::vector<std::string>{"first:create", "first:activate", "second:create", "second:activate",
                                               "first:start", "second:start", "first:update", "second:update",
                                               "first:late", "second:late", "first:deactivate", "second:deactivate",
                                               "first:destroy", "second:destroy"}));
}

TEST_F(LifecycleTest, ImmediateDestroyInsideCreateStopsTheRest) {
    GameObject* g = Make("g");
    g->SetActive(false);
    Tracer* first = Add(g, "first");
    first->onCreate = [](Tracer& self) { Engine::DestroyImmediate(&self.gameObject()); };
    Add(g, "second");
    Ref<GameObject> ref(g);
    g->SetActive(true);
    EXPECT_FALSE(ref);
    Tick();
    EXPECT_EQ(trace, (std::vector<std::string>{"first:create", "first:destroy"}));
}

TEST_F(LifecycleTest, RefGoesFalseAtEndOfFrame) {
    GameObject* g = Make("g");
    Plain* p = g->AddComponent<Plain>();
    Ref<GameObject> rg(g);
    Ref<Plain> rp(p);
    Ref<Transform> rt(&g->transform());
    Engine::Destroy(g);
    EXPECT_TRUE(rg);  // still there until the frame ends
    Tick();
    EXPECT_FALSE(rg);
    EXPECT_FALSE(rp);
    EXPECT_FALSE(rt);
    EXPECT_EQ(rp.Get(), nullptr);
    // A new object reusing the slot does not revive the old handle.
    GameObject* g2 = Make("g2");
    EXPECT_FALSE(rg);
    EXPECT_TRUE(Ref<GameObject>(g2));
}

TEST_F(LifecycleTest, DisabledComponentGetsNoUpdateAndStartWaits) {
    GameObject* g = Make("g");
    Tracer* t = Add(g, "t");
    t->SetEnabled(false);
    trace.clear();
    Tick(2);
    EXPECT_TRUE(trace.empty());
    t->SetEnabled(true);
    Tick();
    EXPECT_EQ(trace, (std::vector<std::string>{"t:activate", "t:start", "t:update", "t:late"}));
}

TEST_F(LifecycleTest, LookupsBySelfChildrenParentsAndInterface) {
    GameObject* root = Make("root");
    GameObject* child = Make("child", root);
    GameObject* hidden = Make("hidden", root);
    hidden->SetActive(false);
    auto* wi = hidden->AddComponent<WithInterface>();
    auto* p = child->AddComponent<Plain>();
    EXPECT_EQ(root->GetComponentInChildren<Plain>(), p);
    EXPECT_EQ(root->GetComponentInChildren<ISomething>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<ISomething>(true), wi);
    EXPECT_EQ(child->GetComponentInParent<Plain>(), p);
    root->AddComponent<WithInterface>();
    EXPECT_EQ(child->GetComponentInParent<ISomething>()->Value(), 7);
    EXPECT_EQ(engine().FindAll<ISomething>().size(), 1u);
    EXPECT_EQ(engine().FindAll<ISomething>(true).size(), 2u);
    Ref<ISomething> ri(wi);
    Engine::DestroyImmediate(hidden);
    EXPECT_FALSE(ri);
}

TEST_F(LifecycleTest, LookupsByTypeFindExactAndDerivedKindsInOrder) {
    // Each object's components in order, and what a look-up by Base, Derived
    // and Sealed finds (the index of the component, -1 for none).
    struct Row {
        const char* name;
        std::vector<char> kinds;  // 'B' Base, 'D' Derived, 'S' Sealed, 'P' Plain, 'I' WithInterface
        int base, derived, sealed, iface;
    };
    // Rows repeat kinds, so later look-ups meet types seen before.
    const Row rows[] = {
        {"a derived kind ahead of the base kind is a base", {'P', 'D', 'B'}, 1, 1, -1, -1},
        {"the exact kind ahead of a derived one", {'B', 'D', 'I'}, 0, 1, -1, 2},
        {"a final kind among others", {'P', 'B', 'S', 'S'}, 1, -1, 2, -1},
        {"an interface on another object of the same kind", {'P', 'I', 'D'}, 2, 2, -1, 1},
        {"none of them", {'P', 'P'}, -1, -1, -1, -1},
    };
    // Handles to each row's interface: each follows its own object.
    std::vector<std::pair<GameObject*, Ref<ISomething>>> refs;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        GameObject* g = Make(r.name);
        std::vector<Component*> made;
        for (char k : r.kinds) {
            if (k == 'B') made.push_back(g->AddComponent<Base>());
            if (k == 'D') made.push_back(g->AddComponent<Derived>());
            if (k == 'S') made.push_back(g->AddComponent<Sealed>());
            if (k == 'P') made.push_back(g->AddComponent<Plain>());
            if (k == 'I') made.push_back(g->AddComponent<WithInterface>());
        }
        auto at = [&](int i) -> Component* { return i < 0 ? nullptr : made[static_cast<std::size_t>(i)]; };
        EXPECT_EQ(g->GetComponent<Base>(), at(r.base));
        EXPECT_EQ(g->GetComponent<Derived>(), at(r.derived));
        EXPECT_EQ(g->GetComponent<Sealed>(), at(r.sealed));
        EXPECT_EQ(g->GetComponentInChildren<Base>(), at(r.base));
        ISomething* expected = r.iface < 0 ? nullptr : static_cast<WithInterface*>(at(r.iface));
        EXPECT_EQ(g->GetComponent<ISomething>(), expected);
        EXPECT_EQ(g->GetComponent<ISomething>(), expected);
        if (expected) refs.emplace_back(g, Ref<ISomething>(expected));
    }
    ASSERT_EQ(refs.size(), 2u);
    Engine::DestroyImmediate(refs[1].first);
    EXPECT_TRUE(refs[0].second);
    EXPECT_FALSE(refs[1].second);
}

TEST_F(LifecycleTest, LookupsStayRightAcrossMoreKindsThanTheyRemember) {
    // Object k holds kind k of three families; each object is asked for the
    // interface and for Base in turns, so that answers remembered for one
    // kind are asked again after many others.
    constexpr int kKinds = 100;
    std::vector<GameObject*> objects;
    [&]<int... K>(std::integer_sequence<int, K...>) {
        (objects.push_back([&] {
            GameObject* g = Make("kind " + std::to_string(K));
            if constexpr (K % 3 == 0) g->AddComponent<Numbered<K>>();
            if constexpr (K % 3 == 1) g->AddComponent<NumberedWith<K>>();
            if constexpr (K % 3 == 2) g->AddComponent<NumberedBase<K>>();
            return g;
        }()), ...);
    }(std::make_integer_sequence<int, kKinds>{});
    for (int round = 0; round < 3; ++round)
        for (int k = 0; k < kKinds; ++k) {
            SCOPED_TRACE(k);
            GameObject* g = objects[static_cast<std::size_t>(k)];
            ISomething* s = g->GetComponent<ISomething>();
            Base* b = g->GetComponent<Base>();
            ASSERT_EQ(s != nullptr, k % 3 == 1);
            if (s) {
                EXPECT_EQ(s->Value(), k);
            }
            ASSERT_EQ(b != nullptr, k % 3 == 2);
            if (b) {
                EXPECT_EQ(&b->gameObject(), g);
            }
        }
}

class Marker final : public Component {
public:
    Marker() : Component(Bookkeeping{}) {}
};
class Unmarked final : public Component {};

// A component that keeps a sibling look-up while the version holds finds
// what is there: the version moves for every addition but a bookkeeping
// kind's, and for every removal.
TEST_F(LifecycleTest, TheComponentsVersionMovesForEveryChangeButABookkeepingAddition) {
    GameObject* g = Make("g");
    g->AddComponent<Tracer>();
    struct Step {
        const char* what;
        std::function<void()> change;
        bool moves;
    };
    const Step steps[] = {
        {"add a bookkeeping kind", [&] { g->AddComponent<Marker>(); }, false},
        {"add a plain kind", [&] { g->AddComponent<Unmarked>(); }, true},
        {"add a second bookkeeping kind", [&] { g->AddComponent<Marker>(); }, false},
        {"take a bookkeeping kind off", [&] { Engine::DestroyImmediate(g->GetComponent<Marker>()); }, true},
        {"take a plain kind off", [&] { Engine::DestroyImmediate(g->GetComponent<Unmarked>()); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::uint32_t before = g->componentsVersion();
        step.change();
        EXPECT_EQ(g->componentsVersion() != before, step.moves);
    }
    // A bookkeeping kind is still found by its own type.
    EXPECT_NE(g->GetComponent<Marker>(), nullptr);
    EXPECT_EQ(g->GetComponent<Unmarked>(), nullptr);
}

TEST_F(LifecycleTest, ExceptionInCallbackIsLoggedAndFrameGoesOn) {
    GameObject* g = Make("g");
    Tracer* t = Add(g, "t");
    t->onUpdate = [](Tracer&) { throw std::runtime_error("boom"); };
    Add(Make("h"), "h");
    trace.clear();
    Tick();
    EXPECT_EQ(log.Count(LogLevel::Exception), 1);
    EXPECT_TRUE(log.Contains("boom"));
    EXPECT_NE(std::find(trace.begin(), trace.end(), "h:update"), trace.end());
}

TEST_F(LifecycleTest, PersistentObjectsSurviveSceneUnload) {
    Scene* level = engine().CreateScene("Level");
    engine().SetActiveScene(level);
    GameObject* keep = Make("keep");
    GameObject* lose = Make("lose");
    Engine::DontDestroyOnLoad(keep);
    Ref<GameObject> rk(keep), rl(lose);
    engine().UnloadScene(level);
    EXPECT_TRUE(rk);
    EXPECT_FALSE(rl);
    EXPECT_EQ(keep->scene(), engine().persistentScene());
}

// The scene's top-level list keeps the order objects became top-level in,
// through removals of every kind (destroyed, parented, moved to another
// scene), also once it has closed up its holes; look-ups walk it in that
// order, and each object knows its place.
TEST_F(LifecycleTest, TopLevelObjectsKeepTheirOrderThroughRemovals) {
    for (int n : {5, 40, 1000}) {
        SCOPED_TRACE(n);
        const std::size_t objectsBefore = engine().objectCount();
        Scene* level = engine().CreateScene("Level" + std::to_string(n));
        engine().SetActiveScene(level);
        std::vector<GameObject*> made;
        for (int i = 0; i < n; ++i) made.push_back(Make("o" + std::to_string(i)));
        GameObject* holder = made[0];
        std::vector<GameObject*> expected, moved;
        for (int i = 0; i < n; ++i) {
            GameObject* g = made[static_cast<std::size_t>(i)];
            if (i == 0) {
                expected.push_back(g);
            } else if (i % 4 == 1) {
                Engine::DestroyImmediate(g);
            } else if (i % 4 == 2) {
                g->transform().SetParent(&holder->transform(), false);
            } else if (i % 4 == 3) {
                Engine::DontDestroyOnLoad(g);
                moved.push_back(g);
            } else {
                expected.push_back(g);
            }
        }
        // A child taken out again goes to the end, as a new top-level object.
        GameObject* back = made[2];
        back->transform().SetParent(nullptr, false);
        expected.push_back(back);
        GameObject* late = Make("late");
        expected.push_back(late);

        EXPECT_EQ(level->roots(), expected);
        EXPECT_EQ(level->rootCount(), static_cast<int>(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(level->RootIndex(expected[i]), static_cast<int>(i));
            EXPECT_EQ(expected[i]->transform().GetSiblingIndex(), static_cast<int>(i));
        }
        EXPECT_EQ(level->RootIndex(made[1]), -1);  // destroyed
        EXPECT_EQ(level->RootIndex(made[3]), -1);  // in the persistent scene now
        // Walks see the level's top-level objects in that order.
        std::vector<GameObject*> walked;
        engine().ForEachObject([&](GameObject* g) { if (g->scene() == level && !g->transform().parent()) walked.push_back(g); },
                               true);
        EXPECT_EQ(walked, expected);
        EXPECT_EQ(engine().Find("late"), late);
        EXPECT_EQ(engine().Find("o3"), made[3]);
        EXPECT_EQ(engine().Find("o1"), nullptr);
        EXPECT_EQ(engine().persistentScene()->roots(), moved);

        // Destroying the rest, in any order, leaves nothing behind.
        std::vector<Ref<GameObject>> refs(expected.begin(), expected.end());
        for (std::size_t i = expected.size(); i-- > 0;)
            if (i % 2 == 0) Engine::DestroyImmediate(expected[i]);
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (i % 2 == 1) Engine::Destroy(expected[i]);
        Tick();
        for (auto& r : refs) EXPECT_FALSE(r);
        for (GameObject* g : moved) Engine::DestroyImmediate(g);
        EXPECT_EQ(engine().persistentScene()->rootCount(), 0);
        EXPECT_EQ(level->rootCount(), 0);
        EXPECT_TRUE(level->roots().empty());
        EXPECT_EQ(engine().objectCount(), objectsBefore);
        engine().UnloadScene(level);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Components made and destroyed before their first frame never start or
// update; the ones left do, in creation order.
TEST_F(LifecycleTest, ObjectsDestroyedBeforeTheirFirstFrameNeverStart) {
    std::vector<Tracer*> kept;
    for (int i = 0; i < 200; ++i) {
        Tracer* t = Add(Make("t" + std::to_string(i)), std::to_string(i));
        if (i % 3 == 0)
            kept.push_back(t);
        else if (i % 3 == 1)
            Engine::DestroyImmediate(&t->gameObject());
        else
            Engine::DestroyImmediate(t);  // the component alone
    }
    trace.clear();
    Tick();
    std::vector<std::string> expected;
    for (Tracer* t : kept) expected.push_back(t->id + ":start");
    for (Tracer* t : kept) expected.push_back(t->id + ":update");
    for (Tracer* t : kept) expected.push_back(t->id + ":late");
    EXPECT_EQ(trace, expected);

    // Made during an update (they would start next frame) and destroyed in
    // the same frame, now or at its end: gone before the lists reach them.
    Tracer* spawner = Add(Make("spawner"), "spawner");
    bool once = true;
    spawner->onUpdate = [&](Tracer&) {
        if (!once) return;
        once = false;
        for (int i = 0; i < 50; ++i) {
            Tracer* t = Add(Make("late" + std::to_string(i)), "late" + std::to_string(i));
            if (i % 2 == 0)
                Engine::DestroyImmediate(&t->gameObject());
            else
                Engine::Destroy(&t->gameObject());
        }
    };
    Tick();
    trace.clear();
    Tick(2);
    for (const std::string& line : trace) EXPECT_EQ(line.rfind("late", 0), std::string::npos) << line;
}

// Starts, updates and late updates go by creation order however the objects
// were switched on: whole objects newest first (a pool hands out its newest
// instance first) or out of order, or components one by one, in stretches
// that overlap a little, a lot (every object's first tracer, then every
// second one) or newest first.
TEST_F(LifecycleTest, CallbacksFollowCreationOrderWhateverOrderThingsWereSwitchedOn) {
    struct Case {
        const char* name;
        int objects;
        std::vector<int> objectsOn;                   // objects switched on, in this order
        std::vector<std::pair<int, int>> components;  // else (object, tracer) enabled in this order
    };
    std::vector<Case> cases = {
        {"objects newest first", 3, {2, 1, 0}, {}},
        {"objects out of order", 3, {1, 2, 0}, {}},
        {"components in overlapping stretches", 3, {}, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {"components newest first", 3, {}, {{2, 1}, {2, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}}},
        {"components in stretches that overlap a lot", 20, {}, {}},
    };
    for (int k : {0, 1})
        for (int o = 0; o < 20; ++o) cases.back().components.push_back({o, k});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GameObject*> objects;
        std::vector<std::vector<Tracer*>> tracers;
        std::vector<Quiet*> quiets;
        std::vector<Plain*> plains;  // no callbacks: started once active
        for (int o = 0; o < c.objects; ++o) {
            GameObject* g = Make("o" + std::to_string(o));
            g->SetActive(false);
            const std::string id = std::to_string(o);
            plains.push_back(g->AddComponent<Plain>());
            tracers.push_back({Add(g, id + "a")});
            quiets.push_back(g->AddComponent<Quiet>());
            quiets.back()->id = id + "q";
            tracers.back().push_back(Add(g, id + "b"));
            objects.push_back(g);
        }
        if (c.objectsOn.empty()) {
            for (auto& pair : tracers)
                for (Tracer* t : pair) t->SetEnabled(false);
            for (GameObject* g : objects) g->SetActive(true);
            Tick();  // the quiet ones start and join the update list first
            for (auto [o, k] : c.components) tracers[o][k]->SetEnabled(true);
        } else {
            for (int o : c.objectsOn) objects[o]->SetActive(true);
        }
        for (Plain* p : plains) EXPECT_TRUE(p->hasStarted());
        for (Quiet* q : quiets) EXPECT_EQ(q->hasStarted(), c.objectsOn.empty());
        trace.clear();
        Tick();
        std::vector<std::string> expected;
        for (const char* what : {"start", "update", "late"})
            for (int o = 0; o < c.objects; ++o) {
                expected.push_back(std::to_string(o) + "a:" + what);
                if (std::string_view(what) == "update") expected.push_back(std::to_string(o) + "q:update");
                expected.push_back(std::to_string(o) + "b:" + what);
            }
        EXPECT_EQ(trace, expected);
        for (Quiet* q : quiets) EXPECT_TRUE(q->hasStarted() && q->isActiveAndEnabled());
        for (GameObject* g : objects) Engine::DestroyImmediate(g);
        trace.clear();
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Switched off and on again between frames, a component's old entry in the
// update list waits, emptied, until that list has run; its new one joins
// beside it. Switched off once more before that (by a start) and on again, it
// still updates once a frame.
TEST_F(LifecycleTest, AComponentSwitchedOffAndOnAgainUpdatesOnceAFrame) {
    Tracer* a = Add(Make("a"), "a");
    GameObject* gb = Make("b");
    gb->SetActive(false);
    Tracer* b = Add(gb, "b");
    b->onStart = [a](Tracer&) { a->SetEnabled(false); };
    Tick();
    a->SetEnabled(false);
    a->SetEnabled(true);
    gb->SetActive(true);
    Tick();
    EXPECT_FALSE(a->isActiveAndEnabled());
    a->SetEnabled(true);
    trace.clear();
    Tick();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "a:update"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "a:late"), 1);
}

TEST_F(LifecycleTest, TimeScaleZeroStopsScaledTimeAndFixedSteps) {
    GameObject* g = Make("g");
    Add(g, "t");
    Time::SetTimeScale(0);
    trace.clear();
    Tick(5, 0.1f);
    EXPECT_EQ(Time::deltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(Time::unscaledTime(), 0.5f);
    EXPECT_EQ(Time::time(), 0.0f);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "t:fixed"), 0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "t:update"), 5);
}

}  // namespace
