/*
 * Checks the game's shared managers and the path from headset input to weapon. The GameStateTest
 * cases drive GameManager, ZombieGroup and the gaze setup by direct calls, messages and ticks.
 * ControllerTest adds a scripted input backend: the test sets its step function, a Tick polls it,
 * and the result shows up in the gun rig's parent and pose, in InputManager, and in the static
 * flags of the weapon systems. Managers and flags of this kind are shared state, so the tests
 * reset or destroy them between table rows.
 */
#include "GameTestSupport.h"

#include "combat/WeaponFiringSystem.h"
#include "combat/WeaponSwitchSystem.h"
#include "engine/core/Math.h"
#include "engine/ui/UIElement.h"
#include "engine/ui/UIScreens.h"
#include "engine/ui/XRInputModule.h"
#include "engine/xr/GazePointer.h"
#include "engine/xr/InputBackend.h"
#include "engine/xr/InputSystem.h"
#include "framework/messages/LevelFlowMessages.h"
#include "framework/messages/SpawnMessages.h"
#include "game/GameManager.h"
#include "framework/GameplaySetting.h"
#include "game/HeadsetSetup.h"
#include "game/InputManager.h"
#include "game/Player.h"
#include "game/VRController.h"
#include "game/ZombieGroup.h"
#include <functional>
#include <memory>
#include <string>

using namespace engine;

namespace {

class GameStateTest : public game_test::GameTest {
protected:
    // One name serves as both the object's name and the element's name. The fields are filled in
    // before SetActive sets the starting visibility, and UIScreens is later asked by name and
    // category.
    UIElement* Element(const char* name, const char* category, bool shown) {
        GameObject* g = Make(name);
        auto* e = g->AddComponent<UIElement>();
        e->elementName = name;
        e->category = category;
        g->SetActive(shown);
        return e;
    }
};

TEST_F(GameStateTest, BareManagerServesUntilASceneOneTakesOver) {
    GameManager* bare = GameManager::Instance();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(GameManager::Instance(), bare) << "later calls get the same bare manager";
    EXPECT_EQ(bare->GetGameObject(), nullptr) << "it belongs to no scene object";
    bare->IncreaseEnemyCounter();
    bare->IncreaseKilled();
    bare->IncreaseKilled();
    // One enemy added and two killed: 1 - 2 = -1.
    EXPECT_EQ(bare->GetZombieActiveCount(), -1) << "not bounded below by 0";
    Quorvel::MessageSystem<GameLoseData>::SendMessage();
    EXPECT_FALSE(bare->gameLose) << "a bare manager handles no loss";

    // A scene manager takes over; the bare counters are dropped.
    GameObject* first = Make("GameManager");
    auto* scene = first->AddComponent<GameManager>();
    EXPECT_EQ(GameManager::Instance(), scene);
    EXPECT_EQ(scene->killed, 0);
    EXPECT_EQ(scene->totalEnemiesCount, 0);
    // The count of 1 marks this manager, so the check after the duplicate has come and gone can
    // tell that it was neither replaced nor reset.
    scene->IncreaseEnemyCounter();

    // A later scene duplicate removes itself at once.
    GameObject* second = Make("GameManager (2)");
    second->AddComponent<GameManager>();
    // Just the extra component is removed; its object stays alive, so it can still be asked for
    // the component.
    EXPECT_EQ(second->GetComponent<GameManager>(), nullptr);
    EXPECT_EQ(GameManager::Instance(), scene);
    EXPECT_EQ(GameManager::Instance()->totalEnemiesCount, 1);

    // Once the scene manager is gone, a fresh bare one starts from 0.
    Engine::DestroyImmediate(first);
    // The old scene manager was destroyed immediately, so this call finds none and has to make a
    // bare one. Its zero counters show that nothing was carried over from the earlier managers.
    GameManager* again = GameManager::Instance();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetGameObject(), nullptr);
    EXPECT_EQ(again->killed, 0);
    EXPECT_EQ(again->totalEnemiesCount, 0);
    EXPECT_EQ(again->currentState, GameManager::State::MainMenu);
}

