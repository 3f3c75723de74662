/*
 * Checks the button, slider, image and text components, and that the UI types can be filled from
 * JSON by type name. A button click runs the calls stored in `onClick` first and then the
 * listeners added in code, and the tests change or destroy the button in the middle of that run.
 * Slider tests follow clamping and notification, image tests follow who owns a material, and the
 * last test takes each type through lookup, creation and field reading.
 */
#include "EngineFixture.h"

#include "engine/data/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UI.h"
#include <string>
#include <vector>

using namespace engine;

namespace {

using WidgetTest = shamble_test::EngineTest;

TEST_F(WidgetTest, ListenersAddedOrRemovedDuringAClick) {
    // A removal counts at once, even within the running click, so a removed second listener stays
    // silent. An addition waits for the next click: "new" is missing from the first list and
    // present in the second.
    struct Case {
        const char* name;
        // What the first listener does to the list while the click runs.
        std::function<void(Button&, std::vector<std::string>&, int second)> during;
        std::vector<std::string> firstClick, secondClick;
    } cases[] = {
        {"nothing", [](Button&, std::vector<std::string>&, int) {}, {"1", "2"}, {"1", "2"}},
        {"removes the next one", [](Button& b, std::vector<std::string>&, int second) { b.RemoveListener(second); },
         {"1"}, {"1"}},
        {"removes itself", [](Button& b, std::vector<std::string>&, int) { b.RemoveListener(1); }, {"1", "2"}, {"2"}},
        {"adds one", [](Button& b, std::vector<std::string>& calls, int) { b.AddListener([&calls] { calls.push_back("new"); }); },
         {"1", "2"}, {"1", "2", "new"}},
        {"clears all", [](Button& b, std::vector<std::string>&, int) { b.RemoveAllListeners(); }, {"1"}, {}},
    };
    for (auto& c : cases) {
        auto* b = Make("Button")->AddComponent<Button>();
        std::vector<std::string> calls;
        int second = 0;
        // Lets `during` act in the first click alone, so the second click shows the list that
        // resulted.
        bool once = false;
        // `second` is captured by reference because its id does not exist yet; it is set below,
        // before the first click.
        const int first = b->AddListener([&] {
            calls.push_back("1");
            if (!once) {
                once = true;
                c.during(*b, calls, second);
            }
        });
        // The "removes itself" case passes the literal id 1, so ids must start at 1 for each new
        // button.
        ASSERT_EQ(first, 1);
        second = b->AddListener([&] { calls.push_back("2"); });
        EXPECT_TRUE(b->Click());
        EXPECT_EQ(calls, c.firstClick) << c.name;
        calls.clear();
        b->Click();
        EXPECT_EQ(calls, c.secondClick) << c.name;
        Engine::DestroyImmediate(&b->gameObject());
    }
}

TEST_F(WidgetTest, SceneCallsRunBeforeRunTimeListeners) {
    auto* go = Make("Start");
    auto* label = go->AddComponent<Text>();
    auto* b = go->AddComponent<Button>();
    // A stored call names its target object, component type, method and argument.
    b->onClick.calls.push_back({go, "Text", "SetText", std::string("clicked")});
    std::string seen;
    // The label is read at the moment the listener runs, so seeing "clicked" proves that the
    // stored call came first.
    b->AddListener([&] { seen = label->text; });
    EXPECT_TRUE(UI::Click("Start"));
    EXPECT_EQ(seen, "clicked");
}

TEST_F(WidgetTest, OnlyAnInteractableEnabledActiveButtonTakesAClick) {
    auto* go = Make("Quit");
    auto* b = go->AddComponent<Button>();
    int clicks = 0;
    b->AddListener([&] { ++clicks; });
    struct Case {
        const char* name;
        bool interactable, enabled, active;
        bool taken;
    } cases[] = {{"normal", true, true, true, true},
                 {"not interactable", false, true, true, false},
                 {"disabled", true, false, true, false},
                 {"inactive object", true, true, false, false}};
    for (auto& c : cases) {
        b->interactable = c.interactable;
        b->SetEnabled(c.enabled);
        go->SetActive(c.active);
        clicks = 0;
        // Counter and log start empty for each case, so a refused click must account for exactly
        // one warning and no listener call.
        log.Clear();
        EXPECT_EQ(UI::Click("Quit"), c.taken) << c.name;
        EXPECT_EQ(clicks, c.taken ? 1 : 0) << c.name;
        EXPECT_EQ(log.Count(LogLevel::Warning), c.taken ? 0 : 1) << c.name;
    }
    log.Clear();
    EXPECT_FALSE(UI::Click("NoSuchButton"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "No active button \"NoSuchButton\""));
}

TEST_F(WidgetTest, ADestroyingSceneCallStopsTheListeners) {
    auto* go = Make("Once");
    auto* b = go->AddComponent<Button>();
    // This call switches the button's own object off, yet the click goes on to the listener, which
    // is counted once.
    b->onClick.calls.push_back({go, "GameObject", "SetActive", false});
    int clicks = 0;
    b->AddListener([&] {
        ++clicks;
        // Destroys the button while its Click is still running, so Click must finish and return
        // true without using the button again.
        Engine::DestroyImmediate(go);
    });
    EXPECT_TRUE(b->Click());
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetTest, SliderKeepsItsValueInRangeAndTellsChanges) {
    auto* s = Make("Bar")->AddComponent<Slider>();
    std::vector<float> told;
    s->AddListener([&](float v) { told.push_back(v); });
    // The slider starts with the range 0 to 1, so 1.7 becomes 1 and -3 becomes 0. The silent 0.25
    // is stored but not told, and NAN is ignored, leaving that 0.25 in place.
    struct Step {
        float set;
        bool notify;
        float value;
    } steps[] = {{0.5f, true, 0.5f}, {0.5f, true, 0.5f}, {1.7f, true, 1.0f}, {-3, true, 0},
                 {0.25f, false, 0.25f}, {NAN, true, 0.25f}};
    for (auto& st : steps) {
        if (st.notify)
            s->SetValue(st.set);
        else
            s->SetValueWithoutNotify(st.set);
        EXPECT_FLOAT_EQ(s->value(), st.value) << st.set;
    }
    EXPECT_EQ(told, (std::vector<float>{0.5f, 1.0f, 0.0f}));  // unchanged values are not told

    s->SetRange(0, 100);
    s->wholeNumbers = true;
    // Whole numbers round to the nearest: 42.6 becomes 43, which is 0.43 of the range 0 to 100.
    s->SetValue(42.6f);
    EXPECT_FLOAT_EQ(s->value(), 43);
    EXPECT_FLOAT_EQ(s->normalizedValue(), 0.43f);
    // A minimum above the maximum is refused with one error, and the old range stays.
    s->SetRange(10, 5);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_FLOAT_EQ(s->maxValue(), 100);
    s->SetRange(0, 10);  // the value moves into the new range
    EXPECT_FLOAT_EQ(s->value(), 10);
}

TEST_F(WidgetTest, ImageMaterialSharedOwnedOrDefault) {
    auto* img = Make("Flash")->AddComponent<Image>();
    ASSERT_NE(img->materialForRendering(), nullptr);
    EXPECT_EQ(img->materialForRendering()->shader()->name(), "UI/Default");
    // `material()` returns what was assigned, here nothing, while `materialForRendering()` falls
    // back to the default.
    EXPECT_EQ(img->material(), nullptr);

    Material shared(std::string_view("UI/Default"), "Shared");
    img->SetMaterial(&shared);
    EXPECT_EQ(img->materialForRendering(), &shared);
    EXPECT_FALSE(img->ownsMaterial());

    // A per-image copy with its own depth test, owned by the image.
    auto copy = Material::Instantiate(*img->materialForRendering());
    copy->SetInt("_ZTest", 8);
    // Taken before the move, which empties `copy`. The Ref turns false once the material is freed,
    // and that is how the test sees the release.
    Ref<Material> copyRef = copy.get();
    img->TakeMaterial(std::move(copy));
    EXPECT_TRUE(img->ownsMaterial());
    EXPECT_EQ(img->materialForRendering()->GetInt("_ZTest"), 8);
    // Changing the copy must not reach the shared material, which still has its own value 4.
    EXPECT_EQ(shared.GetInt("_ZTest"), 4);
    img->SetMaterial(&shared);  // replacing it frees the copy
    EXPECT_FALSE(copyRef);

    img->TakeMaterial(Material::Instantiate(shared));
    Ref<Material> second = img->material();
    Engine::DestroyImmediate(&img->gameObject());
    // The tick lets any release put off to the end of the frame happen before the check.
    Tick();
    EXPECT_FALSE(second);
}

TEST_F(WidgetTest, WidgetsAreRegisteredForSceneFiles) {
    struct Case {
        const char* type;
        const char* json;
    } cases[] = {
        {"Button", R"({"interactable": false, "onClick": []})"},
        {"Text", R"({"text": "100%", "fontSize": 20, "color": [1, 0, 0, 1]})"},
        {"Slider", R"({"minValue": 0, "maxValue": 1, "value": 0.5, "wholeNumbers": false, "onValueChanged": []})"},
        {"Image", R"({"sprite": "blood", "fillAmount": 0.5, "color": [1, 1, 1, 0], "raycastTarget": false})"},
        {"RectTransform", R"({"size": [200, 40], "pivot": [0, 0.5]})"},
        {"UIElement", R"({"elementName": "Main Menu", "category": "VRMenu", "fadeTime": 0.3})"},
        {"UIRaycaster", R"({})"},
        {"XRInputModule", R"({"cursor": null})"},
    };
    auto* go = Make("Widgets");
    // All the components go onto one object, one of each type, so the typed lookups at the end
    // find exactly the component read here.
    for (auto& c : cases) {
        const TypeInfo* info = TypeRegistry::Find(c.type);
        ASSERT_NE(info, nullptr) << c.type;
        Component* comp = AddComponentByName(go, c.type);
        ASSERT_NE(comp, nullptr) << c.type;
        ReadContext ctx("widgets.json");
        // Refuses every reference, so the JSON above must read without needing one; the null
        // cursor has to count as no object rather than an error.
        ctx.resolve = [](const Json&, std::string& why) -> Object* {
            why = "no references here";
            return nullptr;
        };
        EXPECT_TRUE(info->ReadFields(info->fromComponent(comp), Json::parse(c.json), ctx)) << c.type;
        // Work put off during reading may still report errors, so it runs before they are counted.
        ctx.RunDeferred();
        EXPECT_EQ(ctx.errors(), 0) << c.type;
    }
    // Reads values back through the typed components, to show that the fields were stored and not
    // just accepted.
    EXPECT_EQ(go->GetComponent<Text>()->text, "100%");
    EXPECT_FLOAT_EQ(go->GetComponent<Slider>()->value(), 0.5f);
    EXPECT_FALSE(go->GetComponent<Button>()->interactable);
}

}  // namespace
