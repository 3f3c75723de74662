/*
 * Turns scene names into live scenes, at once or through a queue that a frame hook advances. Both
 * ways read and check the JSON and end in Activate, which makes the scene, unloads the others for
 * a single load, builds the objects and tells the listeners. A load at once that is asked for
 * during an activation joins the same queue. The static functions at the end reach the queue and
 * the listeners through S() and ask the engine directly for the rest. Immediate unloads bypass the
 * queue, so a queued unload looks its scene up again before acting.
 */
#include "engine/scene/SceneManager.h"
#include "engine/data/Reflection.h"

#include "engine/core/Engine.h"
#include "engine/core/HookOrder.h"
#include "engine/core/Log.h"
#include "engine/core/StartupHooks.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"
#include <algorithm>
#include <optional>
#include <vector>

namespace engine {

class SceneManagerService : public EngineService {
public:
    explicit SceneManagerService(Engine& e) : engine_(e) {
        // At the start of a frame, before the input backends and the
        // per-frame updates: a scene activated here gets its Start and first
        // Update in this frame, and routines that were waiting for the load
        // see it done in this frame too (the loader's switch of the active
        // scene then comes before the routines that the new scene started).
        hook_ = e.AddHook(Phase::Input, HookOrder::SceneLoads, [this] { Step(); });
    }
    // The hook's callback holds `this`, so it has to go before the service does.
    ~SceneManagerService() override { engine_.RemoveHook(hook_); }

    // One queued load or unload. For loads `stage` is 0 before the file is read, 1 once `doc` is
    // filled and 2 when ready to activate; unloads use only `target` and `targetHandle`. The
    // operation is shared with the caller, who can still read the result after the entry is
    // erased.
    struct Pending {
        std::shared_ptr<AsyncOperation> op;
        LoadSceneMode mode = LoadSceneMode::Single;
        bool unload = false;
        int stage = 0;
        bool atOnce = false;  // a load at once that had to wait: read and activated in one step
        std::string file;
        std::optional<Json> doc;
        Scene* target = nullptr;  // unloads
        // Kept beside the pointer because a new scene could be allocated at the address of a
        // destroyed one; Step wants both to match.
        int targetHandle = 0;
    };

    // A failed operation also counts as done, so that code polling isDone() stops waiting and Step
    // drops the entry. scene_ stays null.
    static void Fail(AsyncOperation& op) {
        op.failed_ = true;
        op.done_ = true;
        op.progress_ = 1;
    }

    // Reads and checks a scene file; logs and returns nothing on failure.
    std::optional<Json> Read(const std::string& name, std::string& file) {
        std::string why;
        file = SceneManager::ScenePath(name, why);
        if (file.empty()) {
            Log::Error("Scene \"{}\" is refused: {}", name, why);
            return std::nullopt;
        }
        bool missing = false;
        auto doc = Assets::ReadJson(file, &missing);
        if (missing) Log::Error("Scene \"{}\" not found (no file {})", name, Assets::PathOf(file));
        if (!doc) return std::nullopt;
        if (!SceneFile::CheckShape(*doc, file)) return std::nullopt;
        return doc;
    }

