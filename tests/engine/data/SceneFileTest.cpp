// Scene and template files: building, references, event lists, template
// instances, copies of live objects, and writing back.
#include "EngineFixture.h"
#include "engine/data/Reflection.h"
#include "TestComponents.h"
#include "engine/core/Math.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"
#include "TempAssets.h"
#include <vector>

namespace {
using engine::GameObject;
using engine::Json;
using engine::LogLevel;
using engine::SceneFile;

class SceneFileTest : public shamble_test::EngineTest {
protected:
    SceneFileTest() { engine::Assets::SetRoot(SHAMBLE_TEST_DIR "/engine/data/assets"); }

    engine::Scene* Load(const std::string& name) {
        auto doc = engine::Assets::ReadJson("scenes/" + name + ".json");
        EXPECT_TRUE(doc.has_value());
        engine::Scene* s = engine().CreateScene(name);
        EXPECT_TRUE(SceneFile::Build(*doc, name, s));
        return s;
    }
    static GameObject* Root(engine::Scene* s, const std::string& name) {
        for (GameObject* g : s->roots())
            if (g->name() == name) return g;
        return nullptr;
    }
};

TEST_F(SceneFileTest, RoundTripKeepsObjectsFieldsReferencesEventsAndTemplates) {
    engine::Scene* s = Load("RoundTrip");
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << (log.Messages().empty() ? "" : log.Messages()[0]);
    ASSERT_EQ(s->rootCount(), 5);

    GameObject* gate = Root(s, "Gate");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->tag(), "Finish");
    EXPECT_EQ(gate->layer(), 8);
    EXPECT_EQ(gate->transform().localPosition(), engine::Vec3(1, 2, 3));
    EXPECT_EQ(gate->transform().localScale(), engine::Vec3(2));
    EXPECT_NEAR(gate->transform().forward().x, 1.0f, 1e-5f);
    ASSERT_EQ(gate->transform().childCount(), 2);
    GameObject* hinge = &gate->transform().GetChild(0)->gameObject();
    GameObject* hidden = &gate->transform().GetChild(1)->gameObject();
    EXPECT_FALSE(hidden->activeSelf());
    EXPECT_TRUE(gate->activeInHierarchy());

    auto* door = gate->GetComponent<dt::TestDoor>();
    ASSERT_NE(door, nullptr);
    EXPECT_FLOAT_EQ(door->speed, 2.5f);
    EXPECT_EQ(door->kind, dt::DoorKind::Sliding);
    GameObject* counterGo = Root(s, "Counter");
    auto* counter = counterGo->GetComponent<dt::TestCounter>();
    EXPECT_FALSE(counter->enabled());
    EXPECT_EQ(door->partner.Get(), counter);             // component id
    EXPECT_EQ(door->hinge.Get(), &hinge->transform());   // object id as a transform
    EXPECT_EQ(door->self.Get(), gate);
    EXPECT_EQ(door->spawn.path, "templates/Crate.json");
    ASSERT_EQ(door->stops.size(), 2u);
    EXPECT_EQ(door->stops[0].label, "first");
    EXPECT_FLOAT_EQ(door->stops[1].wait, 3.0f);

    // The event list calls the wired methods on the wired targets.
    GameObject* lamp = Root(s, "Lamp");
    ASSERT_EQ(door->onOpen.calls.size(), 3u);
    door->Open();
    EXPECT_EQ(counter->total, 5);
    EXPECT_EQ(counter->bumps, 1);
    EXPECT_FALSE(lamp->activeSelf());

    // Two instances of one template: each has its own objects, and the
    // template's own references point inside each copy.
    GameObject* a = Root(s, "CrateA");
    GameObject* b = Root(s, "CrateB");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->tag(), "PickUp");
    EXPECT_EQ(a->transform().position(), engine::Vec3(5, 0, 0));
    auto* da = a->GetComponent<dt::TestDoor>();
    auto* db = b->GetComponent<dt::TestDoor>();
    GameObject* lidA = &a->transform().GetChild(0)->gameObject();
    GameObject* lidB = &b->transform().GetChild(0)->gameObject();
    EXPECT_EQ(da->hinge.Get(), &lidA->transform());
    EXPECT_EQ(db->hinge.Get(), &lidB->transform());
    EXPECT_FLOAT_EQ(da->speed, 1.0f);
    EXPECT_FLOAT_EQ(db->speed, 9.0f);          // override
    EXPECT_EQ(db->partner.Get(), counter);     // override reference in the scene's ids
    db->Open();
    EXPECT_EQ(lidB->GetComponent<dt::TestCounter>()->bumps, 1);
    EXPECT_EQ(lidA->GetComponent<dt::TestCounter>()->bumps, 0);

    // Written back and read again, the document is the same.
    Json saved = SceneFile::Save(*s);
    engine::Scene* again = engine().CreateScene("again");
    ASSERT_TRUE(SceneFile::Build(saved, "saved", again));
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Messages().back();
    EXPECT_EQ(SceneFile::Save(*again), saved);
    auto* door2 = Root(again, "Gate")->GetComponent<dt::TestDoor>();
    EXPECT_EQ(door2->partner.Get(), Root(again, "Counter")->GetComponent<dt::TestCounter>());
}

