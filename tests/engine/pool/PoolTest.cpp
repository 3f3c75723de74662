/*
 * Exercises object pools from creation to destruction: preloading, handing out, taking back at
 * once or after a delay, and losing instances, markers or whole pools in between. Instances come
 * from the fixture's builders, and probes on them write their callbacks to a shared trace that
 * Take() returns and empties. Some Take() calls therefore exist only to throw away earlier events
 * before the step under test. Pools configured by hand are added to an inactive object, filled in
 * and then activated, because activation registers the name and starts the preload.
 */
#include "PoolTestSupport.h"

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/data/Reflection.h"
#include "engine/data/SceneFile.h"

using engine::GameObject;
using engine::LogLevel;
using engine::Pool;
using engine::Quat;
using engine::Vec3;
using pool_test::Probe;
using pool_test::PoolTest;
using Events = std::vector<std::string>;

TEST_F(PoolTest, OnePoolPerNameUntilDestroyed) {
    EXPECT_FALSE(pools().Exists("Zombies"));
    Pool* p = pools().Create("Zombies");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(pools().Exists("Zombies"));
    EXPECT_EQ(pools().Find("Zombies"), p);
    // Asking for a taken name returns the existing pool with a warning, so callers never end up
    // with two pools under one name.
    EXPECT_EQ(pools().Create("Zombies"), p);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "exists already"));

    GameObject* out = p->Spawn(zombie, Vec3(1, 0, 0), engine::kIdentity);
    GameObject* back = p->Spawn(zombie, Vec3(2, 0, 0), engine::kIdentity);
    p->Despawn(back);
    // Refs are taken while the objects live, because they turn empty on destruction, which a raw
    // pointer could not show.
    engine::Ref<GameObject> outRef(out), backRef(back);
    engine::Ref<Pool> poolRef(p);

    // The name is free as soon as this returns, so a second Destroy finds nothing and gives false.
    // The objects themselves are checked only after a frame.
    EXPECT_TRUE(pools().Destroy("Zombies"));
    EXPECT_FALSE(pools().Exists("Zombies"));
    EXPECT_FALSE(pools().Destroy("Zombies"));
    Tick();
    // Instances go with their pool, handed out or not.
    EXPECT_FALSE(outRef);
    EXPECT_FALSE(backRef);
    Pool* again = pools().Create("Zombies");
    ASSERT_NE(again, nullptr);
    // A new pool (its memory may well be the old one's).
    EXPECT_FALSE(poolRef);
    EXPECT_EQ(pools().Find("Zombies"), again);
    // The new pool starts empty and takes over nothing from the one that had its name.
    EXPECT_EQ(again->InstanceCount(zombie), 0);
}

TEST_F(PoolTest, PoolInAnUnloadedSceneIsForgotten) {
    engine::Scene* level = engine().CreateScene("Level");
    // Level must be the active scene before Create, so that the pool is made in it and goes away
    // when it is unloaded.
    engine().SetActiveScene(level);
    pools().Create("Projectiles")->Register(bullet, 2);
    engine().UnloadScene(level);
    EXPECT_FALSE(pools().Exists("Projectiles"));
}

