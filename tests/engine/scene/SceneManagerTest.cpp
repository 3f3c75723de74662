// Scene manager: loads alone and added, at once and over frames, held
// activation, unloads, the active scene and its change event, start-up hooks.
#include "EngineFixture.h"
#include "engine/core/StartupHooks.h"
#include "engine/core/Time.h"
#include "engine/data/Assets.h"
#include "engine/data/Reflection.h"
#include "engine/routines/Routine.h"
#include "engine/scene/SceneManager.h"
#include <functional>
#include <string>
#include <vector>
#include "TypeSetup.h"

namespace {
// Drives the scene manager through whole loads and unloads, and checks the results in two
// recordings. Components in the loaded scenes and the two start-up hooks append their steps to
// gEvents, while the fixture turns each active scene change into an "old>new" string in changes. A
// load at once is checked right after the call; an asynchronous one moves on as the test calls
// Tick, so the tests sample progress and flags between ticks. gEvents and the static members of
// the components outlive a test, so they are cleared before they are relied on.
std::vector<std::string> gEvents;

// Writes one "label:step" entry per lifecycle call, so the order of steps across objects and
// scenes can be read from positions in gEvents.
class SceneProbe : public engine::Component {
public:
    std::string label;

protected:
    void OnCreate() override { gEvents.push_back(label + ":create"); }
    void OnActivate() override { gEvents.push_back(label + ":activate"); }
    void Start() override { gEvents.push_back(label + ":start"); }
    void OnDestroy() override { gEvents.push_back(label + ":destroy"); }
};

// Start-up hooks of this test program: they record when they run and what
// scene the before-load hook's object joins.
std::string gBeforeObjectScene;
// The object is created without naming a scene, so the name stored here shows which scene the
// engine chose for it while the first load was under way.
engine::StartupHook gBefore(engine::StartupGroup::BeforeSceneLoad, "SceneTest.Before", [] {
    gEvents.push_back("before-load");
    gBeforeObjectScene = engine::GameObject::Create("[Before]")->scene()->name();
});
engine::StartupHook gAfter(engine::StartupGroup::AfterSceneLoad, "SceneTest.After", [] { gEvents.push_back("after-load"); });
}  // namespace

// Nothing in this file assigns label. Prefixes such as "first" or "box" that the tests search for
// reach the component through this field entry.
SHAMBLE_COMPONENT(SceneProbe) { SHAMBLE_FIELD(label); }

namespace {
using engine::LoadSceneMode;
using engine::LogLevel;
using engine::SceneManager;

class SceneManagerTest : public shamble_test::EngineTest {
protected:
    // Runs anew for every test, because gtest builds a fresh fixture each time. The asset root has
    // to be set before a test loads by name, and gEvents still holds the previous test's entries
    // until it is cleared.
    SceneManagerTest() {
        engine::Assets::SetRoot(SHAMBLE_TEST_DIR "/engine/scene/assets");
        gEvents.clear();
        changeId_ = SceneManager::AddActiveSceneChanged([this](engine::Scene* a, engine::Scene* b) {
            // Either side may be null and is then written as "-". Going from First to Second gives
            // "First>Second".
            changes.push_back((a ? a->name() : "-") + ">" + (b ? b->name() : "-"));
        });
    }
    // The callback captures this, so it must be removed before the fixture goes; a later scene
    // change would otherwise write into a destroyed vector.
    ~SceneManagerTest() override { SceneManager::RemoveActiveSceneChanged(changeId_); }
    std::vector<std::string> changes;

private:
    int changeId_;
};

// Follows two replacing loads in a row. Loose sits in the start scene and goes with it, while Kept
// has been marked to survive and is still found after the second load.
TEST_F(SceneManagerTest, AloneReplacesEverySceneButThePersistentOne) {
    engine::GameObject* kept = Make("Kept");
    engine::Engine::DontDestroyOnLoad(kept);
    Make("Loose");
    engine::Scene* first = SceneManager::LoadScene("First");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene(), first);
    // Kept is still alive at this point, yet whatever holds it does not add to the count.
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_EQ(engine().Find("Loose"), nullptr);
    // Comparing the whole vector also proves that the replacement raised a single event, with no
    // step through a null scene.
    EXPECT_EQ(changes, std::vector<std::string>{"Untitled>First"});

