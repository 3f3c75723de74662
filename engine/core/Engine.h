#pragma once
// The engine: owns scenes, objects and components, and runs the frame.
//
// One Tick(realDt) runs these phases in this order:
//   1. fixed steps due by the accumulator: FixedUpdate of every component,
//      then the FixedStep hooks (physics step), then AfterFixedStep hooks
//      (collision callbacks);
//   2. Input hooks (controller and desktop backends poll);
//   3. Start for components not yet started, then Update of every active
//      component, in creation order;
//   4. Routines hooks: the routine scheduler first, then the engine's own
//      routines, then invoke timers;
//   5. Animate hooks: animators, navigation agents, clip animation,
//      particles, tweens, the path mover;
//   6. LateUpdate of every active component, then LateRoutines hooks;
//   7. EndOfFrame hooks (end-of-frame routines, drawing);
//   8. deferred destroys.
// A component that becomes active during phases 3 to 8 gets its Start and
// first Update in the next frame, never in the frame that activated it.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class Phase { FixedStep, AfterFixedStep, Input, Routines, Animate, LateRoutines, EndOfFrame, Count };

// Per-engine state of an engine module (physics world, navigation, audio...).
// Made on first use through Engine::Service<T>() and destroyed with the
// engine, after every object, in reverse order of creation.
class EngineService {
public:
    virtual ~EngineService() = default;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine that is running; there is one at a time.
    static Engine& Get();
    static bool Exists();

    void Tick(float realDt);
    // Told how long each step of a frame took (a component list by name, or
    // a hook by its phase and order), while set; benchmarks use it.
    using StepTimer = std::function<void(const char* step, int order, double ms)>;
    void SetStepTimer(StepTimer timer) { stepTimer_ = std::move(timer); }
    TimeState& time() { return time_; }
    const TimeState& time() const { return time_; }
    // Restarts Time::timeSinceLevelLoad (the scene manager calls it).
    void MarkLevelLoaded() { time_.levelLoadTime = time_.time; }

    // Scenes. Code-made objects go to the active scene.
    Scene* CreateScene(std::string name);
    Scene* activeScene() const { return activeScene_; }
    bool SetActiveScene(Scene* scene);
    Scene* persistentScene() const { return persistent_; }
    Scene* FindScene(std::string_view name) const;  // loaded scenes only
    const std::vector<std::unique_ptr<Scene>>& scenes() const { return scenes_; }
    // Destroys every object of the scene at once and forgets the scene.
    void UnloadScene(Scene* scene);
    using SceneChanged = std::function<void(Scene* previous, Scene* next)>;
    int OnActiveSceneChanged(SceneChanged fn);
    void RemoveActiveSceneChanged(int id);

    // Destroy at the end of this frame (or after `delay` scaled seconds).
    static void Destroy(Object* object, float delay = 0);
    // Destroy now: callbacks run and handles go false at once; memory is
    // freed at the end of the frame.
    static void DestroyImmediate(Object* object);
    static void DontDestroyOnLoad(GameObject* go);

    // Every component of type T in the loaded scenes, scene by scene, in
    // hierarchy order. Only objects active in the hierarchy unless includeInactive.
    template <class T>
    void FindAll(std::vector<T*>& out, bool includeInactive = false) const {
        ForEachObject([&](GameObject* g) { g->GetComponents(out); }, includeInactive);
    }
    template <class T>
    std::vector<T*> FindAll(bool includeInactive = false) const {
        std::vector<T*> out;
        FindAll(out, includeInactive);
        return out;
    }
    template <class T>
    T* FindFirst(bool includeInactive = false) const {
        T* found = nullptr;
        ForEachObjectUntil([&](GameObject* g) { return (found = g->GetComponent<T>()) != nullptr; }, includeInactive);
        return found;
    }
    // An active object by name, or by a "parent/child" path from a root.
    GameObject* Find(std::string_view name) const;
    // Objects made and not yet destroyed, in every scene.
    std::size_t objectCount() const { return objects_.size(); }
    void ForEachObject(const std::function<void(GameObject*)>& fn, bool includeInactive) const;
    void ForEachObjectUntil(const std::function<bool(GameObject*)>& fn, bool includeInactive) const;

    // Module hooks, called in their phase by ascending order.
    int AddHook(Phase phase, int order, std::function<void()> fn);
    void RemoveHook(int id);