TEST_F(GameStateTest, SceneManagerShowsTheMenuAndTheLoss) {
    // The elements start out the wrong way round, with the menu hidden and the playing screen
    // shown, so the checks below pass only if the manager switches them.
    Element("Main Menu", "VRMenu", false);
    Element("Game Playing", "VRMenu", true);
    Element("Game Lose", "VRMenu", false);
    auto* gm = Make("GameManager")->AddComponent<GameManager>();
    // Set to a different state before the first frame, to show that startup puts the manager into
    // MainMenu whatever the field held.
    gm->currentState = GameManager::State::GamePlaying;
    Tick();
    EXPECT_EQ(gm->currentState, GameManager::State::MainMenu);
    EXPECT_TRUE(UIScreens::IsVisible("Main Menu", "VRMenu"));
    gm->GameStart();
    EXPECT_TRUE(gm->IsGamePlaying());
    // No Tick follows: the state, the log line and the panels must all have changed by the time
    // SendMessage returns.
    Quorvel::MessageSystem<GameLoseData>::SendMessage();
    EXPECT_TRUE(gm->gameLose);
    EXPECT_EQ(gm->currentState, GameManager::State::GameLose);
    EXPECT_EQ(log.Count(LogLevel::Info, "show game lose panel"), 1);
    EXPECT_TRUE(UIScreens::IsVisible("Game Lose", "VRMenu"));
    EXPECT_FALSE(UIScreens::IsVisible("Game Playing", "VRMenu"));
}

TEST_F(GameStateTest, ZombieGroupCountsOnlyItsOwnDeaths) {
    struct Case {
        const char* name;
        int group;  // 0: this group, 1: another group, -1: none
        int counter;
        int killed;
    };
    // A group's own death lowers its counter from 0 to -1 and raises the manager's kill count from
    // 0 to 1. The other two rows must leave both at 0.
    const Case cases[] = {{"own death", 0, -1, 1}, {"another group's", 1, 0, 0}, {"no group", -1, 0, 0}};
    auto* gm = Make("GameManager")->AddComponent<GameManager>();
    auto* other = Make("Other")->AddComponent<ZombieGroup>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* group = Make("Group")->AddComponent<ZombieGroup>();
        // The manager is shared by all rows, so its kill count is cleared for each one, while the
        // group is made new.
        gm->killed = 0;
        ZombieDeadData d;
        d.source = Make("zombie");
        // With a group of -1 neither line applies and groupTransform keeps its default, so the
        // death belongs to no group.
        if (c.group == 0) d.groupTransform = &group->transform();
        if (c.group == 1) d.groupTransform = &other->transform();
        group->Handle(d);
        EXPECT_EQ(group->counter, c.counter);
        EXPECT_EQ(gm->killed, c.killed);
    }
}