TEST_F(PoolTest, HandOutAndTakeBackReuseTheSameInstance) {
    Pool* p = pools().Create("Zombies");
    GameObject* parent = Make("Spawner");
    parent->transform().SetPosition(Vec3(10, 0, 0));
    const Quat turn = engine::math::Euler(Vec3(0, 90, 0));

    // The position given is in world space. With the parent at x = 10 and not turned, an instance
    // at (3, 4, 5) ends up with the local position (-7, 4, 5).
    GameObject* z = p->Spawn(zombie, Vec3(3, 4, 5), turn, &parent->transform());
    ASSERT_NE(z, nullptr);
    // The callback comes after activation, so a component is already awake when it is told of the
    // hand-out.
    EXPECT_EQ(Take(), (Events{"create", "activate", "spawned"}));
    EXPECT_EQ(z->GetComponent<Probe>()->lastPool, "Zombies");
    EXPECT_EQ(z->transform().parent(), &parent->transform());
    EXPECT_NEAR(glm::distance(z->transform().position(), Vec3(3, 4, 5)), 0, 1e-5);
    // A quaternion and its negative are the same rotation, so only the size of the dot product
    // counts.
    EXPECT_NEAR(std::abs(glm::dot(z->transform().rotation(), turn)), 1, 1e-5);
    EXPECT_TRUE(p->IsSpawned(z));
    EXPECT_TRUE(pools().IsSpawned(z));
    EXPECT_EQ(pools().PoolOf(z), p);

    EXPECT_TRUE(pools().Despawn(z));
    // The reverse of the hand-out order: the component is told first, while it is still active,
    // and only then switched off.
    EXPECT_EQ(Take(), (Events{"despawned", "deactivate"}));
    EXPECT_FALSE(z->activeSelf());
    EXPECT_EQ(z->transform().parent(), &p->transform());
    EXPECT_FALSE(p->IsSpawned(z));
    EXPECT_EQ(pools().PoolOf(z), p);  // still owned
    EXPECT_TRUE(p->Despawn(z));       // a second take-back changes nothing
    EXPECT_TRUE(Take().empty());

    GameObject* again = p->Spawn(zombie, Vec3(0), engine::kIdentity);
    EXPECT_EQ(again, z);
    // No "create" this time, as the waiting instance is used again.
    EXPECT_EQ(Take(), (Events{"activate", "spawned"}));
    // Without a parent argument the instance becomes a root object. It must not stay under the
    // pool, where it waited.
    EXPECT_EQ(z->transform().parent(), nullptr);
    EXPECT_EQ(made[zombie.path], 1);
    EXPECT_EQ(p->spawnedCount(), 1);
}

// Four zeros are not a valid rotation, and normalizing them would divide by zero. The values have
// to reach the transform unchanged.
TEST_F(PoolTest, TheZeroQuaternionIsPlacedAsGiven) {
    GameObject* z = pools().Create("Zombies")->Spawn(zombie, Vec3(0), Quat(0, 0, 0, 0));
    const Quat q = z->transform().localRotation();
    EXPECT_EQ(q.w, 0);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, 0);
    EXPECT_EQ(q.z, 0);
}

TEST_F(PoolTest, ChildrenAreToldIncludingInactiveOnes) {
    builders["templates/Squad.json"] = [this] {
        auto* root = engine::GameObject::Create("Squad");
        auto* a = Make("A", root);
        auto* b = Make("B", root);
        a->AddComponent<Probe>(&trace, "a");
        b->AddComponent<Probe>(&trace, "b");
        // An inactive child gets no activation, but it must still hear of hand-out and take-back.
        b->SetActive(false);
        return root;
    };
    Pool* p = pools().Create("Squads");
    GameObject* s = p->Spawn(engine::TemplateRef("templates/Squad.json"), Vec3(0), engine::kIdentity);
    auto events = Take();
    EXPECT_NE(std::find(events.begin(), events.end(), "a:spawned"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "b:spawned"), events.end());
    p->Despawn(s);
    events = Take();
    EXPECT_NE(std::find(events.begin(), events.end(), "b:despawned"), events.end());
}

namespace {
// At hand-out, destroys another component of the instance.
class Wrecker : public engine::Component, public engine::IPoolable {
public:
    engine::Ref<engine::Component> victim;
    void OnSpawned(engine::Pool&) override {
        // Destroys at once, while the hand-out is still working through the parts, so a list of
        // parts gathered beforehand would hold a dead one. The Ref is empty if the victim has
        // already gone, which makes a repeated call harmless.
        if (engine::Component* c = victim.Get()) engine::Engine::DestroyImmediate(c);
    }
};
}  // namespace

