/*
 * Feeds controllers, animation clips and scenes written as inline JSON through the loaders, then
 * drives the resulting components with fixed time steps and compares state, length and movement
 * with values worked out by hand. Faulty data has to cost exactly one error that names its cause,
 * and what is left has to keep running. The fixture's log is shared by all steps of a test, so
 * error counts add up until it is cleared. The last tests cover loading by asset name and building
 * a whole scene with bones and clips.
 */
#include "AnimTestSupport.h"
#include "engine/data/Reflection.h"
#include "EngineFixture.h"

#include "engine/anim/AnimService.h"
#include <cmath>

using namespace engine;
using namespace anim_test;

namespace {

class ControllerDataTest : public shamble_test::EngineTest {};

// Wraps one state list and transition list in a controller with a few parameters.
std::string With(const std::string& states, const std::string& transitions = "[]") {
    // The pieces are pasted in as raw JSON text, so a caller can hand over broken data and only
    // the loader judges it. The entry state is fixed to "A", which means a state list without an
    // "A" would bring a second error of its own.
    return R"({"parameters": [{"name": "Go", "type": "bool"}, {"name": "Blend", "type": "float"}, {"name": "Hit", "type": "trigger"}],
               "layers": [{"entry": "A", "states": )" +
           states + R"(, "transitions": )" + transitions + "}]}";
}
// A loops and B plays once, both one second long. The transition cases share this pair so that the
// transition is the only thing wrong in them.
const std::string kTwo = R"([{"name": "A", "clip": {"length": 1, "loop": true}}, {"name": "B", "clip": {"length": 1}}])";

TEST_F(ControllerDataTest, BadControllersLogOneClearErrorAndStillRun) {
    struct Case {
        const char* label;
        std::string json;
        const char* error;  // a fragment of the one error
    };
    // Each row may hold one fault only, because the loop demands exactly one error per row. Rows
    // that need a different parameter list, entry or layer spell out the whole JSON instead of
    // calling With.
    const Case cases[] = {
        {"unknown parameter in a condition", With(kTwo, R"([{"from": "A", "to": "B", "conditions": [{"parameter": "Nope"}]}])"),
         "unknown parameter \"Nope\" in a condition"},
        {"transition to a missing state", With(kTwo, R"([{"from": "A", "to": "Ghost", "conditions": [{"parameter": "Go"}]}])"),
         "transition to missing state \"Ghost\""},
        {"transition from a missing state", With(kTwo, R"([{"from": "Ghost", "to": "B"}])"), "transition from missing state \"Ghost\""},
        {"zero-length clip", With(R"([{"name": "A", "clip": {"name": "stand", "length": 0, "loop": true}}])"),
         "clip \"stand\" has length 0"},
        {"negative clip length", With(R"([{"name": "A", "clip": {"length": -2}}])"), "has length -2"},
        {"blend tree without children", With(R"([{"name": "A", "blendTree": {"parameter": "Blend", "children": []}}])"),
         "has no children"},
        {"blend tree on a bool", With(R"([{"name": "A", "blendTree": {"parameter": "Go", "children": [{"threshold": 0, "clip": {"length": 1}}]}}])"),
         "parameter \"Go\" used as blend parameter must be a float"},
        {"condition mode that does not fit", With(kTwo, R"([{"from": "A", "to": "B", "conditions": [{"parameter": "Blend", "mode": "equals", "value": 1}]}])"),
         "mode \"equals\" does not apply to parameter \"Blend\""},
        {"unknown behaviour type", With(R"([{"name": "A", "behaviours": [{"type": "NoSuchBehaviour"}]}])"),
         "unknown behaviour type \"NoSuchBehaviour\""},
        {"behaviour field of the wrong type", With(R"([{"name": "A", "behaviours": [{"type": "TraceBehaviour", "fields": {"tag": 5}}]}])"),
         "/tag: expected a string"},
        {"unknown behaviour field", With(R"([{"name": "A", "behaviours": [{"type": "TraceBehaviour", "fields": {"colour": "red"}}]}])"),
         "unknown field \"colour\" of TraceBehaviour"},
        {"record that is not a behaviour", With(R"([{"name": "A", "behaviours": [{"type": "HumanBoneBinding"}]}])"),
         "\"HumanBoneBinding\" is not a state machine behaviour"},
        {"missing entry state", R"({"layers": [{"entry": "Nowhere", "states": [{"name": "A"}]}]})", "entry state \"Nowhere\" does not exist"},
        {"state declared twice", With(R"([{"name": "A"}, {"name": "A"}])"), "state \"A\" is declared twice"},
        {"layer without states", R"({"layers": [{"states": []}]})", "has no states"},
        {"unknown parameter type", R"({"parameters": [{"name": "X", "type": "vector"}], "layers": [{"states": [{"name": "A"}]}]})",
         "has type \"vector\""},
        {"speed multiplier that does not exist", With(R"([{"name": "A", "speedParameter": "Fast"}])"), "unknown parameter \"Fast\""},
        {"wrong value type", With(R"([{"name": "A", "speed": "fast"}])"), "\"speed\" must be a number"},
        {"number too large for a float", With(R"([{"name": "A", "clip": {"length": 1e300}}])"), "\"length\" is out of range"},
        {"integer default out of range", R"({"parameters": [{"name": "N", "type": "int", "default": 99999999999}], "layers": [{"states": [{"name": "A"}]}]})",
         "default of parameter \"N\" does not fit"},
        {"malformed file", R"({"layers": [{"states": [)", "malformed JSON"},
        {"not an object", R"([1, 2])", "must hold a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        log.Clear();
        auto controller = Controller(c.json, "bad.json");
        // A wrong count ends the whole test, so later rows are not run. The message guards against
        // an empty log, since zero errors is one of the ways this can fail.
        ASSERT_EQ(log.Count(LogLevel::Error), 1) << (log.Messages().empty() ? "" : log.Messages().front());
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.error)) << log.Messages().front();
        EXPECT_TRUE(log.Contains(LogLevel::Error, "bad.json")) << "names the file";
        // Whatever survived runs without a crash or a non-finite time.
        GameObject* go = Make("Z");
        auto* a = go->AddComponent<Animator>();
        a->SetController(controller);
        // Several rows declare no parameters at all, yet the error count checked after the ticks
        // must still be 1. Setting a parameter that the controller lacks must therefore not log an
        // error.
        a->SetBool("Go", true);
        a->SetTrigger("Hit");
        a->SetFloat("Blend", 0.5f);
        // Three seconds in all, enough to carry a one-second clip past its end or through several
        // loops, where a bad length would show up in the normalized time.
        Tick(30, 0.1f);
        const AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
        EXPECT_TRUE(std::isfinite(info.normalizedTime));
        EXPECT_TRUE(std::isfinite(go->transform().position().x));
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << "running adds no errors";
        // Removed at once so that this row's animator is not ticked along with the next row's,
        // whose error count starts from zero.
        Engine::DestroyImmediate(go);
    }
}

TEST_F(ControllerDataTest, BadClipsAndEmptyBlendTreesPlayAsOneSecond) {
    // Three ways to have no usable length: a clip of length 0, a blend tree without children and a
    // state with no motion at all. All of them must fall back to one second, so nothing divides by
    // zero.
    for (const char* states : {R"([{"name": "A", "clip": {"length": 0, "loop": true}}])",
                               R"([{"name": "A", "blendTree": {"parameter": "Blend", "children": []}}])",
                               R"([{"name": "A"}])"}) {
        auto* a = Make("Z")->AddComponent<Animator>();
        a->SetController(Controller(With(states)));
        // Five steps of 0.125 s make 0.625 s, and divided by the fallback length of 1 that is
        // 0.625. The very first tick after SetController already counts in full.
        Tick(5, 0.125f);
        EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.625f) << states;
        EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).length, 1.0f) << states;
    }
}

