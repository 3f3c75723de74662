/*
 * Two popups share the "PopupOverlay" screen category, the placement helper and a fade that
 * darkens on show and clears on hide. The quit popup is toggled by the back button and gives way
 * to the loading and win screens. The win popup is driven by the GameWinData message: it changes
 * the music, starts the fade and fires its show event at once, then a routine brings up the screen
 * three seconds later.
 */
#include "game/Popups.h"

#include "engine/audio/PlaylistController.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/data/Registration.h"
#include "engine/render/Camera.h"
#include "engine/ui/UIElement.h"
#include "engine/ui/UIScreens.h"
#include "engine/xr/XRInput.h"
#include "framework/MessageSystem.h"
#include "game/CheckpointSystem.h"
#include "game/ScreenFade.h"

using namespace engine;

namespace {
constexpr const char* kCategory = "PopupOverlay";
constexpr const char* kQuit = "Confirm quit game";

// Looks at the first match alone; a name with no screen counts as not visible.
bool FirstVisible(const char* name) {
    auto found = UIScreens::Find(name, kCategory);
    return !found.empty() && found.front()->IsVisible();
}
}  // namespace

void PlaceInFrontOf(Transform& self, const Transform* pivot, float zOffset) {
    if (!pivot) return;
    // Dropping the vertical part keeps the popup at the pivot's height: a view along (0, -0.6,
    // 0.8) becomes (0, 0, 1), so an offset of 2 lands two units ahead.
    Vec3 f = math::Normalized(math::ProjectOnPlane(pivot->forward(), kUp));
    self.SetPosition(pivot->position() + f * zOffset);
    // A pivot looking straight up or down leaves no level direction to turn to, so the old
    // rotation stays.
    if (f != Vec3(0)) self.SetRotation(math::LookRotation(f, kUp));
}

void PopupOverlayController::Update() {
    if (XRInput::GetDown(XRButton::Back)) {
        Log::Info("Back button getdown!");
        TogglePopupOverlayMenu();
    }
}

void PopupOverlayController::TogglePopupOverlayMenu() {
    auto quit = UIScreens::Find(kQuit, kCategory);
    if (quit.empty()) return;
    // While either of these screens is up the button does nothing, so it can't close an open quit
    // popup then either.
    if (FirstVisible("Loading")) return;
    if (FirstVisible("Game Win")) return;
    if (quit.front()->IsVisible()) {
        Hide();
        return;
    }
    PlaceInFrontOfPivot();
    UIScreens::Show(kQuit, kCategory);
    // Hide runs the same range backwards, 0.9 to 0, so the two fades must be changed together.
    if (ScreenFade* f = screenFade.Get()) f->FadeToAlpha(0, 0.9f);
    OnPopupShow.Invoke();
}

void PopupOverlayController::Hide() {
    UIScreens::Hide(kQuit, kCategory);
    if (ScreenFade* f = screenFade.Get()) f->FadeToAlpha(0.9f, 0);
    OnPopupHide.Invoke();
}

// Skips both the fade and OnPopupHide, so listeners are not told and the screen keeps its current
// darkness.
void PopupOverlayController::HideQuitGameImmediatelyNoInvoke() { UIScreens::Hide(kQuit, kCategory, true); }

void PopupOverlayWinGame::OnActivate() { Quorvel::MessageSystem<GameWinData>::AddListener(this); }
void PopupOverlayWinGame::OnDeactivate() { Quorvel::MessageSystem<GameWinData>::RemoveListener(this); }
void PopupOverlayWinGame::OnDestroy() { Quorvel::MessageSystem<GameWinData>::RemoveListener(this); }

void PopupOverlayWinGame::Handle(GameWinData) {
    ChangeMusic();
    ShowGameWinOverlayMenu();
}

void PopupOverlayWinGame::ChangeMusic() {
    if (PlaylistController* p = PlaylistController::Find()) p->PlayClip(gameWinMusicString);
}

void PopupOverlayWinGame::ShowGameWinOverlayMenu() {
    if (ScreenFade* f = screenFade.Get()) f->FadeToAlpha(0, 1);
    // Listeners hear this before the popup is visible, because ShowUI still has its wait ahead.
    OnPopupShow.Invoke();
    StartRoutine(this, ShowUI());
}

engine::Routine PopupOverlayWinGame::ShowUI() {
    for (Camera* c : Engine::Get().FindAll<Camera>()) c->useOcclusionCulling = false;
    // Real time lets the wait end even if the time scale is 0.
    co_await WaitForSecondsRealtime(3.0f);
    // Done after the wait so that the popup faces where the player looks now, not where they
    // looked at the moment of winning.
    PlaceInFrontOfPivot();
    UIScreens::Show("Game Win", kCategory);
}

void PopupOverlayWinGame::Hide() {
    UIScreens::Hide("Game Win", kCategory);
    if (ScreenFade* f = screenFade.Get()) f->FadeToAlpha(1, 0);
    OnPopupHide.Invoke();
}

void PopupOverlayWinGame::EraseProgress() { CheckpointUtil::EraseAllProgress(); }

SHAMBLE_COMPONENT(PopupOverlayController) {
    SHAMBLE_FIELD(pivot);
    SHAMBLE_FIELD(zOffset);
    SHAMBLE_FIELD(screenFade);
    SHAMBLE_FIELD(OnPopupShow);
    SHAMBLE_FIELD(OnPopupHide);
    SHAMBLE_METHOD(TogglePopupOverlayMenu);
    SHAMBLE_METHOD(Hide);
    SHAMBLE_METHOD(HideQuitGameImmediatelyNoInvoke);
    SHAMBLE_METHOD(PlaceInFrontOfPivot);
}
SHAMBLE_COMPONENT(PopupOverlayWinGame) {
    SHAMBLE_FIELD(gameWinMusicString);
    SHAMBLE_FIELD(pivot);
    SHAMBLE_FIELD(zOffset);
    SHAMBLE_FIELD(screenFade);
    SHAMBLE_FIELD(OnPopupShow);
    SHAMBLE_FIELD(OnPopupHide);
    SHAMBLE_METHOD(Hide);
    SHAMBLE_METHOD(EraseProgress);
    SHAMBLE_METHOD(ShowGameWinOverlayMenu);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGamePopupsTypes(engine::TypeRegistry& types) {
    types.Register<PopupOverlayController>();
    types.Register<PopupOverlayWinGame>();
}
// registered types (convert_registration.py): end