    template <class T>
    T& Service() {
        const std::size_t id = ServiceIdOf<T>();
        if (services_.size() <= id) services_.resize(id + 1);
        if (!services_[id]) {
            // Constructed before it is stored, so that a service may use
            // others from its constructor.
            auto s = std::make_unique<T>(*this);
            T* raw = s.get();
            services_[id] = std::move(s);
            serviceOrder_.push_back(id);
            return *raw;
        }
        return *static_cast<T*>(services_[id].get());
    }
    template <class T>
    T* FindService() const {
        const std::size_t id = ServiceIdOf<T>();
        return id < services_.size() ? static_cast<T*>(services_[id].get()) : nullptr;
    }

    // Application services.
    int targetFrameRate = -1;
    void Quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    void CollectGarbage() {}

    // Switches on several objects as one step (a scene load): the flags of
    // every subtree are set first, then the objects wake in the given order,
    // so a component waking in the first already finds the others active.
    void ActivateTogether(const std::vector<GameObject*>& objects);

private:
    // Object bookkeeping, for GameObject and Component only.
    friend class GameObject;
    friend class Component;
    void RegisterObject(std::unique_ptr<GameObject> go);
    void OnComponentAttached(Component* c);
    void SetComponentEnabled(Component* c, bool on);
    void ApplyActiveChange(GameObject* go);
    std::uint64_t NextComponentOrder() { return ++componentOrder_; }

    struct Entry {
        Component* c;
        std::uint64_t order;
    };
    struct Hook {
        int id;
        int order;
        std::function<void()> fn;
    };
    struct DelayedDestroy {
        Object* object;
        HandleTable::Handle handle;
        double time;
    };

    static std::size_t NextServiceId();
    template <class T>
    static std::size_t ServiceIdOf() {
        static const std::size_t id = NextServiceId();
        return id;
    }

    void RunHooks(Phase p);
    void FixedSteps();
    void MergePending();
    void RunStarts();
    // Writes the entries of [first, last) into `out`, by ascending order.
    void SortByOrder(const Entry* first, const Entry* last, std::vector<Entry>& out);
    void RunList(std::vector<Entry>& list, std::uint8_t kind);
    void Compact(std::vector<Entry>& list);
    void ActivateComponent(Component* c);
    void DeactivateComponent(Component* c);
    void Unlist(Component* c);
    void CreateAndActivate(GameObject* go);
    void DestroyObjectNow(GameObject* go, bool detach);
    void DestroyComponentNow(Component* c);
    void ProcessDestroys();
    void FreeGraveyard();
    void CallSafe(Component* c, void (Component::*fn)());

    TimeState time_;
    std::vector<std::unique_ptr<Scene>> scenes_;
    Scene* activeScene_ = nullptr;
    Scene* persistent_ = nullptr;
    int nextSceneHandle_ = 1;
    std::vector<std::pair<int, SceneChanged>> sceneChanged_;
    int nextListenerId_ = 1;

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<std::unique_ptr<GameObject>> graveyard_;
    std::vector<std::unique_ptr<Component>> componentGraveyard_;
    std::vector<Entry> update_, late_, fixed_;
    std::vector<Entry> mergeScratch_;  // MergePending's, swapped with the list it merges
    std::vector<Entry> joinScratch_;   // MergePending's new entries, in order
    // SortByOrder's ascending stretches of its input.
    struct Run {
        std::uint64_t first;  // the order of its first entry
        std::size_t begin, end;
    };
    std::vector<Run> runs_;
    std::vector<Component*> pending_;
    // Each with its creation order, so that sorting them reads no component.
    std::vector<Entry> startQueue_;
    // Destroyed components wait in these lists until FreeGraveyard drops them.
    bool pendingHasDead_ = false, startQueueHasDead_ = false;
    std::vector<Entry> startBatch_;
    bool updateDirty_ = false, lateDirty_ = false, fixedDirty_ = false;
    std::vector<Object*> destroyQueue_;
    std::vector<Object*> destroyBatch_;
    std::vector<DelayedDestroy> delayedDestroys_;
    std::vector<Hook> hooks_[static_cast<int>(Phase::Count)];
    int nextHookId_ = 1;
    StepTimer stepTimer_;
    std::vector<std::unique_ptr<EngineService>> services_;
    std::vector<std::size_t> serviceOrder_;
    std::uint64_t componentOrder_ = 0;
    bool quitRequested_ = false;
    bool shuttingDown_ = false;
    // Reused lists of objects whose activity changes, one per nesting level
    // (callbacks may switch objects again), so that switching allocates
    // nothing once warm. A deque keeps outer levels in place as it grows.
    std::deque<std::vector<GameObject*>> activeScratch_;
    std::size_t activeDepth_ = 0;
    static void CollectActiveChange(GameObject* g, bool parentActive, std::vector<GameObject*>& changed);
};

}  // namespace engine