TEST_F(GameStateTest, ZombieGroupStartupHookLeavesTheKillCountAlone) {
    struct Case {
        const char* name;
        bool sceneManager;
    };
    const Case cases[] = {{"scene manager", true}, {"bare manager", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameManager* gm = c.sceneManager ? Make("GameManager")->AddComponent<GameManager>() : GameManager::Instance();
        // A value other than 0, so that a reset would show as well as an increase.
        gm->killed = 7;
        ZombieGroup::Preload();
        // The hook must not bring in or replace a manager: the same instance is in charge before
        // and after it.
        EXPECT_EQ(GameManager::Instance(), gm);
        EXPECT_EQ(gm->killed, 7);
        Tick();
        // Nothing by this name may be left in the scene once a frame has passed.
        EXPECT_EQ(engine().Find("[ZombieGroup Preload]"), nullptr);
        // Removed at once so that the next row's Instance() call gets a bare manager. A bare one
        // has no object to destroy, hence the condition.
        if (c.sceneManager) Engine::DestroyImmediate(&gm->gameObject());
    }
}

// Drives the controller through a function called in each input step.
class ControllerScript : public InputBackend {
public:
    std::function<void(InputState&)> step;
    void Poll(InputState& s, float) override {
        // The backend is registered before a test sets a step, so an empty function has to be
        // allowed; it leaves the input state as it is.
        if (step) step(s);
    }
};

class ControllerTest : public game_test::GameTest {
protected:
    ControllerTest() {
        // Ownership passes to the input system; script_ is a plain pointer kept for setting the
        // step.
        script_ = InputSystem::Get().AddBackend(std::make_unique<ControllerScript>());
        GameObject* rig = Make("CameraRig");
        left_ = &Make("LeftHandAnchor", rig)->transform();
        right_ = &Make("RightHandAnchor", rig)->transform();
        GameObject* gunRig = Make("GunRig");
        home_ = &Make("Home")->transform();
        root_ = &Make("Gun")->transform();
        // The gun starts under Home, which is neither hand, so the first move to a hand anchor can
        // be seen.
        root_->SetParent(home_);
        // The controller's references are filled in after AddComponent, so they are in place for
        // the first Tick but not while the component is being added.
        vr_ = gunRig->AddComponent<VRController>();
        vr_->root = root_;
        vr_->leftHandAnchor = left_;
        vr_->rightHandAnchor = right_;
        WeaponSwitchSystem::switchNextWeaponTriggered = false;
        WeaponFiringSystem::firing = false;
    }
    ~ControllerTest() override {
        // Cleared again on the way out, because the static flags would otherwise reach tests that
        // use another fixture.
        WeaponSwitchSystem::switchNextWeaponTriggered = false;
        WeaponFiringSystem::firing = false;
    }

    ControllerScript* script_ = nullptr;
    Transform *left_ = nullptr, *right_ = nullptr, *home_ = nullptr, *root_ = nullptr;
    VRController* vr_ = nullptr;
};

TEST_F(ControllerTest, ControllerSwitchMovesTheGunRig) {
    struct Frame {
        XRController active;
        const char* parent;  // expected parent of the gun rig's root
        bool poseReset;      // local pose back to zero and identity this frame
    };
    const Frame frames[] = {
        {XRController::RTrackedRemote, "RightHandAnchor", true},  // first frame: acquired
        {XRController::RTrackedRemote, "RightHandAnchor", false},
        {XRController::LTrackedRemote, "LeftHandAnchor", true},
        {XRController::LTrackedRemote, "LeftHandAnchor", false},
        {XRController::None, "LeftHandAnchor", true},  // neither remote: pose reset, parent kept
        {XRController::None, "LeftHandAnchor", false},
        {XRController::RTrackedRemote, "RightHandAnchor", true},
    };
    const Quat turned = math::Euler(10, 20, 0);
    const Vec3 moved(1, 2, 3);
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(::testing::Message() << "frame " << i);
        const Frame& f = frames[i];
        // Captures the row by reference, so the step has to be replaced before a Tick in a later
        // pass.
        script_->step = [&](InputState& s) {
            s.activeController = f.active;
            s.controllerRotation[static_cast<int>(f.active)] = turned;
        };
        // The gun is moved and turned before each frame. A frame with a pose reset must bring it
        // back to zero, and a frame without one must leave it at (1, 2, 3); this tells a reset on
        // change from one repeated every frame.
        root_->SetLocalPositionAndRotation(moved, math::Euler(0, 45, 0));
        Tick();
        ASSERT_NE(root_->parent(), nullptr);
        EXPECT_EQ(root_->parent()->gameObject().name(), f.parent);
        if (f.poseReset) {
            EXPECT_NEAR(glm::length(root_->localPosition()), 0.0f, 1e-6f);
            // A quaternion and its negative are the same rotation, so the absolute value of the
            // dot product is compared with 1.
            EXPECT_NEAR(std::abs(glm::dot(root_->localRotation(), kIdentity)), 1.0f, 1e-6f);
        } else {
            EXPECT_NEAR(glm::length(root_->localPosition() - moved), 0.0f, 1e-6f);
        }
        if (f.active != XRController::None) {
            // This looks at the rig that carries VRController, not at root_, whose local pose was
            // checked above.
            EXPECT_NEAR(std::abs(glm::dot(vr_->transform().rotation(), turned)), 1.0f, 1e-5f) << "the gun turns with the controller";
        }
    }
}