    Scene* Activate(const std::string& name, const std::string& file, const Json& doc, LoadSceneMode mode) {
        // Marks an activation for as long as it lives and restores the outer name on any exit. It
        // covers the start-up hooks and the listeners as well as the build, so a LoadScene from
        // any of them is queued by LoadNow.
        struct Activating {
            SceneManagerService& m;
            std::string previous;
            Activating(SceneManagerService& s, const std::string& n) : m(s), previous(s.activating_) {
                ++m.activations_;
                m.activating_ = n;
            }
            ~Activating() {
                --m.activations_;
                m.activating_ = previous;
            }
        } activating(*this, name);
        // Taken once, before the before-load group runs, so that one answer decides both groups
        // and they surround the same activation.
        const bool first = !StartupHooks::HasRun(StartupGroup::BeforeSceneLoad);
        Scene* s = engine_.CreateScene(name);
        s->SetPath(file);
        if (mode == LoadSceneMode::Single) {
            // Made active before the others go, so that unloading the old active scene does not
            // have to pick a replacement.
            engine_.SetActiveScene(s);
            // Collected first, so that the engine's scene list is not being walked while
            // UnloadScene works on it.
            std::vector<Scene*> others;
            for (auto& sc : engine_.scenes())
                if (sc.get() != s && !sc->isPersistent()) others.push_back(sc.get());
            for (Scene* o : others) engine_.UnloadScene(o);
        }
        if (first) StartupHooks::Run(StartupGroup::BeforeSceneLoad);
        SceneFile::Build(doc, file, s);
        engine_.MarkLevelLoaded();
        // A copy, because a listener may add or remove listeners. One added now is first called at
        // the next activation; one removed by an earlier listener in this round is still called.
        auto listeners = loaded_;
        for (auto& [id, fn] : listeners) fn(s, mode);
        if (first) StartupHooks::Run(StartupGroup::AfterSceneLoad);
        return s;
    }

    Scene* LoadNow(std::string_view name, LoadSceneMode mode) {
        if (activations_ > 0) {
            // Asked for while a scene wakes (from an OnCreate): loading now
            // would build a scene inside the activation of another, and a
            // scene that loads itself would do so until the stack ran out.
            std::string why;
            // The name is checked now so that a refusal is reported at the call; a missing or
            // malformed file shows only when Step reads it.
            if (SceneManager::ScenePath(name, why).empty()) {
                Log::Error("Scene \"{}\" is refused: {}", name, why);
                return nullptr;
            }
            Log::Warning("Scene \"{}\" is asked for while scene \"{}\" wakes; it loads at the start of the next frame", name,
                         activating_);
            Pending p;
            // The caller never gets this operation. It exists because Step and IsLoading work
            // through it, and its allowSceneActivation stays true, so the load is not held back.
            p.op = std::make_shared<AsyncOperation>();
            p.op->name_ = std::string(name);
            p.mode = mode;
            p.atOnce = true;
            pending_.push_back(std::move(p));
            return nullptr;
        }
        std::string file;
        auto doc = Read(std::string(name), file);
        if (!doc) return nullptr;
        return Activate(std::string(name), file, *doc, mode);
    }

    // Never returns null: a refused name gives an operation that has already failed. Nothing is
    // read here; the file is first touched by a later Step.
    std::shared_ptr<AsyncOperation> LoadAsync(std::string_view name, LoadSceneMode mode) {
        auto op = std::make_shared<AsyncOperation>();
        op->name_ = std::string(name);
        std::string why;
        if (SceneManager::ScenePath(name, why).empty()) {
            Log::Error("Scene \"{}\" is refused: {}", name, why);
            Fail(*op);
            return op;
        }
        Pending p;
        p.op = op;
        p.mode = mode;
        pending_.push_back(std::move(p));
        return op;
    }

    // `name` serves only when `scene` is null, so that the error can still say what was asked for.
    // The checks here are repeated in Step, as the scene can go in between.
    std::shared_ptr<AsyncOperation> UnloadAsync(Scene* scene, std::string_view name) {
        auto op = std::make_shared<AsyncOperation>();
        op->name_ = scene ? scene->name() : std::string(name);
        if (!scene || !scene->isLoaded() || scene->isPersistent()) {
            Log::Error("Cannot unload scene \"{}\": it is not loaded", op->name_);
            Fail(*op);
            return op;
        }
        Pending p;
        p.op = op;
        p.unload = true;
        p.target = scene;
        p.targetHandle = scene->handle();
        pending_.push_back(std::move(p));
        return op;
    }

    // Loads at once that had to wait count too. A scene that asks about itself while it wakes from
    // the queue still gets true, since done_ is set only after Activate returns. Finished entries
    // stay in the queue until the end of Step, hence the check of done_.
    bool IsLoading(std::string_view name) const {
        for (auto& p : pending_)
            if (!p.unload && p.op->name_ == name && !p.op->done_) return true;
        return false;
    }