TEST_F(ControllerDataTest, BlendTreeMixesLengthAndRootSpeedByItsParameter) {
    // The child with threshold 2 is listed before the one with threshold 0, so the result must not
    // depend on the children being given in ascending order.
    auto controller = Controller(With(R"([{"name": "A", "blendTree": {"parameter": "Blend", "children": [
        {"threshold": 2, "clip": {"length": 3, "loop": true, "forwardSpeed": 3}},
        {"threshold": 0, "clip": {"length": 1, "loop": true, "forwardSpeed": 1}}]}}])"));
    GameObject* go = Make("Z");
    auto* a = go->AddComponent<Animator>();
    a->SetController(controller);
    struct Row {
        float blend, length, speed;
    };
    // Between the thresholds the mix is linear: at 0.5 the weights are 0.75 and 0.25, so length
    // and speed are both 0.75 * 1 + 0.25 * 3 = 1.5. At -1 and 7 the nearest child is used alone,
    // without extrapolating.
    for (Row r : {Row{-1, 1, 1}, Row{0, 1, 1}, Row{0.5f, 1.5f, 1.5f}, Row{1, 2, 2}, Row{2, 3, 3}, Row{7, 3, 3}}) {
        a->SetFloat("Blend", r.blend);
        // The new parameter value shows in length and root motion only after a tick. That tick
        // moves speed * 0.125, for example 0.1875 at a blend of 0.5.
        Tick(1, 0.125f);
        EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).length, r.length) << r.blend;
        EXPECT_NEAR(glm::length(a->deltaPosition()), r.speed * 0.125f, 1e-5f) << r.blend;
    }
}