    SceneManager::LoadScene("Second");
    EXPECT_FALSE(SceneManager::GetSceneByName("First").isLoaded);
    EXPECT_TRUE(SceneManager::GetSceneByName("Second").isLoaded);
    EXPECT_NE(engine().Find("Kept"), nullptr);
    EXPECT_EQ(engine().Find("P1"), nullptr);
    EXPECT_EQ(changes.back(), "First>Second");
    // The old scene's objects are destroyed before the new ones wake.
    auto d = std::find(gEvents.begin(), gEvents.end(), "first:destroy");
    auto c = std::find(gEvents.begin(), gEvents.end(), "second:create");
    EXPECT_LT(d, c);
}

TEST_F(SceneManagerTest, AddedBesideKeepsTheActiveScene) {
    engine::Scene* first = SceneManager::LoadScene("First");
    engine::Scene* second = SceneManager::LoadScene("Second", LoadSceneMode::Additive);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    EXPECT_EQ(SceneManager::GetActiveScene(), first);
    // The one entry is "Untitled>First" from the first load; the additive load raised no event.
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_TRUE(SceneManager::SetActiveScene(second));
    EXPECT_EQ(changes.back(), "First>Second");
    // Second is active when it is unloaded, so the manager has to fall back to the remaining scene
    // and report that change as well.
    EXPECT_TRUE(SceneManager::UnloadScene("Second"));
    EXPECT_EQ(SceneManager::GetActiveScene(), first);
    EXPECT_EQ(changes.back(), "Second>First");
}

TEST_F(SceneManagerTest, AsyncLoadReportsProgressPerFrameAndWakesNextFrame) {
    SceneManager::LoadScene("First");
    auto op = SceneManager::LoadSceneAsync("Second", LoadSceneMode::Additive);
    ASSERT_NE(op, nullptr);
    // The first sample is taken before any tick, so both vectors end up with four entries: index 0
    // is the state at the request, index i the state after tick i.
    std::vector<float> progress{op->progress()};
    std::vector<bool> loaded{SceneManager::GetSceneByName("Second").isLoaded};
    for (int i = 0; i < 3; ++i) {
        Tick();
        progress.push_back(op->progress());
        loaded.push_back(SceneManager::GetSceneByName("Second").isLoaded);
    }
    // Vector equality compares the floats exactly, so the steps must produce these very values.
    // With activation allowed, the third tick goes straight to 1.0 and 0.9 is not seen.
    EXPECT_EQ(progress, (std::vector<float>{0.0f, 0.3f, 0.6f, 1.0f}));
    EXPECT_EQ(loaded, (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(op->isDone());
    EXPECT_FALSE(op->failed());
    EXPECT_EQ(op->scene(), SceneManager::GetSceneByName("Second").scene);
    // Made at the start of the frame, so started within it.
    auto created = std::find(gEvents.begin(), gEvents.end(), "second:create");
    auto started = std::find(gEvents.begin(), gEvents.end(), "second:start");
    ASSERT_NE(started, gEvents.end());
    // If "second:create" were missing, created would equal end() and this comparison would fail,
    // so only started needs a check of its own.
    EXPECT_LT(created, started);
}

TEST_F(SceneManagerTest, AsyncLoadBuildsTemplateInstances) {
    auto op = SceneManager::LoadSceneAsync("WithTemplate");
    Tick(3);
    ASSERT_TRUE(op->isDone());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    engine::GameObject* b2 = engine().Find("Box2");
    ASSERT_NE(b2, nullptr);
    EXPECT_NE(b2->transform().Find("Lid"), nullptr);
    // The exact count catches both an instance that was left out and one that was built twice.
    EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "box:create"), 2);
}