    Scene* FindByHandle(int handle) const {
        for (auto& s : engine_.scenes())
            if (s->handle() == handle) return s.get();
        return nullptr;
    }

    void Step() {
        // Operations asked for during this step wait for the next frame.
        const std::size_t n = pending_.size();
        // The second bound keeps the index valid should the queue ever be shorter than `n`.
        for (std::size_t i = 0; i < n && i < pending_.size(); ++i) {
            Pending& p = pending_[i];
            AsyncOperation& op = *p.op;
            if (op.done_) continue;
            if (p.unload) {
                // The scene may have gone meanwhile (a load alone unloads it).
                if (Scene* s = FindByHandle(p.targetHandle); s && s == p.target && s->isLoaded()) {
                    engine_.UnloadScene(s);
                    op.progress_ = 1;
                    op.done_ = true;
                } else {
                    Log::Error("Cannot unload scene \"{}\": it is not loaded", op.name_);
                    Fail(op);
                }
                continue;
            }
            // An ordinary load moves one stage per frame: the first step reads the file (0.3), the
            // second the templates (0.6), the third activates. A load marked atOnce goes from 0
            // straight to 2 and activates in this step, leaving its templates to the build.
            if (p.stage == 0) {
                p.doc = Read(op.name_, p.file);
                if (!p.doc) {
                    Fail(op);
                    continue;
                }
                if (!p.atOnce) {
                    p.stage = 1;
                    op.progress_ = 0.3f;
                    continue;
                }
                p.stage = 2;
            }
            if (p.stage == 1) {
                PreloadTemplates(*p.doc);
                p.stage = 2;
                op.progress_ = 0.6f;
                continue;
            }
            // A held load comes back here every frame with its document kept, and does not block
            // later entries. Ready loads activate in queue order, so of two single loads in one
            // step the second unloads the scene of the first.
            op.progress_ = 0.9f;
            if (!op.allowSceneActivation) continue;
            // Activate gets locals only: a push_back during the activation can reallocate the
            // queue and leave `p` dangling.
            std::string name = op.name_;
            std::string file = p.file;
            Json doc = std::move(*p.doc);
            LoadSceneMode mode = p.mode;
            auto keep = p.op;  // `p` may move while the scene wakes and asks for more loads
            Scene* s = Activate(name, file, doc, mode);
            keep->scene_ = s;
            keep->progress_ = 1;
            keep->done_ = true;
        }
        // Erased after the loop so that the indexes hold during it. Entries added during this step
        // are not done and stay.
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [](const Pending& p) { return p.op->done_; }), pending_.end());
    }

    // Reads the templates that the scene names (and the ones they name) into
    // the template cache, so that activation finds them ready. Errors are
    // left to the build, which names the place.
    void PreloadTemplates(const Json& j, int depth = 0) {
        if (depth > 600) return;  // deeper than any object tree the build accepts
        if (j.is_object()) {
            if (auto it = j.find("template"); it != j.end() && it->is_string()) {
                std::string why;
                std::string path = SceneFile::TemplatePath(it->get<std::string>(), why);
                // Listed before it is loaded, so that templates naming each other end: A names B,
                // B names A, and the second A is found here. A path that fails to load stays
                // listed and is not tried again here.
                if (!path.empty() && std::find(preloaded_.begin(), preloaded_.end(), path) == preloaded_.end()) {
                    preloaded_.push_back(path);
                    if (auto t = SceneFile::LoadTemplate(path)) PreloadTemplates(*t, depth + 1);
                }
            }
            // Every nested value is searched, whatever its key. An object in an array of the root
            // is at depth 2, and a template it names starts at depth 3.
            for (auto& [k, v] : j.items())
                if (v.is_structured()) PreloadTemplates(v, depth + 1);
        } else if (j.is_array()) {
            for (auto& v : j)
                if (v.is_structured()) PreloadTemplates(v, depth + 1);
        }
    }

    Engine& engine_;
    int hook_;
    std::vector<Pending> pending_;
    int activations_ = 0;     // scenes being activated (nested when one loads another as it wakes)
    std::string activating_;  // the innermost of them
    // Template paths already tried; kept for the life of the service, across scenes.
    std::vector<std::string> preloaded_;
    // Listeners with their ids, called in the order they were added.
    std::vector<std::pair<int, std::function<void(Scene*, LoadSceneMode)>>> loaded_;
    // Counts up from 1, so 0 is never the id of a listener.
    int nextId_ = 1;
};