TEST_F(SceneFileTest, ObjectsWakeOnlyOnceEverythingIsWired) {
    // The watcher comes first in the file and points at an object further
    // down; when it wakes, the reference is already set.
    auto doc = engine::Assets::ParseJson(R"({"objects": [
        {"name": "W", "components": [{"type": "TestWatcher", "fields": {"target": 7}}]},
        {"id": 7, "name": "Later"}]})", "inline");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(SceneFile::Build(*doc, "inline", engine().activeScene()));
    auto* w = engine().FindFirst<dt::TestWatcher>();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->sawTarget);
    EXPECT_EQ(w->target->name(), "Later");
}

TEST_F(SceneFileTest, AWakingComponentFindsTheLaterObjectsOfTheFileActive) {
    auto doc = engine::Assets::ParseJson(R"({"objects": [
        {"name": "Seeker", "components": [{"type": "TestSeeker"}]},
        {"name": "Off", "active": false, "components": [{"type": "TestCounter"}]},
        {"name": "Late", "children": [{"name": "Deep", "components": [{"type": "TestCounter"}]}]}]})", "inline");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(SceneFile::Build(*doc, "inline", engine().activeScene()));
    auto* seeker = engine().FindFirst<dt::TestSeeker>();
    ASSERT_NE(seeker, nullptr);
    EXPECT_EQ(seeker->foundOnCreate, 1);  // "Deep", not the switched-off one
    EXPECT_FALSE(engine().Find("Off") != nullptr);
}

TEST_F(SceneFileTest, TemplateInstancesFromCodeAndCopiesOfLiveObjects) {
    GameObject* parent = Make("Parent");
    parent->transform().SetPosition({10, 0, 0});
    GameObject* c = engine::Instantiate(engine::TemplateRef("templates/Crate.json"), {1, 2, 3}, engine::kIdentity, &parent->transform());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name(), "Crate(Clone)");
    EXPECT_EQ(c->transform().parent(), &parent->transform());
    EXPECT_EQ(c->transform().position(), engine::Vec3(1, 2, 3));
    EXPECT_TRUE(c->GetComponent<dt::TestDoor>()->isActiveAndEnabled());

    // A copy: inner references go to the copy, outer ones are kept.
    GameObject* outside = Make("Outside");
    auto* outsideCounter = outside->AddComponent<dt::TestCounter>();
    auto* door = c->GetComponent<dt::TestDoor>();
    door->partner = outsideCounter;
    door->stops = {{2.0f, "x"}};
    door->SetEnabled(false);
    GameObject* copy = engine::Instantiate(c);
    ASSERT_NE(copy, nullptr);
    auto* copyDoor = copy->GetComponent<dt::TestDoor>();
    ASSERT_NE(copyDoor, door);
    EXPECT_FALSE(copyDoor->enabled());
    EXPECT_EQ(copyDoor->partner.Get(), outsideCounter);
    GameObject* copyLid = &copy->transform().GetChild(0)->gameObject();
    EXPECT_EQ(copyDoor->hinge.Get(), &copyLid->transform());
    EXPECT_EQ(copyDoor->stops[0].label, "x");
    EXPECT_EQ(copy->transform().position(), c->transform().position());
    copyDoor->onOpen.Invoke();
    EXPECT_EQ(copyLid->GetComponent<dt::TestCounter>()->bumps, 1);
    EXPECT_EQ(c->transform().GetChild(0)->gameObject().GetComponent<dt::TestCounter>()->bumps, 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);

    // Missing and refused templates give an error and no object.
    EXPECT_EQ(engine::Instantiate(engine::TemplateRef("templates/Nope.json")), nullptr);
    EXPECT_TRUE(log.Contains("Template \"templates/Nope.json\" not found"));
    EXPECT_EQ(engine::Instantiate(engine::TemplateRef("../secret.json")), nullptr);
    EXPECT_TRUE(log.Contains("is refused"));
    EXPECT_EQ(engine::Instantiate(engine::TemplateRef("/etc/passwd")), nullptr);
    EXPECT_TRUE(log.Contains("may not be absolute"));
}

