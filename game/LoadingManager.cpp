/*
 * Scene changes run here as coroutines over many frames: the public calls set state and hand a
 * routine to the scheduler. A level load brings in the engine scene, then the level, holds both
 * inactive until both are ready, activates them in that order and unloads the old scene. The
 * target name is static and must be set before the routine starts. In the new level, LoadEngine
 * waits for the engine scene, switches the content on and sends the level's name over the message
 * bus.
 */
#include "game/LoadingManager.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/data/Registration.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/SavedSettings.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "framework/GameObjectExtension.h"
#include "framework/MessageSystem.h"
#include "framework/messages/LevelFlowMessages.h"
#include "game/CheckpointSystem.h"
#include "game/TimeScaleManager.h"
#include <cmath>
#include <fmt/format.h>

using namespace engine;

// Static, so a menu button can choose the level through SetLevelToLoad() without a loader at hand;
// DoLoad() without an argument then uses it.
std::string LoadingManager::levelToLoad;
Ref<LoadingManager> LoadingManager::instance_;

namespace {

// The loader's time scale requests all carry the same CONTEXT: 0 stops game time, 1 lets it run
// again. As a free function it can still be called once the loader is gone.
void SetLoadingContext(float scale) { TimeScaleManager::Instance()->SetTimeScale(scale, LoadingManager::CONTEXT, -1); }

// A level that no bundled scene file provides (a stale stored checkpoint, a
// mistyped menu entry) must not freeze the game at 0 or leave the bar
// hanging: it is refused before anything is switched off.
bool LevelExists(const std::string& level, std::string& why) {
    // A name can fail in two ways: it gives no path, or its path has no asset. ScenePath() is
    // handed the reason string for the first; the second is worded here.
    std::string path = SceneManager::ScenePath(level, why);
    if (path.empty()) return false;
    if (!Assets::Exists(path)) {
        why = fmt::format("no scene file {}", path);
        return false;
    }
    return true;
}

}  // namespace

// Searches again whenever the cached reference gives nothing, and returns null if there is no
// loader, so callers must check.
LoadingManager* LoadingManager::Instance() {
    if (LoadingManager* m = instance_.Get()) return m;
    LoadingManager* found = Engine::Get().FindFirst<LoadingManager>();
    instance_ = found;
    return found;
}

void LoadingManager::DoLoad(const std::string& level) {
    levelToLoad = level;
    DoLoad();
}

void LoadingManager::DoLoadFromEvent(const std::string& level) {
    if (level.empty())
        DoLoad();
    else
        DoLoad(level);
}

void LoadingManager::DoLoad() {
    // A second call during a load is dropped here, so two routines do not load the same scenes
    // side by side.
    if (alreadyLoading) return;
    alreadyLoading = true;
    if (!enabled()) SetEnabled(true);
    gameObject().SetActive(true);
    // Run by the scheduler instead of StartRoutine(this, ...), because the routine has to go on
    // after the old scene, perhaps with this component, is unloaded. The realtime segment keeps it
    // stepping while game time stands at 0.
    Scheduler::Run(LoadLevelWithProgress(), Segment::RealtimeUpdate);
}

void LoadingManager::DoLoadLevel() {
    // The saved name replaces whatever was set before. With nothing saved the player goes to the
    // main menu, and the resume flag is left as it was.
    levelToLoad = SavedSettings::GetString(CheckpointSystem::LEVEL_KEY, "");
    if (levelToLoad.empty()) {
        DoLoadMainMenu();
        return;
    }
    CheckpointSystem::resumeFromCheckpoint = true;
    Scheduler::Run(LoadLevelWithProgress(), Segment::RealtimeUpdate);
}

void LoadingManager::DoLoadMainMenu() { Scheduler::Run(LoadMainMenuWithProgress(), Segment::RealtimeUpdate); }

// Maps 0 to 100 onto the part of the bar between startPct and endPct, both fractions of 1. For
// example 50 with 0.5 and 1 gives 0.75, shown as "75%". Slider and label are each optional.
void LoadingManager::UpdateProgressBar(float displayProgress, float startPct, float endPct) {
    float v = displayProgress / 100.0f * (endPct - startPct) + startPct;
    if (Slider* s = loadingProgressBar.Get()) s->SetValue(v);
    if (Text* t = processLabel.Get()) t->SetText(fmt::format("{:.0f}%", v * 100.0f));
}

// Loads no scene: it clears the flag so that DoLoad() accepts a new request, and resets the
// loading area with the download text and failure button hidden.
void LoadingManager::ReturnToMenu() {
    alreadyLoading = false;
    if (GameObject* g = loadingAreaUI.Get()) g->SetActive(true);
    if (Text* t = txtDownload.Get()) t->gameObject().SetActive(false);
    if (Button* b = btnFailToDownloadReturnMainMenu.Get()) b->gameObject().SetActive(false);
}

void LoadingManager::DoneLoad() {
    SetLoadingContext(1);
    if (GameObject* p = panel.Get()) p->SetActive(false);
    SetEnabled(false);
    StopAllRoutines(this);
}

