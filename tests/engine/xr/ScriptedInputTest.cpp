/*
 * Plays JSON input scripts through a scripted backend and checks what game code sees on each
 * frame. A script is parsed into entries that fall due by real seconds or by frame number, and the
 * backend applies the due ones during Tick, ahead of component updates. A probe component records
 * a short string per Update, so many tests compare a whole run with a list of expected frames.
 * Parsing has two outcomes for bad input: a faulty entry is logged and skipped, while an
 * unreadable document yields no backend. The aiming tests add a camera rig and watch its right
 * hand turn toward scene objects.
 */
#include "EngineFixture.h"
#include <limits>
#include <cmath>

#include "engine/core/Math.h"
#include "engine/xr/Input.h"
#include "engine/xr/InputSystem.h"
#include "engine/xr/ScriptedInputBackend.h"
#include "engine/render/Renderer.h"
#include "engine/xr/XRCameraRig.h"
#include "engine/xr/XRInput.h"
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace engine;

namespace {

// With this step, frame n falls at n * 0.1 seconds, so an entry at 0.2 is due on frame 2 and one
// at 0.5 on frame 5.
constexpr float kDt = 0.1f;

// Samples what a component sees each frame during Update.
class Probe : public Component {
public:
    std::function<std::string()> sample;
    // One string is added per Update. The probe exists before the first tick, so seen[0] belongs
    // to frame 1.
    std::vector<std::string> seen;

protected:
    void Update() override { seen.push_back(sample()); }
};

// Packs the three states of a control into fixed columns. "HD-" is a fresh press, "H--" a
// continued hold, "--U" a release, and "-DU" a press and release within one frame.
std::string Triple(bool held, bool down, bool up) {
    std::string s;
    s += held ? 'H' : '-';
    s += down ? 'D' : '-';
    s += up ? 'U' : '-';
    return s;
}

class ScriptedInputTest : public shamble_test::EngineTest {
protected:
    Probe* probe = nullptr;

    // Returns false when the document as a whole cannot be used. Entries that were merely skipped
    // still give true. Call it before ticking, since scripts count frames from 1.
    bool Install(std::string_view json) {
        auto b = ScriptedInputBackend::FromJson(json, "test.json");
        if (!b) return false;
        // Ownership moves to the input system; the returned pointer is kept only for asking about
        // the script's progress and the aim.
        backend = InputSystem::Get().AddBackend(std::move(b));
        probe = Make("probe")->AddComponent<Probe>();
        return true;
    }
    ScriptedInputBackend* backend = nullptr;
};

TEST_F(ScriptedInputTest, PressHoldReleaseFramesOfTheTrigger) {
    // A tap is held for one frame: pressed on frame 7, released on frame 8. The separate press and
    // release on frame 9 are applied together, so that frame shows both edges without the control
    // being held.
    ASSERT_TRUE(Install(R"({"inputs": [
        {"at": 0.2, "press": "trigger"},
        {"at": 0.5, "release": "trigger"},
        {"frame": 7, "tap": "trigger"},
        {"frame": 9, "press": "trigger"},
        {"frame": 9, "release": "trigger"}
    ]})"));
    probe->sample = [] {
        return Triple(XRInput::Get(XRButton::IndexTrigger), XRInput::GetDown(XRButton::IndexTrigger),
                      XRInput::GetUp(XRButton::IndexTrigger));
    };
    Tick(10, kDt);
    // frame:        1      2      3      4      5      6      7      8      9      10
    const std::vector<std::string> expected{"---", "HD-", "H--", "H--", "--U", "---", "HD-", "--U", "-DU", "---"};
    EXPECT_EQ(probe->seen, expected);
    EXPECT_TRUE(backend->finished());
}