TEST_F(PoolTest, HandOutGoesInHierarchyOrderAndSkipsPartsDestroyedOnTheWay) {
    // Squad [a, wrecker] > A [b, c] (c destroyed by the wrecker) > B inactive [d]; then C [e].
    builders["templates/Squad.json"] = [this] {
        auto* root = engine::GameObject::Create("Squad");
        root->AddComponent<Probe>(&trace, "a");
        auto* wrecker = root->AddComponent<Wrecker>();
        auto* a = Make("A", root);
        a->AddComponent<Probe>(&trace, "b");
        // The victim sits on a child of the wrecker's object, so it comes later in the hand-out
        // order and is gone before its turn.
        wrecker->victim = a->AddComponent<Probe>(&trace, "c");
        auto* b = Make("B", a);
        b->AddComponent<Probe>(&trace, "d");
        b->SetActive(false);
        Make("C", root)->AddComponent<Probe>(&trace, "e");
        return root;
    };
    Pool* p = pools().Create("Squads");
    p->Spawn(engine::TemplateRef("templates/Squad.json"), Vec3(0), engine::kIdentity);
    Events spawned;
    // The trace also holds create and activate entries, which are left out because only the order
    // of the hand-out callbacks is compared.
    for (const std::string& e : Take())
        if (e.ends_with(":spawned")) spawned.push_back(e);
    EXPECT_EQ(spawned, (Events{"a:spawned", "b:spawned", "d:spawned", "e:spawned"}));
}

