/*
 * Checks showing, hiding and fading of named UI elements through the static `UIScreens` calls. The
 * fixture creates three elements, one shown and two inactive; a test asks for a change by name and
 * category, ticks 0.05 s frames, then compares visibility, the object's active state and alpha.
 * Visibility follows the request at once, while an animated hide leaves the object active until
 * its fade has run.
 */
#include "EngineFixture.h"

#include "engine/core/Time.h"
#include "engine/ui/UIElement.h"
#include "engine/ui/UIScreens.h"

using namespace engine;

namespace {

// The 0.2 s fades take four of these frames; tests tick five to be past the end.
constexpr float kDt = 0.05f;

// Screens as a level would hold them: "Main Menu" shown, "Game Lose" hidden
// (inactive) in "VRMenu"; "Loading" hidden in "PopupOverlay".
class UIScreensTest : public shamble_test::EngineTest {
protected:
    UIScreensTest() {
        mainMenu = Add("Main Menu", "VRMenu", true);
        lose = Add("Game Lose", "VRMenu", false);
        loading = Add("Loading", "PopupOverlay", false);
    }
    // `UIScreens` looks elements up by `elementName` and `category`, not by the object's name. The
    // component is filled in while the object is active, and a hidden element is switched off
    // last.
    UIElement* Add(const char* name, const char* category, bool shown) {
        auto* go = Make(std::string(category) + "/" + name);
        auto* e = go->AddComponent<UIElement>();
        e->elementName = name;
        e->category = category;
        e->fadeTime = 0.2f;
        go->SetActive(shown);
        return e;
    }
    UIElement *mainMenu, *lose, *loading;
};

TEST_F(UIScreensTest, ShowAndHideVisibilityTable) {
    // An animated hide is the case where the two at-once columns differ: the element no longer
    // counts as visible, but its object must stay active to draw the fade.
    struct Case {
        const char* name;
        const char* element;
        const char* category;
        bool show, instant;
        bool visibleAtOnce, activeAtOnce;
        bool visibleAfter, activeAfter;  // after the fade has run
    } cases[] = {
        {"show hidden, animated", "Game Lose", "VRMenu", true, false, true, true, true, true},
        {"show hidden, instant", "Loading", "PopupOverlay", true, true, true, true, true, true},
        {"hide shown, animated", "Main Menu", "VRMenu", false, false, false, true, false, false},
        {"hide shown, instant", "Main Menu", "VRMenu", false, true, false, false, false, false},
        {"show shown", "Main Menu", "VRMenu", true, false, true, true, true, true},
        {"hide hidden", "Game Lose", "VRMenu", false, false, false, false, false, false},
    };
    for (auto& c : cases) {
        // Fresh state for each case.
        mainMenu->Show(true);
        // Instant changes leave no fade running from the previous case.
        lose->Hide(true);
        loading->Hide(true);
        // at(0) throws if the lookup finds nothing, so a missing element fails the test instead of
        // reading past an empty list.
        UIElement* e = UIScreens::Find(c.element, c.category).at(0);
        if (c.show)
            UIScreens::Show(c.element, c.category, c.instant);
        else
            UIScreens::Hide(c.element, c.category, c.instant);
        EXPECT_EQ(UIScreens::IsVisible(c.element, c.category), c.visibleAtOnce) << c.name;
        EXPECT_EQ(e->gameObject().activeSelf(), c.activeAtOnce) << c.name;
        Tick(5, kDt);  // 0.25 s: every fade is over
        EXPECT_EQ(UIScreens::IsVisible(c.element, c.category), c.visibleAfter) << c.name;
        EXPECT_EQ(e->gameObject().activeSelf(), c.activeAfter) << c.name;
        EXPECT_FLOAT_EQ(e->alpha, c.visibleAfter ? 1.0f : 0.0f) << c.name;
        EXPECT_EQ(log.Count(LogLevel::Warning), 0) << c.name;
    }
}

TEST_F(UIScreensTest, FadesRunOnRealTimeWhileThePauseHoldsTheGame) {
    Time::SetTimeScale(0);
    UIScreens::Show("Loading", "PopupOverlay");
    // Show sets the fade going from alpha 0; the value moves with the next tick.
    EXPECT_FLOAT_EQ(loading->alpha, 0);
    Tick(2, kDt);
    // After 0.1 s of the 0.2 s fade the alpha is somewhere between; the loose bounds leave room
    // for an eased curve. With time scale 0, scaled time would have kept it at 0.
    EXPECT_GT(loading->alpha, 0.3f);
    EXPECT_LT(loading->alpha, 1.0f);
    EXPECT_TRUE(loading->IsAnimating());
    Tick(3, kDt);
    EXPECT_FLOAT_EQ(loading->alpha, 1);
    EXPECT_FALSE(loading->IsAnimating());
}

TEST_F(UIScreensTest, ShowDuringAHideTurnsBackFromTheCurrentAlpha) {
    UIScreens::Hide("Main Menu", "VRMenu");
    // Stops halfway through the hide, so the show starts from a partial alpha.
    Tick(2, kDt);
    const float mid = mainMenu->alpha;
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 1);
    UIScreens::Show("Main Menu", "VRMenu");
    EXPECT_TRUE(UIScreens::IsVisible("Main Menu", "VRMenu"));
    Tick(1, kDt);
    EXPECT_GT(mainMenu->alpha, mid);
    // Ten frames are 0.5 s, past the end of either fade, so a leftover end step of the hide would
    // have shown by now.
    Tick(10, kDt);
    // The hide's end (switching the object off) never comes.
    EXPECT_TRUE(mainMenu->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(mainMenu->alpha, 1);
}

TEST_F(UIScreensTest, UnknownElementsWarnAndCategoriesKeepNamesApart) {
    struct Case {
        const char* element;
        const char* category;
    } cases[] = {{"Main Menu", "PopupOverlay"}, {"Credits", "VRMenu"}, {"Loading", ""}};
    for (auto& c : cases) {
        // Cleared for each case, so the count of 2 below means one warning from Show and one from
        // Hide.
        log.Clear();
        UIScreens::Show(c.element, c.category);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, std::string("UI element \"") + c.element + "\" in category \"" +
                                                          c.category + "\" does not exist"))
            << c.element;
        UIScreens::Hide(c.element, c.category);
        EXPECT_EQ(log.Count(LogLevel::Warning), 2) << c.element;
        EXPECT_FALSE(UIScreens::IsVisible(c.element, c.category));
        EXPECT_FALSE(UIScreens::Exists(c.element, c.category));
    }
    // The failed calls must not touch elements that share just the name or the category: the main
    // menu stays shown and the loading screen hidden.
    EXPECT_TRUE(mainMenu->IsVisible());
    EXPECT_FALSE(loading->IsVisible());
}