TEST_F(SceneManagerTest, HeldActivationStopsAtNineTenthsUntilAllowed) {
    SceneManager::LoadScene("First");
    auto op = SceneManager::LoadSceneAsync("Second", LoadSceneMode::Single);
    // Set before the first tick, so the load cannot activate on its third frame as an unheld one
    // does.
    op->allowSceneActivation = false;
    std::vector<float> progress;
    for (int i = 0; i < 6; ++i) {
        Tick();
        progress.push_back(op->progress());
    }
    // The third tick yields 0.9 where an unheld load reaches 1.0, and further ticks change
    // nothing.
    EXPECT_EQ(progress, (std::vector<float>{0.3f, 0.6f, 0.9f, 0.9f, 0.9f, 0.9f}));
    // A held scene can already be looked up by name: its info is valid and loading, but not
    // loaded.
    engine::SceneInfo info = SceneManager::GetSceneByName("Second");
    EXPECT_FALSE(info.isLoaded);
    EXPECT_TRUE(info.isLoading);
    EXPECT_TRUE(info.IsValid());
    EXPECT_FALSE(op->isDone());
    EXPECT_NE(engine().Find("P1"), nullptr);  // nothing replaced yet
    EXPECT_EQ(changes.size(), 1u);

    op->allowSceneActivation = true;
    Tick();
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(engine().Find("P1"), nullptr);
    EXPECT_NE(engine().Find("P2"), nullptr);
    EXPECT_EQ(changes.back(), "First>Second");
    // The activating frame resets the level clock and must not add its own frame time to it.
    EXPECT_LT(engine::Time::timeSinceLevelLoad(), 1e-6f);
}

TEST_F(SceneManagerTest, TwoHeldLoadsActivateInTheOrderTheyAreReleased) {
    auto a = SceneManager::LoadSceneAsync("First", LoadSceneMode::Additive);
    auto b = SceneManager::LoadSceneAsync("Second", LoadSceneMode::Additive);
    a->allowSceneActivation = b->allowSceneActivation = false;
    // One tick more than an unheld load needs, so both operations are surely waiting at the hold.
    Tick(4);
    EXPECT_FLOAT_EQ(a->progress(), 0.9f);
    EXPECT_FLOAT_EQ(b->progress(), 0.9f);  // the second is not blocked by the first
    b->allowSceneActivation = true;
    Tick();
    EXPECT_TRUE(b->isDone());
    EXPECT_FALSE(a->isDone());
    a->allowSceneActivation = true;
    Tick();
    EXPECT_TRUE(a->isDone());
    EXPECT_EQ(SceneManager::sceneCount(), 3);  // with the engine's empty start scene
}

TEST_F(SceneManagerTest, AsyncUnloadAndTheActiveSceneChange) {
    engine::Scene* first = SceneManager::LoadScene("First");
    SceneManager::LoadScene("Second", LoadSceneMode::Additive);
    // Makes Second active first, so that unloading it also has to move the active scene.
    SceneManager::SetActiveScene(SceneManager::GetSceneByName("Second").scene);
    auto op = SceneManager::UnloadSceneAsync("Second");
    // The request alone changes nothing: the scene stays loaded until the next tick carries out
    // the unload.
    EXPECT_FALSE(op->isDone());
    EXPECT_TRUE(SceneManager::GetSceneByName("Second").isLoaded);
    Tick();
    EXPECT_TRUE(op->isDone());
    EXPECT_FALSE(op->failed());
    EXPECT_FALSE(SceneManager::GetSceneByName("Second").isLoaded);
    EXPECT_EQ(SceneManager::GetActiveScene(), first);
    EXPECT_EQ(changes.back(), "Second>First");
    EXPECT_NE(std::find(gEvents.begin(), gEvents.end(), "second:destroy"), gEvents.end());

    // Unloading a scene that is gone still returns an operation, and it reports failure at once,
    // without a tick.
    auto again = SceneManager::UnloadSceneAsync("Second");
    EXPECT_TRUE(again->failed());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Cannot unload scene \"Second\": it is not loaded"));
}

