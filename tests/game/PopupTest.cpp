/*
 * Plays the popup, new game and loss flows from input to outcome. A scripted back button feeds the
 * input system, the popup controller shows or hides the quit confirmation, and its events pause or
 * resume the game while the screen fades. UIScreens finds the popups by element name and category,
 * so the tests build elements under the names the game code asks for. Popups, time scale, saved
 * settings and fade level outlast a single case, so the looping tests reset what they depend on
 * before each round.
 */
#include "GameTestSupport.h"

#include "engine/core/Math.h"
#include "engine/render/Material.h"
#include "engine/ui/UIElement.h"
#include "engine/ui/UIScreens.h"
#include "engine/xr/InputBackend.h"
#include "engine/xr/InputSystem.h"
#include "game/GamePauser.h"
#include "game/MenuButtons.h"
#include "game/Popups.h"
#include "game/ScreenFade.h"
#include "game/TimeScaleManager.h"
#include "framework/messages/LevelFlowMessages.h"
#include <memory>
#include <string>

using namespace engine;

namespace {

// Presses the back button of the right-hand remote for one frame when asked.
class BackButton : public InputBackend {
public:
    // A request is used up by the poll that reads it and the following poll releases the button,
    // so each request gives a press of one frame and not a held button.
    void Poll(InputState& s, float) override {
        s.activeController = XRController::RTrackedRemote;
        auto& b = s.xrButtons[static_cast<int>(XRButton::Back)];
        if (press_) {
            b.Press();
            press_ = false;
        } else {
            b.Release();
        }
    }
    void PressNextFrame() { press_ = true; }

private:
    bool press_ = false;
};

class PopupTest : public game_test::GameTest {
protected:
    PopupTest() {
        // The input system takes ownership; the returned pointer is kept just to ask for presses.
        back_ = InputSystem::Get().AddBackend(std::make_unique<BackButton>());
        GameObject* head = Make("Head");
        pivot_ = &head->transform();
        fade_ = head->AddComponent<ScreenFade>();
        fade_->fadeOnStart = false;
        fade_->ignoreTimeScale = true;  // the pause must not hold the fade
        fade_->fadeTime = 0.5f;
        quit_ = Element("Confirm quit game", "PopupOverlay");
        // No pointer is kept to this popup or the next, since the tests reach them by name.
        Element("Loading", "PopupOverlay");
        Element("Game Win", "PopupOverlay");
        GameObject* pauserObject = Make("Pauser");
        pauser_ = pauserObject->AddComponent<GamePauser>();
        GameObject* placement = Make("QuitPopupPlacement");
        popup_ = placement->AddComponent<PopupOverlayController>();
        popup_->pivot = pivot_;
        popup_->zOffset = 2;
        popup_->screenFade = fade_;
        // The pause goes through calls that name object, component and method as strings, while
        // the listeners below merely count. The time scale checks therefore cover the lookup by
        // name as well.
        popup_->OnPopupShow.calls.push_back({pauserObject, "GamePauser", "PauseGame", {}});
        popup_->OnPopupHide.calls.push_back({pauserObject, "GamePauser", "ResumeGame", {}});
        popup_->OnPopupShow.AddListener([this] { ++shows_; });
        popup_->OnPopupHide.AddListener([this] { ++hides_; });
        Tick();
    }

    // Makes an element that UIScreens can find. Name and category are set before the object is
    // switched off, and it starts hidden because hiding here means an inactive object.
    UIElement* Element(const char* name, const char* category) {
        GameObject* g = Make(name);
        auto* e = g->AddComponent<UIElement>();
        e->elementName = name;
        e->category = category;
        g->SetActive(false);  // hidden
        return e;
    }
    // The request has to come before the tick, because the poll within that frame consumes it.
    void PressBack() {
        back_->PressNextFrame();
        Tick();
    }
    // Looks in the "PopupOverlay" category only; the main menu elements are asked for through
    // UIScreens directly.
    static bool Visible(const char* name) { return UIScreens::IsVisible(name, "PopupOverlay"); }