void LoadingManager::TapStart() {
    DoneLoad();
    if (GameObject* b = tapToStartBtn.Get()) b->SetActive(false);
}

void LoadingManager::DisableControllers() {
    // Empty references are skipped. AbandonLoad() walks the same list to switch the controllers
    // back on.
    for (auto& c : grp_controllers) {
        if (!c) continue;
        GameObjectExtension::SetActiveEx(c.Get(), false);
        Log::Info("Disabled controller!");
    }
}

// The scene manager has already logged why the scene could not be read. The
// current scene stays: its controllers come back, game time runs again and
// the menu may start another load. A held "engine" load is never activated.
void LoadingManager::AbandonLoad(const std::string& scene) {
    Log::Error("Loading \"{}\" failed; staying in the current scene", scene);
    for (auto& c : grp_controllers)
        if (c) GameObjectExtension::SetActiveEx(c.Get(), true);
    SetLoadingContext(1);
    // Without this DoLoad() would refuse every later attempt.
    alreadyLoading = false;
}

engine::Routine LoadingManager::LoadLevelWithProgress() {
    // Nothing of the loader is touched after the old scene is unloaded; keep
    // what the later steps need as locals.
    if (levelToLoad.empty()) {
        Log::Error("There is no level to load!");
        co_return;
    }
    {
        std::string why;
        // Checked before the controllers go off and time stops, so a refused level needs no
        // undoing beyond the flag.
        if (!LevelExists(levelToLoad, why)) {
            Log::Error("Cannot load level \"{}\": {}", levelToLoad, why);
            alreadyLoading = false;  // the menu stays usable
            co_return;
        }
    }
    DisableControllers();
    co_await NextFrame();
    UpdateProgressBar(0, 0, 1);
    co_await WaitForSecondsRealtime(0.5f);
    SetLoadingContext(0);
    auto engineLoad = SceneManager::LoadSceneAsync(ENGINE_SCENE, LoadSceneMode::Additive);
    // Both scenes are held back until both are loaded; a failure of either can then still leave
    // the player in the current scene.
    engineLoad->allowSceneActivation = false;
    int actualProgress = 0, displayProgress = 0;
    // The bar climbs by 2 a frame to 100 even if the load is slower, then stands there until
    // progress reaches 0.9. At progress 0.5 the target is 45, so the first inner loop stops at 46
    // and the second goes on to 100. The loop tests 0.9 and not isDone(), which is awaited only
    // after activation is released.
    for (;;) {
        if (engineLoad->failed()) {
            AbandonLoad(ENGINE_SCENE);
            co_return;
        }
        if (engineLoad->progress() >= 0.9f && displayProgress >= 100) break;
        actualProgress = static_cast<int>(engineLoad->progress() * 90);
        while (displayProgress < actualProgress) {
            displayProgress += 2;
            UpdateProgressBar(static_cast<float>(displayProgress), 0, 0.5f);
            co_await NextFrame();
        }
        while (displayProgress < 100) {
            displayProgress += 2;
            UpdateProgressBar(static_cast<float>(displayProgress), 0, 0.5f);
            co_await NextFrame();
        }
        co_await NextFrame();
    }
    auto levelLoad = SceneManager::LoadSceneAsync(levelToLoad, LoadSceneMode::Additive);
    levelLoad->allowSceneActivation = false;
    // The second scene starts its own count from 0, drawn on the upper half of the bar: 2 shows as
    // 51%.
    actualProgress = displayProgress = 0;
    for (;;) {
        // A failed load reads as complete; going on would unload the menu
        // with nothing to show in its place.
        if (levelLoad->failed()) {
            AbandonLoad(levelLoad->sceneName());
            co_return;
        }
        if (levelLoad->progress() >= 0.9f && displayProgress >= 100) break;
        actualProgress = static_cast<int>(levelLoad->progress() * 90);
        while (displayProgress < actualProgress) {
            displayProgress += 2;
            UpdateProgressBar(static_cast<float>(displayProgress), 0.5f, 1);
            co_await NextFrame();
        }
        while (displayProgress < 100) {
            displayProgress += 2;
            UpdateProgressBar(static_cast<float>(displayProgress), 0.5f, 1);
            co_await NextFrame();
        }
        co_await NextFrame();
    }
    // With start and end both 1 the first argument has no effect, and the bar shows 100%.
    UpdateProgressBar(1, 1, 1);
    if (GameObject* r = root.Get()) r->SetActive(false);
    // The engine scene is activated first and waited for, so that LoadEngine in the level finds it
    // loaded and does not load it a second time.
    engineLoad->allowSceneActivation = true;
    while (!engineLoad->isDone()) co_await NextFrame();
    levelLoad->allowSceneActivation = true;
    while (!levelLoad->isDone()) co_await NextFrame();
    co_await NextFrame();
    // From here on the loader may be gone with the old scene.
    Scene* previous = SceneManager::GetActiveScene();
    std::string level = levelToLoad;
    // The old scene was fetched just above, before this call changes which scene is active;
    // swapping the two would unload the new level.
    if (Scene* s = SceneManager::GetSceneByName(level).scene) SceneManager::SetActiveScene(s);
    auto unload = SceneManager::UnloadSceneAsync(previous);
    while (!unload->isDone()) co_await NextFrame();
    // Collected only after the unload has finished, when the old scene's objects are no longer in
    // use by it.
    Engine::Get().CollectGarbage();
    co_await NextFrame();
    // Has to be a realtime wait: game time is still 0 here, so a wait in game time would not end.
    co_await WaitForSecondsRealtime(1.0f);
    SetLoadingContext(1);
}