TEST_F(ScriptedInputTest, KeysMouseAndNamedButtons) {
    ASSERT_TRUE(Install(R"({"inputs": [
        {"frame": 1, "press": "key:W"},
        {"frame": 2, "tap": "key:BackQuote"},
        {"frame": 2, "press": "mouse:0"},
        {"frame": 3, "mouseMove": [2.5, -1]},
        {"frame": 3, "mousePosition": [100, 50]},
        {"frame": 4, "release": "key:W"},
        {"frame": 4, "release": "mouse:0"}
    ]})"));
    // The columns are W, BackQuote, Fire1 with mouse button 0's release, the two mouse axes, and
    // the Vertical axis that W drives. BackQuote's release is not sampled, so its last column is
    // always '-'.
    probe->sample = [] {
        return Triple(Input::GetKey(KeyCode::W), Input::GetKeyDown(KeyCode::W), Input::GetKeyUp(KeyCode::W)) + " " +
               Triple(Input::GetKey(KeyCode::BackQuote), Input::GetKeyDown(KeyCode::BackQuote), false) + " " +
               Triple(Input::GetButton("Fire1"), Input::GetButtonDown("Fire1"), Input::GetMouseButtonUp(0)) + " " +
               std::to_string(Input::GetAxis("Mouse X")) + "," + std::to_string(Input::GetAxis("Mouse Y")) + " " +
               std::to_string(static_cast<int>(Input::GetAxis("Vertical")));
    };
    Tick(5, kDt);
    // Scripted moves reach the axes unscaled: 2.5 stays 2.5. The mousePosition entry on the same
    // frame adds nothing to them.
    const std::vector<std::string> expected{
        "HD- --- --- 0.000000,0.000000 1",
        "H-- HD- HD- 0.000000,0.000000 1",
        "H-- --- H-- 2.500000,-1.000000 1",  // the axes last one frame
        "--U --- --U 0.000000,0.000000 0",
        "--- --- --- 0.000000,0.000000 0",
    };
    EXPECT_EQ(probe->seen, expected);
    // Unlike the axes, the position is kept after its frame, so it still reads (100, 50) two
    // frames later.
    EXPECT_EQ(Input::mousePosition(), Vec2(100, 50));
}

// Each move fits a float, and so does their sum in one frame; the largest
// moves and rotations a float holds give finite axes and a real rotation.
TEST_F(ScriptedInputTest, TheLargestNumbersAFloatHoldsStayFinite) {
    // The largest float is about 3.4028e38. Each move of 3e38 fits, but two make 6e38, which would
    // become infinity in plain float addition.
    ASSERT_TRUE(Install(R"({"inputs": [
        {"frame": 1, "mouseMove": [3e38, -3e38]},
        {"frame": 1, "mouseMove": [3e38, -3e38]},
        {"frame": 1, "rotation": [3.4e38, -3.4e38, 3.4e38]},
        {"frame": 1, "head": [-3.4e38, 3.4e38, 0]}
    ]})"));
    probe->sample = [] {
        const float x = Input::GetAxis("Mouse X"), y = Input::GetAxis("Mouse Y");
        const Quat r = XRInput::GetLocalControllerRotation(XRController::Active);
        const bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(r.w) && std::isfinite(r.x) &&
                            std::isfinite(r.y) && std::isfinite(r.z);
        // The " max" suffix needs exact equality, so it shows that the summed axis stops at the
        // largest float rather than at some other finite value.
        return std::string(finite ? "finite" : "not finite") + (x == std::numeric_limits<float>::max() ? " max" : "");
    };
    Tick(1, kDt);
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"finite max"}));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(ScriptedInputTest, ControllerRotationTouchpadAndButtonsBelongToTheActiveHand) {
    // Order within the frame matters here: the controller entry comes first, so the rotation
    // without a hand and the touchpad press go to the right remote. An entry with "hand" goes to
    // the named remote whichever one is active.
    ASSERT_TRUE(Install(R"({"inputs": [
        {"frame": 1, "controller": "right"},
        {"frame": 1, "rotation": [0, 30, 0]},
        {"frame": 1, "rotation": [10, 0, 0], "hand": "left"},
        {"frame": 1, "press": "touchpad"},
        {"frame": 1, "touchpad": [0.2, 3]},
        {"frame": 2, "controller": "left"}
    ]})"));
    probe->sample = [] { return std::string(ToString(XRInput::GetActiveController())); };
    Tick(1, kDt);
    EXPECT_EQ(XRInput::GetActiveController(), XRController::RTrackedRemote);
    EXPECT_LT(math::Angle(XRInput::GetLocalControllerRotation(), math::Euler(0, 30, 0)), 1e-3f);
    EXPECT_LT(math::Angle(XRInput::GetLocalControllerRotation(XRController::LTrackedRemote), math::Euler(10, 0, 0)), 1e-3f);
    EXPECT_TRUE(XRInput::GetDown(XRButton::Touchpad));
    EXPECT_TRUE(XRInput::Get(XRButton::Touchpad, XRController::RTrackedRemote));
    EXPECT_FALSE(XRInput::Get(XRButton::Touchpad, XRController::LTrackedRemote));
    EXPECT_EQ(XRInput::GetTouchpadPosition(), Vec2(0.2f, 1.0f));  // clamped to [-1, 1]
    Tick(1, kDt);
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"RTrackedRemote", "LTrackedRemote"}));
    // Each remote keeps its own rotation. After the switch, the query without an argument returns
    // the left one's, set a frame earlier while it was inactive.
    EXPECT_LT(math::Angle(XRInput::GetLocalControllerRotation(), math::Euler(10, 0, 0)), 1e-3f);
}