    BackButton* back_ = nullptr;
    Transform* pivot_ = nullptr;
    ScreenFade* fade_ = nullptr;
    PopupOverlayController* popup_ = nullptr;
    UIElement* quit_ = nullptr;
    GamePauser* pauser_ = nullptr;
    int shows_ = 0, hides_ = 0;
};

TEST_F(PopupTest, BackButtonTogglesTheQuitConfirmation) {
    struct Case {
        const char* name;
        const char* blocking;  // popup shown before the presses, or null
        int presses;
        bool open;
        int shows, hides;
        float alpha;  // once the fades have run
        float timeScale;
    };
    // While the quit popup is open the fade rests at 0.9 and time stands at 0; closing brings them
    // back to 0 and 1. Three presses therefore mean two shows and one hide. Under another popup
    // the presses change nothing.
    const Case cases[] = {
        {"one press opens", nullptr, 1, true, 1, 0, 0.9f, 0.0f},
        {"second press closes", nullptr, 2, false, 1, 1, 0.0f, 1.0f},
        {"third press opens again", nullptr, 3, true, 2, 1, 0.9f, 0.0f},
        {"while loading", "Loading", 1, false, 0, 0, 0.0f, 1.0f},
        {"while the win popup shows", "Game Win", 2, false, 0, 0, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIScreens::Hide("Confirm quit game", "PopupOverlay", true);
        UIScreens::Hide("Loading", "PopupOverlay", true);
        UIScreens::Hide("Game Win", "PopupOverlay", true);
        fade_->SetFadeLevel(0);
        // The rounds that end with the popup open leave time at 0, so the "game" context is put
        // back to 1 for the next one.
        TimeScaleManager::Instance()->SetTimeScale(1, "game", -1);
        Tick(20);
        // Zeroed after the reset has settled, so events raised by the reset are not counted as
        // results of the presses.
        shows_ = hides_ = 0;
        log.Clear();
        if (c.blocking) UIScreens::Show(c.blocking, "PopupOverlay", true);
        for (int i = 0; i < c.presses; ++i) {
            PressBack();
            Tick(5);
        }
        Tick(60);
        // The press is logged even when another popup keeps the confirmation from opening.
        EXPECT_EQ(log.Count(LogLevel::Info, "Back button getdown!"), c.presses);
        EXPECT_EQ(Visible("Confirm quit game"), c.open);
        EXPECT_EQ(shows_, c.shows);
        EXPECT_EQ(hides_, c.hides);
        EXPECT_NEAR(fade_->currentAlpha(), c.alpha, 1e-5f);
        EXPECT_FLOAT_EQ(Time::timeScale(), c.timeScale) << "the popup's events pause and resume";
        // The presses must not close the popup that blocks them either.
        if (c.blocking) {
            EXPECT_TRUE(Visible(c.blocking));
        }
    }
}

// With its element gone the press is still logged, but the controller raises no show event and
// starts no fade.
TEST_F(PopupTest, BackButtonWithoutQuitConfirmationOnlyLogs) {
    Engine::DestroyImmediate(&quit_->gameObject());
    PressBack();
    Tick(40);
    EXPECT_EQ(log.Count(LogLevel::Info, "Back button getdown!"), 1);
    EXPECT_EQ(shows_, 0);
    EXPECT_FLOAT_EQ(fade_->currentAlpha(), 0.0f);
}

// The popup uses only the level part of the view direction. Turned by 90 degrees the view faces
// +x, so an offset of 2 from x = 1 gives x = 3, at the view's own height of 1.6. Following the 30
// degree tilt would put it near x = 2.73 and y = 2.6.
TEST_F(PopupTest, PopupStandsLevelInFrontOfARaisedView) {
    pivot_->SetPosition(Vec3(1, 1.6f, 0));
    pivot_->SetRotation(math::Euler(-30, 90, 0));  // looking right and 30 degrees up
    PressBack();
    Transform& t = popup_->transform();
    EXPECT_NEAR(t.position().x, 3.0f, 1e-4f);
    EXPECT_NEAR(t.position().y, 1.6f, 1e-4f);
    EXPECT_NEAR(t.position().z, 0.0f, 1e-4f);
    EXPECT_NEAR(t.forward().y, 0.0f, 1e-4f) << "facing level";
    EXPECT_NEAR(t.forward().x, 1.0f, 1e-4f);
    EXPECT_NEAR(t.up().y, 1.0f, 1e-4f) << "standing upright";
}

TEST_F(PopupTest, NewGameAsksForConfirmationOnlyOverAStoredCheckpoint) {
    struct Case {
        bool stored;
        bool confirm, index, loading;
    };
    const Case cases[] = {{true, true, false, false}, {false, false, true, true}};
    Element("confirm start new game", "MainMenu");
    Element("index", "MainMenu");
    auto* button = Make("NewGame")->AddComponent<NewGameButton>();
    int has = 0, none = 0;
    button->hasContinueGame.AddListener([&] { ++has; });
    button->noContinueGame.AddListener([&] { ++none; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? "stored" : "nothing stored");
        // Clears the checkpoint left by the previous round; whether one is stored is what decides
        // the button's path.
        SavedSettings::DeleteAll();
        if (c.stored) SavedSettings::SetString(CheckpointSystem::LEVEL_KEY, "LevelA");
        UIScreens::Hide("confirm start new game", "MainMenu", true);
        UIScreens::Show("index", "MainMenu", true);
        UIScreens::Hide("Loading", "PopupOverlay", true);
        has = none = 0;
        // Set to true so that both paths have to switch it off themselves.
        CheckpointSystem::resumeFromCheckpoint = true;
        button->PushButton();
        EXPECT_FALSE(CheckpointSystem::resumeFromCheckpoint);
        EXPECT_EQ(UIScreens::IsVisible("confirm start new game", "MainMenu"), c.confirm);
        EXPECT_EQ(UIScreens::IsVisible("index", "MainMenu"), c.index);
        EXPECT_EQ(Visible("Loading"), c.loading);
        // Exactly one of the two events fires, and once.
        EXPECT_EQ(has, c.stored ? 1 : 0);
        EXPECT_EQ(none, c.stored ? 0 : 1);
        EXPECT_EQ(LoadingManager::LevelToLoad(), "") << "nothing is loaded by the button itself";
    }
}

// The loss: fade to black, then the lose event 3 s of scaled time later; a
// pause holds it, and a second loss report in the same life is ignored.
TEST_F(PopupTest, LossCallsTheLoseEventThreeScaledSecondsLater) {
    struct Case {
        const char* name;
        int pauseFrames;  // of 0.125 s, starting 1 s after the loss
        int notYet;       // frame (after the loss) before which nothing happened
        int done;         // frame by which the event ran
    };
    // 3 s are 24 frames of 0.125 s, checked as not yet at 22 and done by 26. The pause adds 10
    // frames, which moves the event to about frame 34, between 32 and 38.
    const Case cases[] = {{"running", 0, 22, 26}, {"paused for 1.25 s", 10, 32, 38}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* g = Make("LoseGameManager");
        auto* lose = g->AddComponent<LoseGameManager>();
        lose->screenFade = fade_;
        int called = 0;
        lose->onLose.AddListener([&] { ++called; });
        fade_->SetFadeLevel(0);
        Quorvel::MessageSystem<GameLoseData>::SendMessage();
        Quorvel::MessageSystem<GameLoseData>::SendMessage();  // ignored
        int frame = 0;
        // Runs up to an absolute frame, not for a number of frames. The counter lives outside, so
        // run(22) followed by run(26) ticks four more times and the pause and resume frames are
        // each passed once.
        auto run = [&](int to) {
            for (; frame < to; ++frame) {
                if (c.pauseFrames && frame == 8) pauser_->PauseGame();
                if (c.pauseFrames && frame == 8 + c.pauseFrames) pauser_->ResumeGame();
                Tick(1, 0.125f);
            }
        };
        run(c.notYet);
        EXPECT_EQ(called, 0);
        EXPECT_FLOAT_EQ(fade_->currentAlpha(), 1.0f) << "faded to black";
        run(c.done);
        EXPECT_EQ(called, 1);
        // 40 further frames are 5 s, longer than the whole delay, so a repeated event would show.
        run(c.done + 40);
        EXPECT_EQ(called, 1);
        // Otherwise this manager would still be there for the loss report of the next round.
        Engine::DestroyImmediate(g);
    }
}

}  // namespace