TEST_F(ControllerDataTest, ControllersLoadByNameOnceAndRefuseUnsafeNames) {
    auto first = AnimatorController::Load("tests/AnimTestWalker");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), "tests/AnimTestWalker");
    EXPECT_EQ(AnimatorController::Load("tests/AnimTestWalker"), first) << "cached";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);

    // Named on the component, the controller is loaded when the animator is created.
    GameObject* go = Make("Walker");
    // The component is added while the object is inactive, which leaves time to set
    // controllerName. Activating the object then triggers the load; on an active object the name
    // would come too late.
    go->SetActive(false);
    auto* a = go->AddComponent<Animator>();
    a->controllerName = "tests/AnimTestWalker";
    go->SetActive(true);
    // Compares pointers, so loading through the component must go through the same cache as the
    // direct Load above.
    EXPECT_EQ(a->controller(), first);
    a->SetController(Controller(R"({"layers": [{"states": [{"name": "A"}]}]})"));
    EXPECT_EQ(a->controllerName, "") << "a controller made in code has no asset name";
    a->SetController(first);
    EXPECT_EQ(a->controllerName, "tests/AnimTestWalker") << "copies of the object load the same asset";
    a->SetBool("IsWalking", true);
    Tick(3, 0.125f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Walk"));

    EXPECT_EQ(AnimatorController::Load("NoSuchController"), nullptr);
    // The second failed load again returns null but stays silent, so the error count below is 1
    // and not 2.
    EXPECT_EQ(AnimatorController::Load("NoSuchController"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 1) << "a missing name is reported once";
    EXPECT_TRUE(log.Contains("\"NoSuchController\" not found"));

    for (const char* bad : {"../scenes/Main", "/etc/passwd", "tests/../../x", "a\\b", "", "tests/", "C:/x"}) {
        log.Clear();
        // On the first pass the animator still holds the walker controller, so a refused name must
        // also drop the current controller instead of leaving it running. Unlike a missing name, a
        // refused one is checked for an error of its own each time.
        EXPECT_FALSE(a->SetController(bad)) << bad;
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << bad;
        EXPECT_TRUE(log.Contains("is not allowed")) << bad;
        EXPECT_FALSE(a->hasController());
    }
}

}  // namespace

#include "engine/anim/Animation.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"

namespace {

TEST_F(ControllerDataTest, SceneFilesDeclareAnimatorsBonesAndClips) {
    // Bone paths start below the object that holds the Animator, so they begin with "Armature" and
    // not with "Model". The bones are declared as children after the component that refers to
    // them, so the paths have to resolve once the hierarchy exists.
    auto doc = Assets::ParseJson(R"({"objects": [
        {"name": "Model", "components": [{"type": "Animator", "fields": {
            "controller": "tests/AnimTestWalker", "cullingMode": "CullUpdateTransforms", "applyRootMotion": false,
            "humanBones": [{"bone": "Hips", "path": "Armature/Hips"}, {"bone": "Head", "path": "Armature/Hips/Head"}]}}],
         "children": [{"name": "Armature", "children": [{"name": "Hips", "children": [{"name": "Head"}]}]}]},
        {"name": "Pistol", "components": [{"type": "Animation", "fields": {
            "clip": "Ready", "clips": [{"name": "Fire", "length": 0.4}, {"name": "Ready", "length": 1, "wrapMode": "Loop"},
                                       {"name": "RifleSprinting", "length": 0.8, "speed": -1.5, "layer": 1}]}}]}]})",
                                 "inline");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(SceneFile::Build(*doc, "inline", engine().activeScene()));
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << (log.Messages().empty() ? "" : log.Messages().front());

    auto* a = engine().FindFirst<Animator>();
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->hasController());
    EXPECT_EQ(a->controller()->name(), "tests/AnimTestWalker");
    EXPECT_EQ(a->cullingMode, AnimatorCullingMode::CullUpdateTransforms);
    EXPECT_FALSE(a->applyRootMotion);
    // Head sits one level below Hips, so this passes only if the full path is followed; the name
    // check then confirms which object it reached.
    ASSERT_NE(a->GetBoneTransform(HumanBodyBones::Head), nullptr);
    EXPECT_EQ(a->GetBoneTransform(HumanBodyBones::Head)->gameObject().name(), "Head");

    auto* anim = engine().FindFirst<Animation>();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->clipCount(), 3);
    // "Ready" is second in the list, so it is the "clip" field that picks the default and not the
    // order of the clips.
    EXPECT_TRUE(anim->IsPlaying("Ready")) << "the default clip plays automatically";
    // A negative speed must come through loading unchanged and not be clamped or turned positive.
    EXPECT_FLOAT_EQ(anim->GetState("RifleSprinting")->speed, -1.5f);
    EXPECT_EQ(anim->GetState("RifleSprinting")->layer, 1);
    EXPECT_FLOAT_EQ(anim->GetState("Fire")->length(), 0.4f);
}

}  // namespace