// A hand-out tells the parts the instance has at that moment, whatever
// changed in its tree while it waited in the pool.
TEST_F(PoolTest, AHandOutTellsThePartsOfTheTreeAsItIsThen) {
    // Squad [a] > A [b] > B [c]; Squad > D [d].
    builders["templates/Squad.json"] = [this] {
        auto* root = engine::GameObject::Create("Squad");
        root->AddComponent<Probe>(&trace, "a");
        auto* a = Make("A", root);
        a->AddComponent<Probe>(&trace, "b");
        Make("B", a)->AddComponent<Probe>(&trace, "c");
        Make("D", root)->AddComponent<Probe>(&trace, "d");
        return root;
    };
    auto child = [](GameObject* root, const char* path) { return &root->transform().Find(path)->gameObject(); };
    // The change is applied while the instance waits in the pool, and the list holds the tags
    // expected at the next hand-out, in hierarchy order.
    struct Case {
        const char* name;
        std::function<void(GameObject*)> change;
        Events spawned;
    };
    const Case cases[] = {
        {"nothing", [](GameObject*) {}, {"a", "b", "c", "d"}},
        {"a part added", [&](GameObject* r) { child(r, "A")->AddComponent<Probe>(&trace, "b2"); }, {"a", "b", "b2", "c", "d"}},
        {"a part taken off", [&](GameObject* r) { engine::Engine::DestroyImmediate(child(r, "A")->GetComponent<Probe>()); },
         {"a", "c", "d"}},
        {"a part replaced by another",
         [&](GameObject* r) {
             engine::Engine::DestroyImmediate(child(r, "A")->GetComponent<Probe>());
             child(r, "A")->AddComponent<Probe>(&trace, "b3");
         },
         {"a", "b3", "c", "d"}},
        {"the last child moved out", [&](GameObject* r) { child(r, "D")->transform().SetParent(nullptr); }, {"a", "b", "c"}},
        {"a child replaced by a like one",
         [&](GameObject* r) {
             engine::Engine::DestroyImmediate(child(r, "A/B"));
             Make("B", child(r, "A"))->AddComponent<Probe>(&trace, "c2");
         },
         {"a", "b", "c2", "d"}},
        {"children in a new order", [&](GameObject* r) { child(r, "D")->transform().SetSiblingIndex(0); }, {"a", "d", "b", "c"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a pool of its own, "Squads 0" to "Squads 6", since the earlier pools live
        // on with their altered instances.
        Pool* p = pools().Create("Squads " + std::to_string(n++));
        const engine::TemplateRef squad("templates/Squad.json");
        p->Register(squad, 1);
        GameObject* s = p->Spawn(squad, Vec3(0), engine::kIdentity);
        p->Despawn(s);
        c.change(s);
        // Drops the events of the preload, the first round trip and the change, so that only the
        // second hand-out is left to compare.
        Take();
        // The altered instance itself has to come back. A freshly built one would have the
        // original tree and the case would test nothing.
        ASSERT_EQ(p->Spawn(squad, Vec3(0), engine::kIdentity), s);
        Events spawned;
        // ":spawned" is 8 characters long, so "b2:spawned" is cut to "b2". The colon in the match
        // keeps "despawned" entries out.
        for (const std::string& e : Take())
            if (e.ends_with(":spawned")) spawned.push_back(e.substr(0, e.size() - 8));
        EXPECT_EQ(spawned, c.spawned);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(PoolTest, PreloadMakesInactiveInstancesUnderThePool) {
    Pool* p = pools().Create("Zombies");
    p->Register(zombie, 3);
    EXPECT_TRUE(p->IsRegistered(zombie));
    EXPECT_EQ(p->FreeCount(zombie), 3);
    EXPECT_EQ(p->transform().childCount(), 3);
    for (engine::Transform* c : p->transform().children()) EXPECT_FALSE(c->gameObject().activeSelf());
    // A preloaded instance is woken once and switched off again, so its creation work is done
    // before the first hand-out. Neither pool callback is sent for this.
    EXPECT_EQ(Take(), (Events{"create", "activate", "deactivate", "create", "activate", "deactivate", "create", "activate",
                              "deactivate"}));
    // The pool's marker leaves the instance's components version as its
    // components saw it when they woke, so what they looked up still holds.
    std::vector<std::uint32_t> versions;
    // Noted before the first hand-out, because instances leave the pool's child list when they are
    // spawned.
    for (engine::Transform* c : p->transform().children()) versions.push_back(c->gameObject().componentsVersion());
    for (int i = 0; i < 3; ++i) {
        GameObject* g = p->Spawn(zombie, Vec3(0), engine::kIdentity);
        ASSERT_NE(g, nullptr);
        // The index runs 2, 1, 0, which fits the last stored instance going out first. The next
        // check expects 1 for each of them, so the comparison does not hinge on that order.
        EXPECT_EQ(g->componentsVersion(), versions[static_cast<std::size_t>(2 - i)]);
        EXPECT_EQ(g->componentsVersion(), 1u);  // the probe came, nothing else
    }
    EXPECT_EQ(made[zombie.path], 3);
    // All three preloaded instances are out by now, so this one has to be built and the count goes
    // from 3 to 4.
    p->Spawn(zombie, Vec3(0), engine::kIdentity);
    EXPECT_EQ(made[zombie.path], 4);  // grows when all are out
}

// A preload count large enough to exhaust memory is refused, from code and
// from a file (naming the file and place); the template is still served.
TEST_F(PoolTest, PreloadAboveTheLimitIsRefused) {
    Pool* p = pools().Create("Zombies");
    p->Register(zombie, 1000000000);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "preload 1000000000 of \"templates/Zombie.json\" is above the limit of 10000"));
    EXPECT_TRUE(p->IsRegistered(zombie));
    // The count is refused as a whole and not cut down to the limit, so no instance exists until
    // the first hand-out builds one.
    EXPECT_EQ(p->InstanceCount(zombie), 0);
    EXPECT_NE(p->Spawn(zombie, Vec3(0), engine::kIdentity), nullptr);
    EXPECT_EQ(made[zombie.path], 1);

    log.Clear();
    GameObject* g = Make("FX pool");
    // Inactive while its fields are read, so nothing is preloaded until the entries are complete.
    g->SetActive(false);
    auto* pool = g->AddComponent<Pool>();
    engine::ReadContext ctx("scenes/Huge.json");
    // One bad entry makes the read return false, but the good bullet entry before it is kept.
    EXPECT_FALSE(engine::TypeRegistry::Of(pool)->ReadFields(
        pool, engine::Json::parse(R"({"poolName": "FX", "templates": [{"prefab": "templates/Bullet.json", "preload": 2},
                                      {"prefab": "templates/Zombie.json", "preload": 2147483647}]})"),
        ctx));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "scenes/Huge.json: /templates/1/preload: count 2147483647 is above the limit of 10000"));
    // Activation runs the preload: two bullets, and no zombies because their count was refused.
    // The error count stays at 1, so the refusal is not reported a second time.
    g->SetActive(true);
    EXPECT_EQ(pool->FreeCount(bullet), 2);
    EXPECT_EQ(pool->FreeCount(zombie), 0);
    EXPECT_TRUE(pool->IsRegistered(zombie));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