// Only the first instance of a template is read from its file; the later
// ones are made from what that read found. Every instance, from code or
// named by a scene, at the top or under a parent, gets the same objects,
// fields and references (each into its own objects).
TEST_F(SceneFileTest, EveryInstanceOfATemplateIsMadeAlike) {
    const engine::TemplateRef ref("templates/Planned.json");
    GameObject* parent = Make("Parent");
    std::vector<GameObject*> made;
    for (int i = 0; i < 3; ++i) made.push_back(engine::Instantiate(ref));
    made.push_back(engine::Instantiate(ref, &parent->transform()));
    auto doc = engine::Assets::ParseJson(R"json({"objects": [{"template": "templates/Planned.json", "name": "Planned(Clone)"},
        {"name": "Holder", "children": [{"template": "templates/Planned.json", "name": "Planned(Clone)"}]}]})json", "holder.json");
    ASSERT_TRUE(doc.has_value());
    engine::BuildResult built;
    ASSERT_TRUE(SceneFile::Build(*doc, "holder.json", engine().activeScene(), &built));
    ASSERT_EQ(built.roots.size(), 2u);
    made.push_back(built.roots[0]);
    made.push_back(&built.roots[1]->transform().GetChild(0)->gameObject());
    Tick();
    ASSERT_EQ(log.Count(LogLevel::Error), 0) << log.Messages().front();
    for (GameObject* g : made) ASSERT_NE(g, nullptr);

    const Json first = SceneFile::SaveObjects({made[0]});
    for (std::size_t i = 1; i < made.size(); ++i) EXPECT_EQ(SceneFile::SaveObjects({made[i]}), first) << "instance " << i;

    for (GameObject* g : {made[1], made[5]}) {
        EXPECT_EQ(g->tag(), "Finish");
        EXPECT_EQ(g->layer(), 8);
        EXPECT_EQ(g->transform().localPosition(), engine::Vec3(1, 2, 3));
        EXPECT_EQ(g->transform().localScale(), engine::Vec3(2));
        EXPECT_NEAR(g->transform().forward().x, 1.0f, 1e-5f);
        GameObject* lid = &g->transform().GetChild(0)->gameObject();
        auto* lidCounter = lid->GetComponent<dt::TestCounter>();
        EXPECT_FALSE(lid->activeSelf());
        auto* door = g->GetComponent<dt::TestDoor>();
        ASSERT_NE(door, nullptr);
        EXPECT_FLOAT_EQ(door->speed, 2.5f);
        EXPECT_EQ(door->kind, dt::DoorKind::Sliding);
        EXPECT_EQ(door->partner.Get(), lidCounter);
        EXPECT_EQ(door->hinge.Get(), &lid->transform());
        EXPECT_EQ(door->self.Get(), g);
        EXPECT_EQ(door->spawn.path, "templates/Crate.json");
        ASSERT_EQ(door->stops.size(), 2u);
        EXPECT_EQ(door->stops[0].label, "a");
        EXPECT_FLOAT_EQ(door->stops[1].wait, 2.0f);
        door->Open();
        EXPECT_EQ(lidCounter->bumps, 1);
        // A base's field, a record given in part, references in a list.
        auto* latch = g->GetComponent<dt::TestLatch>();
        ASSERT_NE(latch, nullptr);
        EXPECT_FLOAT_EQ(latch->weight, 3.0f);
        EXPECT_FLOAT_EQ(latch->stop.wait, 7.0f);
        EXPECT_EQ(latch->stop.label, "keep");
        ASSERT_EQ(latch->counters.size(), 2u);
        EXPECT_EQ(latch->counters[0].Get(), lidCounter);
        EXPECT_FALSE(latch->counters[1]);
        // The counter the latch added is the one the file lists after it.
        EXPECT_EQ(g->GetComponents<dt::TestCounter>().size(), 1u);
        auto* counter = g->GetComponent<dt::TestCounter>();
        EXPECT_FALSE(counter->enabled());
        EXPECT_EQ(counter->total, 9);
        // Wired before it woke.
        auto* watcher = g->transform().GetChild(1)->GetChild(0)->gameObject().GetComponent<dt::TestWatcher>();
        ASSERT_NE(watcher, nullptr);
        EXPECT_TRUE(watcher->sawTarget);
        EXPECT_EQ(watcher->target.Get(), lid);
    }
    EXPECT_EQ(made[0]->transform().GetChild(0)->gameObject().GetComponent<dt::TestCounter>()->bumps, 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// A flawed template is read from its file at every instance, and says so
// each time: a bad value and a dangling reference, or only a reference to an
// object of the wrong kind (which a reading of the file alone cannot see).
TEST_F(SceneFileTest, AFlawedTemplateReportsItsErrorsAtEveryInstance) {
    struct Case {
        const char* path;
        std::vector<std::string> errors;  // fragments, one per error
    };
    const Case cases[] = {
        {"templates/Flawed.json",
         {"templates/Flawed.json: /components/0/fields/speed: expected a number, got a string",
          "templates/Flawed.json: /components/0/fields/hinge: dangling reference"}},
        {"templates/Mismatched.json",
         {"templates/Mismatched.json: /components/0/fields/partner: reference 3 does not point at a TestCounter"}},
    };
    // Named twice by a scene before any of that: each entry says it.
    auto doc = engine::Assets::ParseJson(
        R"({"objects": [{"template": "templates/Mismatched.json"}, {"template": "templates/Mismatched.json"}]})", "twice.json");
    ASSERT_TRUE(doc.has_value());
    ASSERT_TRUE(SceneFile::Build(*doc, "twice.json", engine().activeScene(), nullptr));
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_EQ(log.Count(LogLevel::Error, cases[1].errors[0]), 2);
    for (const Case& c : cases) {
        std::vector<std::string> first;
        for (int round = 0; round < 3; ++round) {
            log.Clear();
            GameObject* g = engine::Instantiate(engine::TemplateRef(c.path));
            ASSERT_NE(g, nullptr) << c.path;
            EXPECT_EQ(log.Count(LogLevel::Error), static_cast<int>(c.errors.size())) << c.path << " round " << round;
            if (round == 0) {
                first = log.Messages();
                for (const std::string& e : c.errors) EXPECT_TRUE(log.Contains(LogLevel::Error, e)) << e;
            } else {
                EXPECT_EQ(log.Messages(), first) << c.path << " round " << round;
            }
        }
    }
    EXPECT_EQ(engine::Instantiate(engine::TemplateRef("templates/Flawed.json"))->GetComponent<dt::TestCounter>()->total, 4);
}

TEST_F(SceneFileTest, TemplateThatContainsItselfIsCut) {
    GameObject* g = engine::Instantiate(engine::TemplateRef("templates/Loop.json"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->transform().childCount(), 0);
    EXPECT_TRUE(log.Contains("templates/Loop.json: /children/0/template: template \"templates/Loop.json\" contains itself"));
}

// Objects nested `levels` deep, the innermost holding `inner`.
std::string Nested(int levels, const std::string& inner) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += R"({"name": "n", "children": [)";
    text += inner;
    for (int i = 0; i < levels; ++i) text += "]}";
    return text;
}

// The object depth limit spans the templates a tree is cut into.
TEST_F(SceneFileTest, ObjectDepthLimitSpansTemplates) {
    shamble_test::TempAssets assets("depth");
    assets.Write("templates/Deep.json", Nested(200, R"({"template": "templates/Deeper.json"})"));
    assets.Write("templates/Deeper.json", Nested(56, ""));   // 200 + 56 = 256 levels: allowed
    assets.Write("templates/Deeper2.json", Nested(57, ""));  // one more: its innermost is cut
    assets.Write("templates/Deep2.json", Nested(200, R"({"template": "templates/Deeper2.json"})"));
    EXPECT_NE(engine::Instantiate(engine::TemplateRef("templates/Deep.json")), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << (log.Messages().empty() ? "" : log.Messages()[0]);
    // Made alone first (twice, so that its later instances are made from
    // its plan), Deeper2 is still cut where the builder cuts it under Deep2.
    for (int i = 0; i < 2; ++i) EXPECT_NE(engine::Instantiate(engine::TemplateRef("templates/Deeper2.json")), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_NE(engine::Instantiate(engine::TemplateRef("templates/Deep2.json")), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "templates/Deeper2.json: /children/0/"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "objects are nested too deep (more than 256 levels)"));
}

int CountObjects(const engine::Scene& s) {
    int n = 0;
    std::vector<const engine::Transform*> open;
    for (GameObject* g : s.roots())
        if (!g->isDestroying()) open.push_back(&g->transform());
    while (!open.empty()) {
        const engine::Transform* t = open.back();
        open.pop_back();
        ++n;
        for (const engine::Transform* c : t->children()) open.push_back(c);
    }
    return n;
}

// Twelve small files, each naming the next four times, would make 5.6
// million objects: the nesting limit does not bound them, the object limit
// of one instance does. A refused instance leaves nothing behind.
TEST_F(SceneFileTest, TemplatesThatFanOutAreRefusedPastTheObjectLimit) {
    shamble_test::TempAssets assets("fanout");
    for (int i = 1; i <= 12; ++i) {
        const std::string next = R"({"template": "templates/F)" + std::to_string(i + 1) + R"(.json"})";
        assets.Write("templates/F" + std::to_string(i) + ".json",
                     R"({"name": "F)" + std::to_string(i) + R"(", "children": [)" +
                         (i == 12 ? std::string() : next + ", " + next + ", " + next + ", " + next) + "]}");
    }
    // A flat template of n objects: its root and n - 1 children.
    auto flat = [&](const std::string& name, int n) {
        std::string text = R"({"name": ")" + name + R"(", "children": [)";
        for (int i = 1; i < n; ++i) text += std::string(i > 1 ? ", " : "") + R"({"name": "c"})";
        assets.Write("templates/" + name + ".json", text + "]}");
    };
    flat("AtLimit", 10000);
    flat("OverLimit", 10001);
    // Its second copy of Half is made from Half's plan, within the same limit.
    flat("Half", 6000);
    assets.Write("templates/TwiceHalf.json",
                 R"({"name": "TwiceHalf", "children": [{"template": "templates/Half.json"}, {"template": "templates/Half.json"}]})");

    struct Case {
        const char* path;
        int objects;  // made; 0: refused
    };
    const Case cases[] = {
        {"templates/F1.json", 0},
        {"templates/F5.json", 0},      // 21845 objects
        {"templates/F6.json", 5461},   // (4^7 - 1) / 3
        {"templates/AtLimit.json", 10000},
        {"templates/OverLimit.json", 0},
        {"templates/Half.json", 6000},
        {"templates/TwiceHalf.json", 0},
    };
    engine::Scene* scene = engine().activeScene();
    for (const Case& c : cases) {
        log.Clear();
        GameObject* g = engine::Instantiate(engine::TemplateRef(c.path));
        Tick();
        EXPECT_EQ(CountObjects(*scene), c.objects) << c.path;
        if (c.objects) {
            EXPECT_NE(g, nullptr) << c.path;
            EXPECT_EQ(log.Count(LogLevel::Error), 0) << c.path;
            engine::Engine::Destroy(g);
            Tick();
        } else {
            EXPECT_EQ(g, nullptr) << c.path;
            EXPECT_EQ(log.Count(LogLevel::Error), 1) << c.path;
            EXPECT_TRUE(log.Contains(LogLevel::Error, "Template \"" + std::string(c.path) +
                                                          "\" makes more than 10000 objects (its nested templates included); it is refused"))
                << c.path;
            // Asked again (a pool, every frame): refused at once, said once.
            EXPECT_EQ(engine::Instantiate(engine::TemplateRef(c.path)), nullptr);
            Tick();
            EXPECT_EQ(CountObjects(*scene), 0) << c.path;
            EXPECT_EQ(log.Count(LogLevel::Error), 1) << c.path;
        }
    }
    // Named by a scene: the instance is left out, the rest of the file loads;
    // each file naming it is told so at the place.
    auto doc = engine::Assets::ParseJson(R"({"objects": [{"name": "ok"}, {"template": "templates/F2.json"}]})", "fan.json");
    ASSERT_TRUE(doc.has_value());
    for (int round = 1; round <= 2; ++round) {
        log.Clear();
        ASSERT_TRUE(SceneFile::Build(*doc, "fan.json", scene, nullptr));
        Tick();
        EXPECT_EQ(CountObjects(*scene), round);
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "fan.json: /objects/1/template: template \"templates/F2.json\" makes more than 10000 objects"));
    }
}

}  // namespace
