#pragma once
// Scene loading by name (assets/scenes/NAME.json): alone (every loaded scene
// but the persistent one is unloaded) or added beside the loaded ones, at
// once or over several frames.
//
// An asynchronous load advances once per frame, at the start of the frame
// (before input and the per-frame updates): the file is read and checked
// (progress 0.3), its templates are read (0.6), then it is ready (0.9). With
// allowSceneActivation set, a ready load activates in the same step: the
// scene's objects are made and woken and progress becomes 1; they get their
// Start and first Update in that same frame. With it cleared, progress stays
// at 0.9 until it is set again. Unloads also happen at the start of the next
// frame.
//
// The start-up hooks run around the first scene that is activated: the
// before-load group just before its objects are made (objects made by those
// hooks join that scene when it is loaded alone), the after-load group once
// its objects are created and activated, before the next frame.
#include "engine/core/Scene.h"
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

enum class LoadSceneMode { Single, Additive };

class AsyncOperation {
public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    // The load or unload could not be done (bad name, missing or malformed
    // file, scene not loaded); the error is in the log. A failed operation is done.
    bool failed() const { return failed_; }
    const std::string& sceneName() const { return name_; }
    // The loaded scene once activated; null before and for unloads.
    Scene* scene() const { return scene_; }
    // Loads only: when false a ready load waits at 0.9.
    bool allowSceneActivation = true;

private:
    friend class SceneManagerService;
    std::string name_;
    float progress_ = 0;
    bool done_ = false;
    bool failed_ = false;
    Scene* scene_ = nullptr;
};

// A scene by name, loaded or not.
struct SceneInfo {
    std::string name;
    Scene* scene = nullptr;  // null unless loaded
    bool isLoaded = false;
    bool isLoading = false;  // an asynchronous load of it is under way
    bool IsValid() const { return isLoaded || isLoading; }
};

class SceneManager {
public:
    // Loads at once. Returns the scene, or null (with an error) when the name
    // is refused or the file is missing or malformed. Asked for while a
    // scene is being activated (by a component as it wakes), the load waits
    // for the next frame's load step, with a warning, and null is returned.
    static Scene* LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    // Unloads at once / at the start of the next frame. Unloading the active scene
    // makes another loaded scene active.
    static bool UnloadScene(std::string_view name);
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(std::string_view name);
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(Scene* scene);

    static Scene* GetActiveScene();
    static bool SetActiveScene(Scene* scene);
    static SceneInfo GetSceneByName(std::string_view name);
    // Loaded scenes, without the persistent one.
    static int sceneCount();
    static Scene* GetSceneAt(int index);

    // Listeners of the active-scene change (previous, next); returns an id.
    static int AddActiveSceneChanged(std::function<void(Scene*, Scene*)> fn);
    static void RemoveActiveSceneChanged(int id);
    // Listeners called after each scene is activated.
    static int AddSceneLoaded(std::function<void(Scene*, LoadSceneMode)> fn);
    static void RemoveSceneLoaded(int id);

    // "assets/scenes/NAME.json" relative path of a scene name, or empty (with
    // `why`) when the name is refused.
    static std::string ScenePath(std::string_view name, std::string& why);
};

}  // namespace engine