// A preload spread over frames makes its share when the pool is created and
// in each update after, template by template; a hand-out before it is done
// gets an instance that went through its preload like any other.
TEST_F(PoolTest, ASpreadPreloadMakesItsShareEachFrameAndAnEarlyHandOutIsPreloaded) {
    struct Case {
        int perFrame;
        std::vector<std::pair<int, int>> freeAfter;  // (zombies, bullets) at creation, then after each frame
    };
    // A share of 0 means everything at creation, and 7 covers all six instances at once. A share
    // of 2 gives 2 zombies, then 4, and in the third step the fifth zombie together with the one
    // bullet.
    const Case cases[] = {
        {0, {{5, 1}, {5, 1}, {5, 1}}},
        {2, {{2, 0}, {4, 0}, {5, 1}}},
        {7, {{5, 1}, {5, 1}, {5, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("preloadPerFrame " + std::to_string(c.perFrame));
        GameObject* g = Make("Pool");
        g->SetActive(false);
        Pool* p = g->AddComponent<Pool>();
        p->poolName = "Zombies";
        p->preloadPerFrame = c.perFrame;
        p->templates = {{zombie, 5}, {bullet, 1}};
        g->SetActive(true);
        for (std::size_t f = 0; f < c.freeAfter.size(); ++f) {
            // Step 0 looks at the pool right after activation, so a frame passes only from the
            // second step on.
            if (f > 0) Tick();
            EXPECT_EQ(p->FreeCount(zombie), c.freeAfter[f].first) << "frame " << f;
            EXPECT_EQ(p->FreeCount(bullet), c.freeAfter[f].second) << "frame " << f;
        }
        EXPECT_EQ(p->PreloadPending(), 0);
        EXPECT_EQ(made[zombie.path], 5);
        for (engine::Transform* t : p->transform().children()) EXPECT_FALSE(t->gameObject().activeSelf());
        // Destroyed at once, so that the name "Zombies" is free when the next case creates its
        // pool.
        engine::Engine::DestroyImmediate(g);
        made.clear();
        Take();
    }

    // Handed out before the preload is done: from the free ones first, then
    // one of those still to come, made as a preload makes it.
    GameObject* g = Make("Pool");
    g->SetActive(false);
    Pool* p = g->AddComponent<Pool>();
    p->poolName = "Zombies";
    p->preloadPerFrame = 2;
    p->templates = {{zombie, 5}};
    g->SetActive(true);
    Take();
    // Uses up the two instances made at activation. Three of the five are still to come.
    for (int i = 0; i < 2; ++i) ASSERT_NE(p->Spawn(zombie, Vec3(1, 0, 0), engine::kIdentity), nullptr);
    EXPECT_EQ(Take(), (Events{"activate", "spawned", "activate", "spawned"}));
    GameObject* early = p->Spawn(zombie, Vec3(2, 0, 0), engine::kIdentity);
    ASSERT_NE(early, nullptr);
    // Nothing is free, so a pending instance is made on the spot with the full preload sequence
    // and then handed out. That leaves 5 - 2 - 1 = 2 pending.
    EXPECT_EQ(Take(), (Events{"create", "activate", "deactivate", "activate", "spawned"}));
    EXPECT_TRUE(early->activeInHierarchy());
    EXPECT_EQ(early->transform().parent(), nullptr);
    EXPECT_EQ(early->transform().position(), Vec3(2, 0, 0));
    EXPECT_EQ(p->PreloadPending(), 2);
    // The rest comes in the next frame; the pool grows only past the preload.
    Tick();
    EXPECT_EQ(p->FreeCount(zombie), 2);
    EXPECT_EQ(made[zombie.path], 5);
    EXPECT_EQ(p->PreloadPending(), 0);
    // Two hand-outs empty the free list and the third goes past the preload of 5, so a sixth
    // instance is built.
    for (int i = 0; i < 3; ++i) p->Spawn(zombie, Vec3(0), engine::kIdentity);
    EXPECT_EQ(made[zombie.path], 6);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(PoolTest, DelayedTakeBackCountsGameTime) {
    Pool* p = pools().Create("Zombies");
    // Half a second is 30 frames at normal speed. At half speed each frame adds only 1/120 s,
    // which makes it 60. The limits leave one frame of room on either side for rounding.
    struct Case {
        const char* name;
        float timeScale;
        int framesBefore;  // still out after these frames (1/60 s each)
        int framesAfter;   // back after these
    } cases[] = {
        {"normal speed", 1.0f, 29, 31},
        {"half speed", 0.5f, 59, 61},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Time::SetTimeScale(c.timeScale);
        GameObject* z = p->Spawn(zombie, Vec3(0), engine::kIdentity);
        p->Despawn(z, 0.5f);
        EXPECT_TRUE(p->IsSpawned(z));
        Tick(c.framesBefore);
        EXPECT_TRUE(p->IsSpawned(z));
        // Runs only the frames that are left, so the total since the take-back call equals
        // framesAfter.
        Tick(c.framesAfter - c.framesBefore);
        EXPECT_FALSE(p->IsSpawned(z));
        EXPECT_FALSE(z->activeSelf());
    }
    // Back to normal speed, as the delays below are reckoned in whole 1/60 s frames.
    engine::Time::SetTimeScale(1);

    // A take-back timer is void once the instance has been handed out again.
    GameObject* z = p->Spawn(zombie, Vec3(0), engine::kIdentity);
    p->Despawn(z, 0.1f);
    // The immediate take-back overtakes the one still running on its 0.1 s timer.
    p->Despawn(z);
    GameObject* again = p->Spawn(zombie, Vec3(0), engine::kIdentity);
    ASSERT_EQ(again, z);
    // The old timer would have run out after about 6 frames. If it still held, z would have been
    // taken from its new user by now.
    Tick(20);
    EXPECT_TRUE(p->IsSpawned(z));

    // A delayed take-back under a given parent.
    GameObject* holder = Make("Holder");
    // The parent argument replaces the pool as the place where the instance waits. Ten frames are
    // enough for a delay of about six.
    p->Despawn(z, 0.1f, &holder->transform());
    Tick(10);
    EXPECT_EQ(z->transform().parent(), &holder->transform());
    EXPECT_FALSE(z->activeSelf());
}

TEST_F(PoolTest, ForeignObjectsAreRefusedAndLeftAlone) {
    Pool* zombies = pools().Create("Zombies");
    Pool* other = pools().Create("Other");
    GameObject* z = zombies->Spawn(zombie, Vec3(0), engine::kIdentity);
    GameObject* plain = Make("Plain");
    struct Case {
        const char* name;
        // Wrapped in a function so that the call runs inside the loop, after the log has been
        // cleared for its case.
        std::function<bool()> despawn;
        GameObject* object;
    } cases[] = {
        {"plain object into a pool", [&] { return zombies->Despawn(plain); }, plain},
        {"plain object through the registry", [&] { return pools().Despawn(plain); }, plain},
        {"another pool's instance", [&] { return other->Despawn(z); }, z},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        EXPECT_FALSE(c.despawn());
        // A refusal must log exactly one error and leave the object active and alive.
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_TRUE(c.object->activeSelf());
        EXPECT_TRUE(c.object->IsAlive());
    }
    EXPECT_FALSE(other->IsSpawned(z));
    EXPECT_TRUE(zombies->IsSpawned(z));
    EXPECT_EQ(pools().PoolOf(plain), nullptr);
}

TEST_F(PoolTest, BadTemplatesGiveNothingAndAnError) {
    Pool* p = pools().Create("Zombies");
    // The fixture has no builder for this path and returns null without logging, so the error has
    // to come from the pool's side.
    EXPECT_EQ(p->Spawn(engine::TemplateRef("templates/Missing.json"), Vec3(0), engine::kIdentity), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "templates/Missing.json"));
    EXPECT_EQ(p->Spawn(engine::TemplateRef(), Vec3(0), engine::kIdentity), nullptr);
    // Failed hand-outs must not be counted as being out.
    EXPECT_EQ(p->spawnedCount(), 0);
}

TEST_F(PoolTest, AnInstanceDestroyedBehindThePoolsBackIsReplaced) {
    // The whole instance, or only the pool's marker on it: either way the
    // waiting instance is no longer the pool's to hand out.
    for (const bool markerOnly : {false, true}) {
        SCOPED_TRACE(markerOnly ? "marker" : "instance");
        // The build count is checked in each pass, so it starts again from nothing.
        made.clear();
        // The pool of the first pass still exists in the second, so the two need different names.
        Pool* p = pools().Create(markerOnly ? "Zombies without marker" : "Zombies");
        GameObject* z = p->Spawn(zombie, Vec3(0), engine::kIdentity);
        p->Despawn(z);
        // Destroy takes effect by the end of the next frame, hence the Tick() before the hand-out.
        // In the marker case the object itself lives on, but the pool must still build a new one.
        if (markerOnly)
            engine::Engine::Destroy(z->GetComponent<engine::PooledInstance>());
        else
            engine::Engine::Destroy(z);
        Tick();
        GameObject* fresh = p->Spawn(zombie, Vec3(0), engine::kIdentity);
        ASSERT_NE(fresh, nullptr);
        EXPECT_TRUE(fresh->activeSelf());
        EXPECT_TRUE(p->IsSpawned(fresh));
        // One build for the lost instance and one for its replacement.
        EXPECT_EQ(made[zombie.path], 2);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(PoolTest, APoolPlacedInASceneRegistersItsTemplates) {
    GameObject* g = Make("FX pool");
    g->SetActive(false);
    Pool* p = g->AddComponent<Pool>();
    p->poolName = "FX";
    p->templates.push_back({bullet, 2});
    g->SetActive(true);
    EXPECT_EQ(pools().Find("FX"), p);
    EXPECT_EQ(p->FreeCount(bullet), 2);

    // A second pool under a taken name is refused and leaves the first in place.
    GameObject* g2 = Make("FX pool 2");
    g2->SetActive(false);
    g2->AddComponent<Pool>()->poolName = "FX";
    // Activation is the point where the name is claimed, so the refusal happens here.
    g2->SetActive(true);
    EXPECT_EQ(pools().Find("FX"), p);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "exists already"));
    // Removing the refused pool must not release the name, which belongs to the first one.
    engine::Engine::Destroy(g2);
    Tick();
    EXPECT_EQ(pools().Find("FX"), p);
}

TEST_F(PoolTest, ACopyOfAHandedOutInstanceBelongsToNoPool) {
    Pool* p = pools().Create("Projectiles");
    GameObject* b = p->Spawn(bullet, Vec3(0), engine::kIdentity);
    // Ownership does not pass to a copy: no pool claims it, while the original stays handed out.
    GameObject* copy = engine::Instantiate(b);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(pools().PoolOf(copy), nullptr);
    EXPECT_FALSE(pools().IsSpawned(copy));
    EXPECT_TRUE(p->IsSpawned(b));
}