TEST_F(SceneManagerTest, StartupHooksRunAroundTheFirstSceneOnly) {
    SceneManager::LoadScene("First");
    // No "first:start" appears yet, since Start waits for the first frame after a load at once.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"before-load", "first:create", "first:activate", "after-load"}));
    EXPECT_EQ(gBeforeObjectScene, "First");  // the before-load hook's object joins the first scene
    Tick();
    EXPECT_EQ(gEvents.back(), "first:start");
    gEvents.clear();
    SceneManager::LoadScene("Second");
    // Counts cannot be negative, so a sum of zero means that neither hook ran again.
    EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "before-load") + std::count(gEvents.begin(), gEvents.end(), "after-load"), 0);
}

TEST_F(SceneManagerTest, StartupHooksWithAnAsyncFirstLoad) {
    auto op = SceneManager::LoadSceneAsync("First");
    // Two ticks bring the load to 0.6, one short of the frame that builds the objects.
    Tick(2);
    EXPECT_TRUE(gEvents.empty());  // nothing runs before the scene's objects are made
    Tick();
    // The after-load hooks run before the scene's first frame.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"before-load", "first:create", "first:activate", "after-load", "first:start"}));
}

// The level loader's pattern: a scheduler routine releases a held load,
// waits until it is done, waits one more frame and switches the active
// scene; a component of the new scene starts an engine routine when created
// that waits a frame and reads the active scene. The switch must come first.
engine::Routine Announce(std::string* seen) {
    co_await engine::NextFrame();
    *seen = SceneManager::GetActiveScene()->name();
}
class Announcer : public engine::Component {
public:
    // Static, so the address handed to the routine does not depend on the component's lifetime and
    // the test can read the result without finding the object.
    static inline std::string seen;

protected:
    void OnCreate() override { engine::StartRoutine(this, Announce(&seen)); }
};
// Takes the shared pointer by value: the coroutine frame keeps its own copy, so the operation
// stays alive across every wait.
engine::Routine Loader(std::shared_ptr<engine::AsyncOperation> op) {
    op->allowSceneActivation = true;
    while (!op->isDone()) co_await engine::NextFrame();
    co_await engine::NextFrame();
    SceneManager::SetActiveScene(op->scene());
}

// If the scene activates in frame N and Loader sees it done there, its extra wait and the wait in
// Announce both end in frame N+1, so the outcome rests on Loader being resumed first. An additive
// load leaves First active, so a late switch would make seen read "First".
TEST_F(SceneManagerTest, LoaderSwitchesTheActiveSceneBeforeTheNewSceneLooksAtIt) {
    SceneManager::LoadScene("First");
    auto op = SceneManager::LoadSceneAsync("Announce", LoadSceneMode::Additive);
    op->allowSceneActivation = false;
    Tick(4);
    ASSERT_FLOAT_EQ(op->progress(), 0.9f);
    Announcer::seen.clear();
    engine::Scheduler::Run(Loader(op), engine::Segment::RealtimeUpdate);
    Tick(4);
    EXPECT_EQ(Announcer::seen, "Announce");
}