TEST_F(ScriptedInputTest, TimesCountRealSecondsWhateverTheTimeScale) {
    ASSERT_TRUE(Install(R"({"inputs": [{"at": 0.3, "press": "back"}]})"));
    probe->sample = [] { return std::string(XRInput::GetDown(XRButton::Back) ? "D" : "-"); };
    // A scale of 0 stops scaled game time, yet the entry at 0.3 still fires on the third 0.1
    // second frame.
    Time::SetTimeScale(0);
    Tick(4, kDt);
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"-", "-", "D", "-"}));
}

TEST_F(ScriptedInputTest, LaterEntriesDueFirstStillApply) {
    // A frame entry listed after a time entry that waits longer.
    ASSERT_TRUE(Install(R"({"inputs": [{"at": 10, "press": "back"}, {"frame": 2, "press": "trigger"}]})"));
    probe->sample = [] { return std::string(XRInput::Get(XRButton::IndexTrigger) ? "T" : "-"); };
    Tick(3, kDt);
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"-", "T", "T"}));
    // The entry at 10 seconds is still pending, so the script is not finished.
    EXPECT_FALSE(backend->finished());
}

TEST_F(ScriptedInputTest, BadEntriesAreReportedAndSkipped) {
    struct Case {
        // The text of one element of the inputs array. It need not be an object, as the row with
        // 42 shows.
        const char* entry;
        // A fragment the logged error must contain, so the wording around it may change freely.
        const char* message;
    } cases[] = {
        {R"({"press": "trigger"})", "needs \"at\""},
        {R"({"at": -1, "press": "trigger"})", "\"at\" must be"},
        {R"({"frame": 0, "press": "trigger"})", "\"frame\" must be"},
        {R"({"at": 1, "frame": 2, "press": "trigger"})", "either \"at\" or \"frame\""},
        {R"({"at": 1, "press": "trigga"})", "unknown control \"trigga\""},
        {R"({"at": 1, "press": "key:Woo"})", "unknown key \"Woo\""},
        {R"({"at": 1, "press": "mouse:7"})", "unknown mouse button"},
        {R"({"at": 1})", "needs an action"},
        {R"({"at": 1, "press": "back", "tap": "back"})", "one input per entry"},
        {R"({"at": 1, "jump": true})", "unknown field \"jump\""},
        {R"({"at": 1, "rotation": [1, 2]})", "array of 3 numbers"},
        {R"({"at": 1, "controller": "middle"})", "a hand must be"},
        {R"({"at": 1, "press": "back", "hand": "left"})", "\"hand\" belongs to"},
        {R"(42)", "an input must be an object"},
        {R"({"at": 1, "rotation": [1e39, 0, 0]})", "too large for a float"},
        // Every number finite as a double but not as a float is refused.
        {R"({"at": 1, "rotation": [1e300, 0, 0]})", "\"rotation\" holds a number too large for a float"},
        {R"({"at": 1, "rotation": [0, 0, -1e300], "hand": "left"})", "\"rotation\" holds a number too large for a float"},
        {R"({"at": 1, "head": [0, 1e300, 0]})", "\"head\" holds a number too large for a float"},
        {R"({"at": 1, "mouseMove": [1e300, 0]})", "\"mouseMove\" holds a number too large for a float"},
        {R"({"at": 1, "mouseMove": [0, -3.5e38]})", "\"mouseMove\" holds a number too large for a float"},
        {R"({"at": 1, "mousePosition": [1e300, 0]})", "\"mousePosition\" holds a number too large for a float"},
        {R"({"at": 1, "touchpad": [0, 1e300]})", "\"touchpad\" holds a number too large for a float"},
        {R"({"at": 1e300, "press": "trigger"})", "\"at\" must be a number of seconds, 0 or more, that fits a float"},
        {R"({"frame": 1e300, "press": "trigger"})", "\"frame\" must be a whole number"},
        {R"({"at": 1, "aim": "nearest", "tag": "Zombie", "range": 1e300})", "\"range\" must be a number above 0 that fits a float"},
        {R"({"at": 1, "aim": "object", "name": "Rifle", "fire": true, "within": 1e300})", "\"within\" must be a number above 0 that fits a float"},
        {R"({"at": 1, "aim": "closest", "tag": "Zombie"})", "\"aim\" must be"},
        {R"({"at": 1, "aim": "nearest"})", "needs a \"tag\" or a \"type\""},
        {R"({"at": 1, "aim": "nearest", "tag": ""})", "a name or a list of names"},
        {R"({"at": 1, "aim": "nearest", "tag": ["Zombie", 3]})", "a name or a list of names"},
        {R"({"at": 1, "aim": "nearest", "type": "Zombiee"})", "unknown component type \"Zombiee\""},
        {R"({"at": 1, "aim": "nearest", "tag": "Zombie", "range": 0})", "\"range\" must be a number above 0"},
        {R"({"at": 1, "aim": "nearest", "tag": "Zombie", "turnRate": 1e40})", "\"turnRate\" must be a number above 0 that fits a float"},
        {R"({"at": 1, "aim": "nearest", "tag": "Zombie", "fire": "yes"})", "\"fire\" must be true, false or \"tap\""},
        {R"({"at": 1, "aim": "nearest", "tag": "Zombie", "within": 0.2})", "\"within\" belongs to a firing aim"},
        {R"({"at": 1, "aim": "nearest", "tag": "Zombie", "name": "Rifle"})", "\"name\" belongs to \"aim\": \"object\""},
        {R"({"at": 1, "aim": "object", "part": "Head", "name": "Rifle"})", "\"part\" belongs to \"aim\": \"nearest\""},
        {R"({"at": 1, "aim": "object"})", "needs the object's \"name\""},
        {R"({"at": 1, "aim": "none", "fire": true})", "takes no \"fire\""},
        {R"({"at": 1, "press": "trigger", "tag": "Zombie"})", "\"tag\" belongs to an \"aim\" input"},
        {R"({"at": 1, "press": "trigger", "optional": true})", "\"optional\" belongs to a \"click\""},
    };
    for (auto& c : cases) {
        // Each case expects exactly one error, so messages from the previous case must go first.
        log.Clear();
        // The good entry takes index 0 and the bad one index 1, which is why the errors are
        // expected to name inputs[1].
        const std::string doc = std::string(R"({"inputs": [{"frame": 1, "press": "trigger"}, )") + c.entry + "]}";
        auto b = ScriptedInputBackend::FromJson(doc, "bad.json");
        // A bad entry must not cost the whole script: a backend still comes back, holding the good
        // entry alone.
        ASSERT_TRUE(b) << c.entry;
        EXPECT_EQ(b->entries().size(), 1u) << c.entry;  // the good entry stays
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << c.entry;
        EXPECT_TRUE(log.Contains(LogLevel::Error, "bad.json: inputs[1]: ")) << c.entry;
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.message)) << c.entry << " / " << (log.Messages().empty() ? "" : log.Messages()[0]);
    }
}