namespace {
SceneManagerService& S() { return Engine::Get().Service<SceneManagerService>(); }
}  // namespace

// An accepted name such as menu gives scenes/menu.json. Callers take an empty result as the
// refusal.
std::string SceneManager::ScenePath(std::string_view name, std::string& why) {
    if (!Assets::CheckName(name, why)) return {};
    return "scenes/" + std::string(name) + ".json";
}

Scene* SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) { return S().LoadNow(name, mode); }

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    return S().LoadAsync(name, mode);
}

// Acts at once, ahead of the queue: an UnloadSceneAsync already waiting for the same scene then
// fails in Step with an error.
bool SceneManager::UnloadScene(std::string_view name) {
    Scene* s = Engine::Get().FindScene(name);
    if (!s) {
        Log::Error("Cannot unload scene \"{}\": it is not loaded", name);
        return false;
    }
    Engine::Get().UnloadScene(s);
    return true;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view name) {
    return S().UnloadAsync(Engine::Get().FindScene(name), name);
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(Scene* scene) { return S().UnloadAsync(scene, scene ? scene->name() : ""); }

Scene* SceneManager::GetActiveScene() { return Engine::Get().activeScene(); }

bool SceneManager::SetActiveScene(Scene* scene) {
    if (!Engine::Get().SetActiveScene(scene)) {
        Log::Error("Cannot make scene \"{}\" active: it is not loaded", scene ? scene->name() : std::string("(none)"));
        return false;
    }
    return true;
}

SceneInfo SceneManager::GetSceneByName(std::string_view name) {
    SceneInfo info;
    info.name = std::string(name);
    info.scene = Engine::Get().FindScene(name);
    info.isLoaded = info.scene != nullptr;
    // With no service there is no queue, so isLoading keeps its false.
    if (auto* s = Engine::Get().FindService<SceneManagerService>()) info.isLoading = s->IsLoading(name);
    return info;
}

int SceneManager::sceneCount() {
    int n = 0;
    for (auto& s : Engine::Get().scenes())
        if (s->isLoaded() && !s->isPersistent()) ++n;
    return n;
}

// Counts as sceneCount does. The increment comes last in the condition, so skipped scenes do not
// use up an index: with the persistent scene, A and B, index 1 gives B. A negative or too large
// index gives null.
Scene* SceneManager::GetSceneAt(int index) {
    int n = 0;
    for (auto& s : Engine::Get().scenes())
        if (s->isLoaded() && !s->isPersistent() && n++ == index) return s.get();
    return nullptr;
}

// These ids come from the engine and those of AddSceneLoaded from the service, so each goes back
// only to its own remove function.
int SceneManager::AddActiveSceneChanged(std::function<void(Scene*, Scene*)> fn) { return Engine::Get().OnActiveSceneChanged(std::move(fn)); }

void SceneManager::RemoveActiveSceneChanged(int id) { Engine::Get().RemoveActiveSceneChanged(id); }

int SceneManager::AddSceneLoaded(std::function<void(Scene*, LoadSceneMode)> fn) {
    auto& s = S();
    int id = s.nextId_++;
    s.loaded_.emplace_back(id, std::move(fn));
    return id;
}

// An unknown id removes nothing.
void SceneManager::RemoveSceneLoaded(int id) {
    auto& l = S().loaded_;
    l.erase(std::remove_if(l.begin(), l.end(), [&](auto& p) { return p.first == id; }), l.end());
}

}  // namespace engine