TEST_F(ControllerTest, TriggerAndTouchpadUnderBothRuleSets) {
    struct Case {
        const char* name;
        WEAPON_PICKUP_MECHANISM rules;
        bool trigger, touchpad;
        bool fire, nextWeapon;
    };
    // The touchpad is held in the first three rows but asks for the next weapon just under the
    // inventory rules. The second row also shows that holding it does not keep the trigger from
    // firing.
    const Case cases[] = {
        {"game's rules, touchpad", WEAPON_PICKUP_MECHANISM::PICKUP_REPLACES_CURRENT, false, true, false, false},
        {"game's rules, trigger", WEAPON_PICKUP_MECHANISM::PICKUP_REPLACES_CURRENT, true, true, true, false},
        {"inventory, touchpad", WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY, false, true, false, true},
        {"inventory, nothing", WEAPON_PICKUP_MECHANISM::WEAPON_INVENTORY, false, false, false, false},
    };
    // The game's own rules must be the default, so that the override below is what brings in the
    // inventory rules.
    ASSERT_EQ(GameplaySetting::weaponPickupMechanism, WEAPON_PICKUP_MECHANISM::PICKUP_REPLACES_CURRENT);
    // The player passes the fire state on to WeaponFiringSystem, so without one the firing check
    // could not hold.
    Make("Player")->AddComponent<Player>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop and replaces the pickup rule alone; the reload rule is
        // handed back unchanged.
        GameplaySetting::ScopedOverride rules(c.rules, GameplaySetting::reloadMechanism);
        WeaponSwitchSystem::switchNextWeaponTriggered = false;
        script_->step = [&](InputState& s) {
            s.activeController = XRController::RTrackedRemote;
            auto& trig = s.xrButtons[static_cast<int>(XRButton::IndexTrigger)];
            c.trigger ? trig.Press() : trig.Release();
            if (c.touchpad) s.xrButtons[static_cast<int>(XRButton::Touchpad)].Press();
        };
        Tick(2);
        EXPECT_EQ(InputManager::Instance()->fire, c.fire);
        EXPECT_EQ(WeaponFiringSystem::firing, c.fire) << "the player hands the trigger to the weapon";
        EXPECT_EQ(WeaponSwitchSystem::switchNextWeaponTriggered, c.nextWeapon);
        // Lets go of every button, so the next row starts with nothing held, and shows that fire
        // follows the trigger down as well as up.
        script_->step = [](InputState& s) {
            for (auto& b : s.xrButtons) b.Release();
        };
        Tick(2);
        EXPECT_FALSE(InputManager::Instance()->fire) << "released: fire is false again";
    }
}

TEST_F(ControllerTest, SecondInputManagerRemovesItself) {
    auto* first = Make("InputManager")->AddComponent<InputManager>();
    EXPECT_EQ(InputManager::Instance(), first);
    // Marks the first manager, so the last check shows that its state survived the arrival of the
    // second.
    first->fire = true;
    GameObject* later = Make("InputManager (2)");
    later->AddComponent<InputManager>();
    EXPECT_EQ(later->GetComponent<InputManager>(), nullptr);
    EXPECT_EQ(InputManager::Instance(), first);
    EXPECT_TRUE(InputManager::Instance()->fire);
}

TEST_F(GameStateTest, GazePointerBecomesTheUiCursor) {
    struct Case {
        const char* name;
        bool pointer, module;
    };
    // The setup has to cope with either half missing: without a module the pointer still gets its
    // ray, and without a pointer the module's cursor stays null.
    const Case cases[] = {{"both", true, true}, {"no UI module", true, false}, {"no pointer", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GazePointer* g = c.pointer ? Make("GazePointer")->AddComponent<GazePointer>() : nullptr;
        XRInputModule* m = c.module ? Make("EventSystem")->AddComponent<XRInputModule>() : nullptr;
        GameObject* eye = Make("CenterEye");
        auto* install = Make("Setup")->AddComponent<InstallGazePointer>();
        // Set before the first Tick, in which the setup passes it on to the pointer.
        install->rayTransform = &eye->transform();
        Tick();
        if (g) {
            EXPECT_EQ(g->rayTransform.Get(), &eye->transform());
        }
        if (m) {
            // In the row without a pointer g is null, so this also checks that the cursor was left
            // empty.
            EXPECT_EQ(m->cursor.Get(), g);
        }
        // Everything made in this row is destroyed at once, so the next row cannot find a pointer
        // or module that it is meant to lack. The casts give the three pointers one type, and
        // those left null are skipped.
        for (Component* x : {static_cast<Component*>(g), static_cast<Component*>(m), static_cast<Component*>(install)})
            if (x) Engine::DestroyImmediate(&x->gameObject());
        Engine::DestroyImmediate(eye);
    }
}

}  // namespace