// Runs each bad name through both kinds of load. Both must log exactly one error; the call at once
// returns null, while the asynchronous one returns an operation that is done and failed after one
// tick.
TEST_F(SceneManagerTest, BadNamesAndFilesAreRefusedWithOneError) {
    struct Case {
        const char* name;
        const char* fragment;
    };
    const Case cases[] = {
        {"../First", "Scene \"../First\" is refused: the name may not contain \"..\""},
        {"scenes/First", "may not contain a path separator"},
        {"/etc/passwd", "may not contain a path separator"},
        {"a\\b", "may not contain a path separator"},
        {"C:First", "may not be an absolute path"},
        {"", "the name is empty"},
        {"Missing", "Scene \"Missing\" not found"},
        {"Broken", "scenes/Broken.json: malformed JSON"},
    };
    for (const Case& c : cases) {
        log.Clear();
        EXPECT_EQ(SceneManager::LoadScene(c.name), nullptr) << c.name;
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << c.name;
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.fragment)) << c.name << ": " << (log.Messages().empty() ? "" : log.Messages()[0]);
        // Cleared again so that the error from the load at once is not counted against the
        // asynchronous one.
        log.Clear();
        auto op = SceneManager::LoadSceneAsync(c.name);
        Tick();
        EXPECT_TRUE(op->isDone() && op->failed()) << c.name;
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << c.name;
    }
    EXPECT_TRUE(gEvents.empty());  // no hooks for loads that did not happen
}

// Loads a scene at once as it wakes (a scene whose awake step loads itself
// recursed until the stack ran out).
class LoadOnCreate : public engine::Component {
public:
    std::string scene;
    // Static because a replacing load destroys the component that recorded the value; entries add
    // up over reloads.
    static inline std::vector<engine::Scene*> returned;

protected:
    void OnCreate() override { returned.push_back(SceneManager::LoadScene(scene)); }
};

// Loads `scene`, whose awake step asks for `next` at once.
void ExpectTheLoadToWaitForTheNextFrame(const char* scene, const char* next, engine::LogCapture& log,
                                        const std::function<void(int)>& tick) {
    // Entries from an earlier test would upset the exact counts below.
    LoadOnCreate::returned.clear();
    engine::Scene* s = SceneManager::LoadScene(scene);
    // A fatal gtest assertion returns from this helper alone, which is why the helper must return
    // void.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene(), s);
    // One null entry: the nested call was put off, so it had no scene to return.
    EXPECT_EQ(LoadOnCreate::returned, std::vector<engine::Scene*>{nullptr});
    const std::string warning = "Scene \"" + std::string(next) + "\" is asked for while scene \"" + scene +
                                "\" wakes; it loads at the start of the next frame";
    EXPECT_EQ(log.Count(LogLevel::Warning, warning), 1);
    EXPECT_TRUE(SceneManager::GetSceneByName(next).isLoading);
    tick(1);
    engine::Scene* now = SceneManager::GetActiveScene();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->name(), next);
    // When a scene loads itself the names match, so only the differing pointer shows that a new
    // scene took its place.
    EXPECT_NE(now, s);
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    tick(3);  // a scene that loads itself goes on doing so, once a frame
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    // For a self-loading scene: one call on the first load, one on the first tick and three on the
    // next three ticks make 5. Otherwise only the first scene asks for a load, which leaves 1.
    EXPECT_EQ(LoadOnCreate::returned.size(), std::string(next) == scene ? 5u : 1u);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(SceneManagerTest, ASceneThatLoadsItselfAsItWakesReloadsOncePerFrame) {
    // The helper is a free function, so the fixture's log and Tick are passed in.
    ExpectTheLoadToWaitForTheNextFrame("SelfLoad", "SelfLoad", log, [this](int n) { Tick(n); });
}

TEST_F(SceneManagerTest, ALoadAskedForWhileASceneWakesWaitsForTheNextFrame) {
    ExpectTheLoadToWaitForTheNextFrame("LoadsFirst", "First", log, [this](int n) { Tick(n); });
}

}  // namespace

SHAMBLE_COMPONENT(Announcer) {}
SHAMBLE_COMPONENT(LoadOnCreate) { SHAMBLE_FIELD(scene); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterTestsEngineSceneSceneManagerTestTypes(engine::TypeRegistry& types) {
    types.Register<SceneProbe>();
    types.Register<Announcer>();
    types.Register<LoadOnCreate>();
}
// Nothing else in this file refers to the function above; this line hands it over for
// registration.
SHAMBLE_TEST_TYPES(RegisterTestsEngineSceneSceneManagerTestTypes);
// registered types (convert_registration.py): end