TEST_F(ScriptedInputTest, UnreadableScriptsGiveNothingToPlay) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"inputs": [{"at": 1, "press": "trigger"})", "malformed input script"},
        {"", "malformed input script"},
        // Beyond a double: the parser throws out_of_range, not parse_error.
        {R"({"inputs": [{"at": 1e400, "press": "trigger"}]})", "malformed input script"},
        {R"([{"at": 1, "press": "trigger"}])", "an input script is an object with an \"inputs\" array"},
        {R"({"inputs": {}})", "an input script is an object with an \"inputs\" array"},
    };
    for (auto& c : cases) {
        log.Clear();
        // These faults concern the document, not one entry, so there is nothing to keep and the
        // result is null. The error carries the given name without an index.
        EXPECT_FALSE(ScriptedInputBackend::FromJson(c.text, "s.json")) << c.text;
        EXPECT_TRUE(log.Contains(LogLevel::Error, std::string("s.json: ") + c.message)) << c.text;
    }
    log.Clear();
    EXPECT_FALSE(ScriptedInputBackend::LoadFile("/nonexistent/dir/script.json"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot be opened"));
}

TEST_F(ScriptedInputTest, LoadsFromAFile) {
    const std::string path = ::testing::TempDir() + "shamble_input_script.json";
    {
        // The inner scope closes the stream, which flushes the text to disk before the loader
        // opens the file.
        std::ofstream out(path);
        out << R"({"inputs": [{"frame": 1, "tap": "back"}]})";
    }
    auto b = ScriptedInputBackend::LoadFile(path);
    // The file is removed before the assertion, so it does not stay behind when loading fails. By
    // then the loader has already read it.
    std::remove(path.c_str());
    ASSERT_TRUE(b);
    InputSystem::Get().AddBackend(std::move(b));
    Tick(1, kDt);
    EXPECT_TRUE(XRInput::GetDown(XRButton::Back));
}

}  // namespace