engine::Routine LoadingManager::LoadMainMenuWithProgress() {
    DisableControllers();
    co_await NextFrame();
    UpdateProgressBar(0, 0, 1);
    co_await WaitForSecondsRealtime(0.5f);
    SetLoadingContext(0);
    // Single mode replaces the loaded scenes, so there is no separate unload step, and one load
    // fills the whole bar from 0 to 1.
    auto load = SceneManager::LoadSceneAsync(MENU_SCENE, LoadSceneMode::Single);
    load->allowSceneActivation = false;
    int actualProgress = 0, displayProgress = 0;
    for (;;) {
        if (load->progress() >= 0.9f && displayProgress >= 100) break;
        actualProgress = static_cast<int>(load->progress() * 90);
        while (displayProgress < actualProgress) {
            displayProgress += 2;
            UpdateProgressBar(static_cast<float>(displayProgress), 0, 1);
            co_await NextFrame();
        }
        while (displayProgress < 100) {
            displayProgress += 2;
            UpdateProgressBar(static_cast<float>(displayProgress), 0, 1);
            co_await NextFrame();
        }
        co_await NextFrame();
    }
    UpdateProgressBar(1, 1, 1);
    Engine::Get().CollectGarbage();
    co_await NextFrame();
    // Game time is released before activation, so the menu does not start frozen, and nothing has
    // to run here after the scene is replaced.
    SetLoadingContext(1);
    load->allowSceneActivation = true;
}

void LoadEngine::OnCreate() {
    // Switched off before the check, so the level's content stays off in both branches until
    // ActiveAndSendData().
    if (GameObject* r = root.Get()) r->SetActive(false);
    if (SceneManager::GetSceneByName(sceneName).isLoaded)
        StartRoutine(this, ActiveAndSendData());
    else
        StartRoutine(this, LoadYourAsyncScene());
}

// Taken when the engine scene is not there yet, for example when a level was opened without
// LoadingManager.
engine::Routine LoadEngine::LoadYourAsyncScene() {
    auto load = SceneManager::LoadSceneAsync(sceneName, LoadSceneMode::Additive);
    while (!load->isDone()) co_await NextFrame();
    co_await ActiveAndSendData();
}

engine::Routine LoadEngine::ActiveAndSendData() {
    if (GameObject* r = root.Get(); r && !r->activeSelf()) r->SetActive(true);
    // Objects just switched on get a frame to set themselves up before the message goes out.
    co_await NextFrame();
    Log::Info("Send current level data");
    CurrentLevelData data{};
    // The name sent is that of the active scene, not sceneName; with no active scene it keeps its
    // default.
    if (Scene* s = SceneManager::GetActiveScene()) data.levelName = s->name();
    Quorvel::MessageSystem<CurrentLevelData>::SendMessage(data);
}

void LoadSceneSingle::Load(const std::string& sceneName) {
    SceneManager::LoadScene(sceneName, LoadSceneMode::Single);
    OnLoadDone.Invoke();
}

SHAMBLE_COMPONENT(LoadingManager) {
    SHAMBLE_FIELD(grp_controllers);
    SHAMBLE_FIELD(panel);
    SHAMBLE_FIELD(loadingAreaUI);
    SHAMBLE_FIELD(loadingProgressBar);
    SHAMBLE_FIELD(processLabel);
    SHAMBLE_FIELD(txtDownload);
    SHAMBLE_FIELD(btnFailToDownloadReturnMainMenu);
    SHAMBLE_FIELD(tapToStartBtn);
    SHAMBLE_FIELD(root);
    // DoLoad is overloaded, so the name is bound by hand to the one-argument entry that covers
    // both forms.
    t.Method("DoLoad", &LoadingManager::DoLoadFromEvent);
    SHAMBLE_METHOD(DoLoadLevel);
    SHAMBLE_METHOD(DoLoadMainMenu);
    SHAMBLE_METHOD(ReturnToMenu);
    SHAMBLE_METHOD(DoneLoad);
    SHAMBLE_METHOD(TapStart);
}
SHAMBLE_COMPONENT(LoadEngine) {
    SHAMBLE_FIELD(sceneName);
    SHAMBLE_FIELD(root);
}
SHAMBLE_COMPONENT(LoadSceneSingle) {
    SHAMBLE_FIELD(OnLoadDone);
    SHAMBLE_METHOD(Load);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameLoadingManagerTypes(engine::TypeRegistry& types) {
    types.Register<LoadingManager>();
    types.Register<LoadEngine>();
    types.Register<LoadSceneSingle>();
}
// registered types (convert_registration.py): end