TEST_F(UIScreensTest, EveryMatchIsShownAndTheFirstTellsVisibility) {
    UIElement* twin = Add("Loading", "PopupOverlay", false);
    UIScreens::Show("Loading", "PopupOverlay", true);
    EXPECT_TRUE(loading->IsVisible());
    EXPECT_TRUE(twin->IsVisible());
    EXPECT_EQ(UIScreens::Find("Loading", "PopupOverlay").size(), 2u);
    // Hiding the second match leaves the answer true, because IsVisible reads the first one found,
    // here `loading`.
    twin->Hide(true);
    EXPECT_TRUE(UIScreens::IsVisible("Loading", "PopupOverlay"));
}

TEST_F(UIScreensTest, AnElementUnderAnInactiveParentIsNotVisible) {
    auto* canvas = Make("Canvas");
    auto* child = Make("Popup", canvas);
    auto* e = child->AddComponent<UIElement>();
    e->elementName = "Game Win";
    e->category = "PopupOverlay";
    // Show can switch on the element's own object, but an inactive parent still keeps it off
    // screen.
    canvas->SetActive(false);
    UIScreens::Show("Game Win", "PopupOverlay", true);
    EXPECT_FALSE(UIScreens::IsVisible("Game Win", "PopupOverlay"));
    // The element appears without a second Show, so the earlier request was kept while the parent
    // was off.
    canvas->SetActive(true);
    EXPECT_TRUE(UIScreens::IsVisible("Game Win", "PopupOverlay"));
}

TEST_F(UIScreensTest, DestroyingAFadingElementIsSafe) {
    UIScreens::Hide("Main Menu", "VRMenu");
    Tick(1, kDt);
    // The 0.2 s fade has run for 0.05 s here. The ten frames after it go past the point where the
    // fade would have finished on the destroyed element.
    Engine::Destroy(&mainMenu->gameObject());
    Tick(10, kDt);
    EXPECT_FALSE(UIScreens::Exists("Main Menu", "VRMenu"));
}

}  // namespace