// A camera rig turned 30 degrees about y (the tracking space the controller's
// rotation is local to), with the right hand 1 unit up.
class AimTest : public ScriptedInputTest {
protected:
    // Belongs to the rig. Tests read its world position and forward axis to see where the
    // controller points.
    Transform* hand = nullptr;

    // The base setup runs first because Make needs the engine ready. With the rig yawed by 30
    // degrees, the hand starts at (0, 1, 0) facing roughly (0.5, 0, 0.87), so an aim that ignored
    // the rig's rotation would miss by those 30 degrees.
    void SetUp() override {
        ScriptedInputTest::SetUp();
        GameObject* rigObj = Make("Rig");
        rigObj->transform().SetRotation(math::Euler(0, 30, 0));
        XRCameraRig* rig = rigObj->AddComponent<XRCameraRig>();
        hand = rig->rightHandAnchor.Get();
        hand->SetLocalPosition(Vec3(0, 1, 0));
    }
    // Makes a bare object at a world position, with no renderer or collider, so a search by tag
    // needs nothing more than the tag.
    GameObject* Target(const char* name, Vec3 at, const char* tag = "Zombie") {
        GameObject* g = Make(name);
        g->SetTag(tag);
        g->transform().SetPosition(at);
        return g;
    }
    // Degrees between the hand's ray and the direction to `p`.
    float Off(Vec3 p) const { return math::Angle(hand->forward(), p - hand->position()); }
};

TEST_F(AimTest, NearestLiveTargetIsTurnedOntoAtTheTurnRate) {
    // From the hand at (0, 1, 0), Near is about 6.7 units away and Far about 20.1. Asleep at 3,
    // Dead at about 2.2 and Other at 1.5 are all closer, so each would win if its activity, layer
    // or tag were not checked.
    const Vec3 nearer(-3, 1, 6), farther(-2, 1, 20), off(0, 1, 3);
    Target("Near", nearer);
    Target("Far", farther);
    Target("Asleep", off)->SetActive(false);  // nearest of all, but not live
    Target("Dead", Vec3(1, 1, 2))->SetLayer(2);  // rays pass through it
    Target("Other", Vec3(0, 1, 1.5f), "Untagged");
    ASSERT_TRUE(Install(R"({"inputs": [
        {"frame": 1, "controller": "right"},
        {"frame": 1, "aim": "nearest", "tag": "Zombie", "turnRate": 100}
    ]})"));
    // Near lies about 26.6 degrees to the left and the hand starts 30 degrees to the right, which
    // leaves some 56.6 degrees to turn. At 10 degrees a frame that is five full steps and a last
    // one of 6.6.
    float last = Off(nearer);
    ASSERT_GT(last, 20.0f);
    int frames = 0;
    // The limit of 50 frames ends the loop if the hand never arrives, so the check after it fails
    // instead of hanging.
    while (Off(nearer) > 0.01f && frames < 50) {
        Tick(1, kDt);
        ++frames;
        const float now = Off(nearer);
        EXPECT_GE(last - now, -1e-3f);         // only ever closer...
        EXPECT_LE(last - now, 10.0f + 1e-3f);  // ...at 100 degrees a second
        last = now;
    }
    EXPECT_LT(Off(nearer), 0.01f) << frames;
    EXPECT_GT(frames, 2);
    EXPECT_TRUE(backend->hasAimTarget());
    // The nearer one dies: the aim moves on to the other.
    Engine::Destroy(Engine::Get().Find("Near"));
    // Far is about 21 degrees from where the hand now points, roughly three frames of turning, so
    // 30 frames leave plenty of room.
    Tick(30, kDt);
    EXPECT_LT(Off(farther), 0.01f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(AimTest, PartTypeAndRangeChooseTheAimPoint) {
    GameObject* z = Make("Walker");
    z->transform().SetPosition(Vec3(0, 0, 8));
    z->AddComponent<MeshRenderer>();  // found as a "Renderer", its registered base
    // The head sits two levels below the walker, so the part search has to go deeper than direct
    // children. The offsets add up to a head position of (0, 1.6, 8).
    GameObject* body = Make("Hips", z);
    body->transform().SetLocalPosition(Vec3(0, 1, 0));
    GameObject* head = Make("Head", body);
    head->transform().SetLocalPosition(Vec3(0, 0.6f, 0));
    GameObject* far = Make("FarWalker");
    far->transform().SetPosition(Vec3(0, 0, 40));
    far->AddComponent<MeshRenderer>();
    // "type" takes one name or a list. The later aims replace the earlier ones on frames 20 and
    // 21, which the tick counts below are matched to.
    ASSERT_TRUE(Install(R"({"inputs": [
        {"frame": 1, "controller": "right"},
        {"frame": 1, "aim": "nearest", "type": "Renderer", "part": "Head"},
        {"frame": 20, "aim": "nearest", "type": ["MeshRenderer"], "part": "Head", "range": 5},
        {"frame": 21, "aim": "nearest", "type": "Renderer", "part": "Head", "range": 50}
    ]})"));
    Tick(19, kDt);
    // The aim point is the named part's position, not the origin of the object that matched the
    // type.
    EXPECT_EQ(backend->aimTarget(), head->transform().position());
    EXPECT_LT(Off(head->transform().position()), 0.01f);
    // Frame 20 brings in the range of 5. The walker is about 8 units from the hand, so the target
    // held until now is dropped.
    Tick(1, kDt);
    EXPECT_FALSE(backend->hasAimTarget());  // nothing within 5 units: nothing to aim at
    // Without its head (the object switched off) the zombie itself is aimed at.
    head->SetActive(false);
    Tick(1, kDt);
    // A range of 50 takes in both walkers, at about 8 and 40 units, and the nearer one wins. A
    // missing part does not rule it out.
    EXPECT_TRUE(backend->hasAimTarget());
    EXPECT_EQ(backend->aimTarget(), z->transform().position());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(AimTest, FiringAimHoldsTheTriggerOnlyWhileOnTarget) {
    GameObject* t = Target("Zombie", Vec3(-0.8716f, 1, 9.9619f));  // 35 degrees off the hand
    GameObject* pickup = Target("RiflePickup", Vec3(0, 1, 10), "Untagged");
    // The trigger belongs to the firing aim, so no entry presses or releases it explicitly.
    ASSERT_TRUE(Install(R"({"inputs": [
        {"frame": 1, "controller": "right"},
        {"frame": 1, "aim": "nearest", "tag": "Zombie", "turnRate": 100, "fire": true, "within": 0.05},
        {"frame": 30, "aim": "object", "name": "RiflePickup"},
        {"frame": 40, "aim": "none"}
    ]})"));
    std::string trace;
    probe->sample = [] { return std::string(1, XRInput::Get(XRButton::IndexTrigger) ? 'F' : '.'); };
    // The 35 degrees take three frames of 10 and one of 5. The trace therefore has three dots,
    // then fire on frames 4 to 12.
    Tick(12, kDt);
    // The target vanishes for frames 13 and 14, which have to show the trigger up.
    t->SetActive(false);
    Tick(2, kDt);
    t->SetActive(true);
    // The hand has stayed on the target's direction, so firing resumes without another turn. These
    // 15 ticks end on frame 29, just before the next aim takes effect.
    Tick(15, kDt);
    for (auto& f : probe->seen) trace += f;
    // Off target while turning, firing once on it, released when it is gone.
    EXPECT_EQ(trace.substr(0, 14), std::string("...FFFFFFFFF..")) << trace;
    EXPECT_TRUE(XRInput::Get(XRButton::IndexTrigger));
    Tick(1, kDt);  // frame 30: the new aim does not fire, so the trigger comes up
    EXPECT_FALSE(XRInput::Get(XRButton::IndexTrigger));
    EXPECT_TRUE(XRInput::GetUp(XRButton::IndexTrigger));
    Tick(9, kDt);
    EXPECT_LT(Off(pickup->transform().position()), 0.01f);
    // This happens before frame 40. An aim that was still active would swing the hand toward +x,
    // so staying on (0, 1, 10) proves that "none" ended the tracking.
    pickup->transform().SetPosition(Vec3(10, 1, 0));
    Tick(5, kDt);  // "none": the hand stays where it was
    EXPECT_LT(Off(Vec3(0, 1, 10)), 0.01f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(AimTest, TappingFirePressesAndLetsGoInTurnWhileOnTarget) {
    Target("Zombie", Vec3(0, 1, 10));
    ASSERT_TRUE(Install(R"({"inputs": [
        {"frame": 1, "controller": "right"},
        {"frame": 1, "aim": "nearest", "tag": "Zombie", "turnRate": 100, "fire": "tap"}
    ]})"));
    probe->sample = [] {
        // A press is tested first, so 'H' would appear only if the trigger stayed down into a
        // second frame, which a tapping aim must not do.
        return std::string(1, XRInput::GetDown(XRButton::IndexTrigger) ? 'D' : XRInput::Get(XRButton::IndexTrigger) ? 'H' : '.');
    };
    Tick(9, kDt);  // 30 degrees to turn: on target from the third frame
    std::string trace;
    for (auto& f : probe->seen) trace += f;
    // Turning 10 degrees a frame covers the 30 degrees by frame 3. From there presses fall on
    // frames 3, 5, 7 and 9, with a released frame between each pair so that every press counts as
    // new.
    EXPECT_EQ(trace, "..D.D.D.D") << trace;
}
