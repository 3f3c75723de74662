/*
 * Runs a world of game objects and components frame by frame, from clock and scenes to activation
 * and destruction. Tick advances time, runs the fixed steps, merges newly activated components
 * into update lists sorted by attach order, then runs starts, updates and phase hooks. Destruction
 * has two stages: callbacks run and the dead move to graveyards, and their memory goes at the end
 * of the frame, so raw pointers held in lists and queues stay readable until then. Static
 * functions reach the engine through one global pointer, so an Engine must exist before objects
 * are created or Time is read.
 */
#include "engine/core/Engine.h"

#include "engine/core/Log.h"
#include "engine/core/Prefetch.h"
#include <algorithm>
#include <iterator>
#include <cassert>
#include <chrono>
#include <cmath>
#include <mutex>
#include <typeinfo>
#include <unordered_map>

namespace engine {
namespace {
// Set at the start of Engine's constructor and cleared as the last act of its destructor, so
// callbacks run during shutdown can still reach the engine. It does not own the engine.
Engine* gCurrent = nullptr;
}

// ---------------------------------------------------------------- Time

namespace {
TimeState& T() { return Engine::Get().time(); }
}
// Inside a fixed step the time scale does not stretch the value: with a step of 0.02 and a scale
// of 0.5 this is still 0.02, and fewer steps run instead. It turns to 0 if a callback sets the
// scale to 0 while the step is running.
float Time::deltaTime() { return T().inFixedStep ? T().fixedDeltaTime * (T().timeScale > 0 ? 1.0f : 0.0f) : T().deltaTime; }
float Time::unscaledDeltaTime() { return T().unscaledDeltaTime; }
float Time::smoothDeltaTime() { return T().smoothDeltaTime; }
// Fixed callbacks see the fixed clock, which moves by whole steps, and the rest of the frame sees
// the scaled frame clock.
float Time::time() { return static_cast<float>(T().inFixedStep ? T().fixedTime : T().time); }
float Time::unscaledTime() { return static_cast<float>(T().unscaledTime); }
float Time::realtimeSinceStartup() { return static_cast<float>(T().unscaledTime); }
float Time::timeSinceLevelLoad() { return static_cast<float>(T().time - T().levelLoadTime); }
float Time::fixedDeltaTime() { return T().fixedDeltaTime; }
void Time::SetFixedDeltaTime(float dt) {
    // Written as !(dt > 0) so that NaN is refused too. FixedSteps divides by this value and
    // subtracts it in its loop, so zero or a negative step would keep the accumulator from running
    // down.
    if (!(dt > 0) || !std::isfinite(dt)) {
        Log::Error("Fixed time step must be positive, got {}", dt);
        return;
    }
    T().fixedDeltaTime = dt;
}
float Time::fixedTime() { return static_cast<float>(T().fixedTime); }
float Time::timeScale() { return T().timeScale; }
void Time::SetTimeScale(float scale) {
    // Unlike a bad fixed step, a bad scale is not refused: negative, infinite and NaN values all
    // become 0, which pauses scaled time.
    if (!std::isfinite(scale) || scale < 0) scale = 0;
    T().timeScale = scale;
}
float Time::maximumDeltaTime() { return T().maximumDeltaTime; }
void Time::SetMaximumDeltaTime(float dt) { T().maximumDeltaTime = dt; }
std::uint64_t Time::frameCount() { return T().frameCount; }
bool Time::inFixedTimeStep() { return T().inFixedStep; }

// ---------------------------------------------------------------- Scene

int Scene::RootIndex(const GameObject* go) const {
    if (!go) return -1;
    // Must come before the slot is read: closing the holes rewrites the slots, and only without
    // holes is a slot equal to the position among the live roots.
    if (holes_ != 0) Compact();
    const std::size_t slot = go->rootSlot_;
    // The slot alone proves nothing, since it may be kNoSlot or left over from another list. The
    // object is a root of this scene only if the list entry points back to it.
    return slot < roots_.size() && roots_[slot] == go ? static_cast<int>(slot) : -1;
}

void Scene::AddRoot(GameObject* go) {
    if (go->rootSlot_ < roots_.size() && roots_[go->rootSlot_] == go) return;  // already listed
    go->rootSlot_ = roots_.size();
    roots_.push_back(go);
}

// Leaves a hole instead of erasing, so removal needs no search or shifting and the other roots
// keep their order and slots. Code that reads roots_ directly has to skip null entries.
void Scene::RemoveRoot(GameObject* go) {
    const std::size_t slot = go->rootSlot_;
    if (!(slot < roots_.size() && roots_[slot] == go)) return;
    roots_[slot] = nullptr;
    go->rootSlot_ = GameObject::kNoSlot;
    // Holes still count in roots_.size(). With 40 entries the list is closed up at the 21st hole
    // (42 > 40); with 20 entries the floor of 16 decides, and it happens at the 17th.
    ++holes_;
    // Closing up once the holes are half the list costs each removal a
    // constant share.
    if (holes_ > 16 && holes_ * 2 > roots_.size()) Compact();
}

// Slides the live roots down in place, keeping their order. The write position never passes the
// read position, so no entry is overwritten before it is read. For [a, null, b], b moves from slot
// 2 to slot 1.
void Scene::Compact() const {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        GameObject* g = roots_[i];
        if (!g) continue;
        g->rootSlot_ = kept;
        roots_[kept++] = g;
    }
    roots_.resize(kept);
    holes_ = 0;
}

// ---------------------------------------------------------------- Component

Component::~Component() = default;

// gameObject_ is filled in when the component is attached, so a component's constructor has no
// object to reach through this or name().
Transform& Component::transform() const { return gameObject_->transform(); }
const std::string& Component::name() const { return gameObject_->name(); }

void Component::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // The flag is stored in either case. For a component that cannot be switched or is already
    // destroyed, the engine is not told, so no callbacks run and no list changes.
    if (!switchable_ || destroyed_) return;
    Engine::Get().SetComponentEnabled(this, on);
}

std::uint32_t Component::TypeIndexOf(const std::type_info& type) {
    // Once per attach, so a lock costs little, and keeps the numbering sound
    // whichever thread builds objects.
    static std::mutex lock;
    static std::unordered_map<const std::type_info*, std::uint32_t> numbers;
    std::lock_guard<std::mutex> hold(lock);
    // The size is read before the insertion, so the first type gets 1, the second 2, and 0 is
    // never handed out. For a known type try_emplace changes nothing and the old number is
    // returned.
    auto [it, added] = numbers.try_emplace(&type, static_cast<std::uint32_t>(numbers.size() + 1));
    return it->second;
}

const char* Component::TypeName() const { return typeName_ ? typeName_ : typeid(*this).name(); }

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(std::string name, Scene* scene) : name_(std::move(name)), scene_(scene) {}

GameObject::~GameObject() = default;

// Builds the object together with its Transform. The Transform is set up by hand, not through
// AttachComponent, so it gets no attach callback and is the first entry in components_. The engine
// owns the result; the scene and the caller hold plain pointers.
GameObject* GameObject::Create(std::string name, Scene* scene) {
    Engine& e = Engine::Get();
    if (!scene) scene = e.activeScene();
    auto go = std::unique_ptr<GameObject>(new GameObject(std::move(name), scene));
    GameObject* raw = go.get();
    auto t = std::make_unique<Transform>();
    // CreateAndActivate skips components that are not switchable, so a Transform does not enter
    // the start queue or the update lists.
    t->switchable_ = false;
    t->calls_ = 0;
    t->footprint_ = Component::FootprintOf<Transform>();
    t->gameObject_ = raw;
    t->exactType_ = &typeid(Transform);
    t->typeIndex_ = Component::TypeIndexOf(typeid(Transform));
    t->order_ = e.NextComponentOrder();
    // Marked as created from the outset, so the first activation does not treat the Transform as
    // still waiting for its OnCreate.
    t->created_ = true;
    raw->transform_ = t.get();
    raw->components_.push_back(std::move(t));
    scene->AddRoot(raw);
    e.RegisterObject(std::move(go));
    return raw;
}

void GameObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Log::Error("Layer {} of \"{}\" is outside 0 to 31", layer, name_);
        return;
    }
    // The stamp moves only on a real change; setting the same layer again leaves it alone.
    if (layer != layer_) ++layerStamp_;
    layer_ = layer;
}

// Changes the object's own wish, activeSelf_. Whether it is really active also depends on its
// parents: under an inactive parent, switching it on just stores the flag, and the callbacks run
// once the parent becomes active.
void GameObject::SetActive(bool active) {
    if (destroyed_ || activeSelf_ == active) return;
    activeSelf_ = active;
    UpdateActiveInHierarchy();
}

void GameObject::UpdateActiveInHierarchy() { Engine::Get().ApplyActiveChange(this); }

Component* GameObject::AddComponentRaw(std::unique_ptr<Component> c, std::uint8_t calls) {
    Component* raw = c.get();
    // Has to be set before attaching, because OnComponentAttached reads these bits to decide which
    // callbacks to run and which lists to join.
    raw->calls_ = calls;
    AttachComponent(std::move(c));
    return raw;
}

void GameObject::AttachComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->gameObject_ = this;
    raw->exactType_ = &typeid(*raw);
    raw->typeIndex_ = Component::TypeIndexOf(*raw->exactType_);
    Engine& e = Engine::Get();
    // The order number is what the start queue and the update lists are sorted by, so components
    // run in the order they were attached, whatever order they were activated in.
    raw->order_ = e.NextComponentOrder();
    components_.push_back(std::move(c));
    // Bookkeeping components do not move the version when attached, though DestroyComponentNow
    // moves it for any component.
    if (!raw->bookkeeping_) ++componentsVersion_;
    try {
        raw->OnAttach();
    } catch (const std::exception& ex) {
        Log::Exception(ex);
    }
    // OnAttach may already have destroyed the component or its object. The pointer can still be
    // read here because the dead stay in the graveyards until the end of the frame. If OnAttach
    // threw, the component stays attached and goes on as usual.
    if (!destroyed_ && !raw->destroyed_) e.OnComponentAttached(raw);
}

// Changes only the scene pointers of the subtree. Root lists are left to MoveToScene, since the
// top object is the only one that belongs in one.
void GameObject::MoveToSceneRecursive(Scene* scene) {
    scene_ = scene;
    for (Transform* c : transform_->children()) c->gameObject().MoveToSceneRecursive(scene);
}

void GameObject::MoveToScene(Scene* scene) {
    if (!scene || scene == scene_) return;
    // Only parentless objects stand in a scene's root list, so a child is cut loose before it can
    // become a root of the new scene.
    if (transform_->parent()) transform_->SetParent(nullptr, true);
    // Must come before AddRoot: an object has a single rootSlot_, and once the new scene has
    // overwritten it the old scene could no longer find its entry.
    scene_->RemoveRoot(this);
    MoveToSceneRecursive(scene);
    scene->AddRoot(this);
}

// ---------------------------------------------------------------- Engine

Engine::Engine() {
    assert(!gCurrent && "one engine at a time");
    gCurrent = this;
    auto persistent = std::make_unique<Scene>();
    persistent->name_ = "DontDestroyOnLoad";
    persistent->persistent_ = true;
    persistent->handle_ = nextSceneHandle_++;
    persistent_ = persistent.get();
    scenes_.push_back(std::move(persistent));
    // Gives GameObject::Create a scene to fall back on. UnloadScene keeps this up by making a new
    // scene when no other loaded one is left.
    activeScene_ = CreateScene("Untitled");
}

// The order matters. Objects go first, while the services and the global pointer still exist for
// their callbacks; then the memory, then the services from the last in serviceOrder_ to the first,
// and finally the global pointer.
Engine::~Engine() {
    shuttingDown_ = true;
    // Let every component run its deactivation and destruction callbacks
    // (they unsubscribe from static channels there).
    for (auto& s : scenes_) {
        // A copy, because DestroyObjectNow takes the root out of the scene's list. A root that an
        // earlier root's callback destroyed is still in memory, and its destroyed_ flag makes the
        // second call return at once.
        auto roots = s->roots();
        for (GameObject* g : roots) DestroyObjectNow(g, false);
    }
    FreeGraveyard();
    objects_.clear();
    for (auto it = serviceOrder_.rbegin(); it != serviceOrder_.rend(); ++it) services_[*it].reset();
    services_.clear();
    gCurrent = nullptr;
}

Engine& Engine::Get() {
    assert(gCurrent && "no engine is running");
    return *gCurrent;
}

bool Engine::Exists() { return gCurrent != nullptr; }

std::size_t Engine::NextServiceId() {
    // Static, so the numbering runs on from one engine to the next instead of starting again at 0.
    static std::size_t next = 0;
    return next++;
}

Scene* Engine::CreateScene(std::string name) {
    auto s = std::make_unique<Scene>();
    s->name_ = std::move(name);
    s->handle_ = nextSceneHandle_++;
    Scene* raw = s.get();
    scenes_.push_back(std::move(s));
    return raw;
}

bool Engine::SetActiveScene(Scene* scene) {
    if (!scene || !scene->loaded_ || scene->persistent_) return false;
    if (scene == activeScene_) return true;
    Scene* old = activeScene_;
    activeScene_ = scene;
    // Copied because a listener may add or remove listeners. One removed during this round is
    // still called in it, and one added waits for the next change. The new scene is already active
    // when they run.
    auto listeners = sceneChanged_;
    for (auto& [id, fn] : listeners) fn(old, scene);
    return true;
}

// The persistent scene is not found by name. When names repeat, the scene created first wins.
Scene* Engine::FindScene(std::string_view name) const {
    for (auto& s : scenes_)
        if (s->loaded_ && !s->persistent_ && s->name_ == name) return s.get();
    return nullptr;
}

void Engine::UnloadScene(Scene* scene) {
    if (!scene || scene->persistent_) return;
    auto roots = scene->roots();
    for (GameObject* g : roots) DestroyObjectNow(g, true);
    // Cleared before a successor is chosen, so that a listener calling SetActiveScene cannot make
    // the leaving scene active again.
    scene->loaded_ = false;
    auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.get() == scene; });
    if (activeScene_ == scene) {
        Scene* next = nullptr;
        for (auto& s : scenes_)
            if (s.get() != scene && !s->persistent_ && s->loaded_) {
                next = s.get();
                break;
            }
        if (!next) next = CreateScene("Untitled");
        Scene* old = activeScene_;
        activeScene_ = next;
        auto listeners = sceneChanged_;
        // The leaving scene is erased only after this loop, so listeners can still read it through
        // the first argument.
        for (auto& [id, fn] : listeners) fn(old, next);
    }
    // Looked up again because CreateScene above, or a listener that creates or unloads scenes, can
    // change scenes_ and leave the earlier iterator stale.
    it = std::find_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.get() == scene; });
    if (it != scenes_.end()) scenes_.erase(it);
}

int Engine::OnActiveSceneChanged(SceneChanged fn) {
    int id = nextListenerId_++;
    sceneChanged_.emplace_back(id, std::move(fn));
    return id;
}

void Engine::RemoveActiveSceneChanged(int id) {
    sceneChanged_.erase(std::remove_if(sceneChanged_.begin(), sceneChanged_.end(), [&](auto& p) { return p.first == id; }),
                        sceneChanged_.end());
}

void Engine::DontDestroyOnLoad(GameObject* go) {
    if (!go) return;
    Engine& e = Get();
    // Moves the whole tree the object belongs to, not just the object, since only a root can
    // change scenes without being torn from its parent.
    GameObject* root = &go->transform().root()->gameObject();
    root->MoveToScene(e.persistent_);
}

void Engine::Destroy(Object* object, float delay) {
    if (!object || !object->IsAlive()) return;
    Engine& e = Get();
    if (delay > 0) {
        // The handle is stored beside the pointer so that ProcessDestroys can tell whether the
        // object still lives without touching memory that may be gone. The due time is in scaled
        // time: a delay of 2 asked for at time 10 falls due at 12, and waits while the scale is 0.
        e.delayedDestroys_.push_back({object, object->handle(), e.time_.time + delay});
        return;
    }
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        // Keeps an object from standing in the queue twice. A delayed request does not set the
        // flag, so a plain Destroy after it still takes effect this frame, and the delayed entry
        // is dropped later when its handle is dead.
        if (go->destroyQueued_) return;
        go->destroyQueued_ = true;
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        if (dynamic_cast<Transform*>(c)) {
            Log::Error("A Transform cannot be destroyed; destroy its GameObject \"{}\" instead", c->name());
            return;
        }
        if (c->destroyQueued_) return;
        c->destroyQueued_ = true;
    }
    e.destroyQueue_.push_back(object);
}

// Runs the callbacks and unlinks the object before returning, but its memory stays until
// FreeGraveyard, so callers further up the stack can still read its flags.
void Engine::DestroyImmediate(Object* object) {
    if (!object || !object->IsAlive()) return;
    Engine& e = Get();
    if (auto* go = dynamic_cast<GameObject*>(object))
        e.DestroyObjectNow(go, true);
    else if (auto* c = dynamic_cast<Component*>(object)) {
        if (dynamic_cast<Transform*>(c)) {
            Log::Error("A Transform cannot be destroyed; destroy its GameObject \"{}\" instead", c->name());
            return;
        }
        e.DestroyComponentNow(c);
    }
}

void Engine::RegisterObject(std::unique_ptr<GameObject> go) {
    // Remembering the slot lets DestroyObjectNow find the owning entry without a search.
    go->objectSlot_ = objects_.size();
    objects_.push_back(std::move(go));
}

// Stops exceptions at the single component, so one that fails is logged and the rest of the list
// still gets its calls.
void Engine::CallSafe(Component* c, void (Component::*fn)()) {
    try {
        (c->*fn)();
    } catch (const std::exception& ex) {
        Log::Exception(ex);
    } catch (...) {
        Log::Exception(std::string_view("unknown exception in a component callback"));
    }
}

// Inlined into the activation walk: it runs for every component switched on.
[[gnu::always_inline]] inline void Engine::ActivateComponent(Component* c) {
    // Set before OnActivate runs, so a component that disables itself in that callback is seen as
    // active and is properly deactivated.
    c->activated_ = true;
    // Components with a per-frame callback wait here until MergePending. The two flags keep one
    // from being entered twice.
    if ((c->calls_ & Component::kPerFrame) != 0 && !c->pending_ && !c->listed_) {
        c->pending_ = true;
        pending_.push_back(c);
    }
    if (!c->started_ && !c->startQueued_) {
        if ((c->calls_ & (Component::kStart | Component::kPerFrame)) == 0) {
            // Nothing waits for its start: no Start to call, no update to
            // hold back until then (most of a zombie's kinds).
            c->started_ = true;
        } else {
            // Stays set if the component is switched off before its start, so switching it on and
            // off within a frame leaves one queue entry. RunStarts clears it.
            c->startQueued_ = true;
            startQueue_.push_back({c, c->order_});
        }
    }
    // Comes last, because the callback may deactivate or destroy the component, and Unlist then
    // has to find the flags above already settled.
    if (c->calls_ & Component::kOnActivate) CallSafe(c, &Component::OnActivate);
}

void Engine::OnComponentAttached(Component* c) {
    GameObject* go = c->gameObject_;
    if (!go->activeInHierarchy_) return;  // created when the object first becomes active
    // Set before the call, so an activation triggered from inside OnCreate does not run OnCreate a
    // second time.
    c->created_ = true;
    if (c->calls_ & Component::kOnCreate) CallSafe(c, &Component::OnCreate);
    if (c->destroyed_ || go->destroyed_ || !go->activeInHierarchy_) return;
    // The component may already be active here, for instance if OnCreate switched enabled off and
    // on again.
    if (c->enabled_ && !c->activated_) ActivateComponent(c);
}

void Engine::SetComponentEnabled(Component* c, bool on) {
    GameObject* go = c->gameObject_;
    // While the object is inactive or OnCreate has not run, the stored enabled_ flag is all that
    // changes; CreateAndActivate reads it when the object becomes active.
    if (!go->activeInHierarchy_ || !c->created_) return;
    if (on && !c->activated_)
        ActivateComponent(c);
    else if (!on && c->activated_)
        DeactivateComponent(c);
}

void Engine::DeactivateComponent(Component* c) {
    // Cleared and unlisted before the callback, so a component that enables itself again in
    // OnDeactivate gets a fresh entry that is not removed afterwards.
    c->activated_ = false;
    Unlist(c);
    if (c->calls_ & Component::kOnDeactivate) CallSafe(c, &Component::OnDeactivate);
}

// A component is either waiting in pending_ or entered in the update lists, and the two are undone
// differently. After this call neither flag is set.
void Engine::Unlist(Component* c) {
    if (c->pending_) {
        c->pending_ = false;
        // A dying component is never listed again: its entry is dropped with
        // the others at the end of the frame, not searched for one by one
        // (a scene of many objects goes in time linear in its size).
        if (c->destroyed_ || c->gameObject_->destroyed_)
            pendingHasDead_ = true;
        else
            pending_.erase(std::remove(pending_.begin(), pending_.end(), c), pending_.end());
    }
    if (!c->listed_) return;
    c->listed_ = false;
    auto unlistFrom = [&](std::vector<Entry>& list, bool& dirty) {
        // The binary search works because emptied entries keep their order number, so the list
        // stays sorted even with dead entries in it.
        auto it = std::lower_bound(list.begin(), list.end(), c->order_, [](const Entry& e, std::uint64_t o) { return e.order < o; });
        // The entry an earlier unlisting left empty (the list is closed up
        // after its run) may come first with the same order.
        for (; it != list.end() && it->order == c->order_; ++it)
            if (it->c == c) {
                // Emptied, not erased: RunList may be walking this very list by index, and a shift
                // would make it skip an entry. The dirty flag has the list closed up after its
                // run.
                it->c = nullptr;
                dirty = true;
                break;
            }
    };
    // These must be the same kinds that MergePending used to enter the component, so calls_ has to
    // stay unchanged while it is listed.
    if (c->calls_ & Component::kUpdate) unlistFrom(update_, updateDirty_);
    if (c->calls_ & Component::kLateUpdate) unlistFrom(late_, lateDirty_);
    if (c->calls_ & Component::kFixedUpdate) unlistFrom(fixed_, fixedDirty_);
}

// The result goes to out, which must not be the vector that first and last point into, since out
// is cleared before the range is copied.
void Engine::SortByOrder(const Entry* first, const Entry* last, std::vector<Entry>& out) {
    // What joins the start queue and the update lists comes in stretches
    // already in order (an object's components, switched on one after
    // another), the stretches themselves often out of order (a pool hands out
    // its newest instance first) and overlapping a little (a component added
    // later to an object's top, such as a pool's marker, comes before its
    // children's). The stretches are put in order by their first entries and
    // the few entries still out of place moved back one by one, which takes
    // time linear in the entries; when there are too many such moves, a plain
    // sort. Orders are unique, so either way gives the one sorted list.
    const auto n = static_cast<std::size_t>(last - first);
    runs_.clear();
    bool descending = true;  // runs newest first: the usual hand-out order
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && first[j - 1].order < first[j].order) ++j;
        if (!runs_.empty()) descending = descending && first[i].order < runs_.back().first;
        // Orders 7 8 9 4 5 1 2 give the runs 7-9, 4-5 and 1-2. Their first entries fall all the
        // way, so reversing the runs gives 1 2 4 5 7 8 9 with nothing left to move.
        runs_.push_back({first[i].order, i, j});
        i = j;
    }
    if (runs_.size() <= 1) {
        out.assign(first, last);
        return;
    }
    if (descending)
        std::reverse(runs_.begin(), runs_.end());
    else
        std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) { return a.first < b.first; });
    out.clear();
    out.reserve(n);
    for (const Run& r : runs_) out.insert(out.end(), first + r.begin, first + r.end);
    // With 10 entries, more than 40 shifts in total abandon the insertion pass for the plain sort.
    // It can take over half way because out holds all the entries after each finished insertion.
    const std::size_t budget = 4 * n;
    std::size_t moves = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (!(out[i].order < out[i - 1].order)) continue;
        const Entry e = out[i];
        std::size_t j = i;
        // Shifts larger entries up until e fits. Runs 3 9 and 5 6 are joined as 3 9 5 6; then 5
        // and 6 each pass the 9, two moves in all.
        for (; j > 0 && e.order < out[j - 1].order; --j) out[j] = out[j - 1];
        out[j] = e;
        moves += i - j;
        if (moves > budget) {
            std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
            return;
        }
    }
}

// Called once a tick, between the Input hooks and the starts. A component activated by an input
// hook therefore updates this frame, while one activated during Update joins the next frame, and
// its first fixed step can come only in the frame after that, as fixed steps run before this.
void Engine::MergePending() {
    if (pending_.empty()) return;
    auto mergeInto = [&](std::vector<Entry>& list, std::uint8_t kind) {
        // Marks the border between the entries already sorted and the new ones appended behind
        // them.
        std::size_t before = list.size();
        for (Component* c : pending_)
            if (c->pending_ && (c->calls_ & kind)) list.push_back({c, c->order_});
        if (list.size() == before) return;
        const auto mid = list.begin() + static_cast<std::ptrdiff_t>(before);
        // The sorted tail lands in joinScratch_ while the list keeps the unsorted one. With 1 5 9
        // listed, a tail of 12 11 is just written back as 11 12; a tail of 7 3 needs the merge and
        // gives 1 3 5 7 9.
        SortByOrder(list.data() + before, list.data() + list.size(), joinScratch_);
        // Newer than every listed entry, the usual case: they go at the end.
        if (before == 0 || list[before - 1].order < joinScratch_.front().order) {
            std::copy(joinScratch_.begin(), joinScratch_.end(), mid);
            return;
        }
        // Merged through a scratch list that keeps its capacity: inplace_merge
        // takes a temporary buffer from the heap on every call.
        mergeScratch_.clear();
        mergeScratch_.reserve(list.size());
        std::merge(list.begin(), mid, joinScratch_.begin(), joinScratch_.end(), std::back_inserter(mergeScratch_),
                   [](const Entry& a, const Entry& b) { return a.order < b.order; });
        // The old storage becomes the scratch list for the next merge, so both keep their
        // capacity.
        list.swap(mergeScratch_);
    };
    mergeInto(update_, Component::kUpdate);
    mergeInto(late_, Component::kLateUpdate);
    mergeInto(fixed_, Component::kFixedUpdate);
    // The flags change only after all three lists are filled, because each pass over pending_
    // tests pending_ to leave out the dying.
    for (Component* c : pending_) {
        if (!c->pending_) continue;  // unlisted while dying
        c->pending_ = false;
        c->listed_ = true;
    }
    pending_.clear();
    pendingHasDead_ = false;
}

// Keeps the order of the rest, which Unlist's search and the merge rely on. Must not be called
// while RunList is walking the list.
void Engine::Compact(std::vector<Entry>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const Entry& e) { return e.c == nullptr; }), list.end());
}

void Engine::RunStarts() {
    if (startQueue_.empty()) return;
    // Starts that activate others queue them for the next frame.
    SortByOrder(startQueue_.data(), startQueue_.data() + startQueue_.size(), startBatch_);
    startQueue_.clear();
    for (std::size_t i = 0; i < startBatch_.size(); ++i) {
        Component* c = startBatch_[i].c;
        // Cleared before the checks below, so a component skipped because it is inactive can enter
        // the queue again when it is next activated.
        c->startQueued_ = false;
        if (c->destroyed_ || c->started_) continue;
        if (!c->activated_) continue;  // re-queued on its next activation
        // Set before the call, so Start runs once even if it throws or the component switches
        // itself off and on inside it.
        c->started_ = true;
        if (c->calls_ & Component::kStart) CallSafe(c, &Component::Start);
    }
    startBatch_.clear();
}

namespace {
constexpr std::size_t kRunListAhead = 4;
}  // namespace

void Engine::RunList(std::vector<Entry>& list, std::uint8_t kind) {
    void (Component::*fn)() = kind == Component::kUpdate       ? &Component::Update
                              : kind == Component::kLateUpdate ? &Component::LateUpdate
                                                               : &Component::FixedUpdate;
    const auto t0 = stepTimer_ ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    // The list does not grow during the run, as new components wait in pending_, and it does not
    // shrink, as unlisting just empties entries. Indexes therefore stay valid whatever the
    // callbacks do.
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Components lie scattered: the flags of the one a few entries on are
        // asked for now, so its miss overlaps this one's call.
        if (i + kRunListAhead < n) Prefetch(list[i + kRunListAhead].c, sizeof(Component));
        Component* c = list[i].c;
        // An entry may have been emptied by an earlier callback in this run. The started_ test
        // keeps Start ahead of the first update, also in fixed steps, which run before the frame's
        // starts.
        if (!c || !c->activated_ || !c->started_) continue;
        CallSafe(c, fn);
    }
    if (stepTimer_)
        stepTimer_(kind == Component::kUpdate ? "Update" : kind == Component::kLateUpdate ? "LateUpdate" : "FixedUpdate", 0,
                   std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
}

void Engine::RunHooks(Phase p) {
    auto& hooks = hooks_[static_cast<int>(p)];
    // Goes by index and reads the size anew each time, since a hook that adds another can
    // reallocate the vector and leave iterators stale.
    for (std::size_t i = 0; i < hooks.size(); ++i) {
        // Copy the function: a hook may add or remove hooks.
        if (hooks[i].fn) {
            auto fn = hooks[i].fn;
            const auto t0 = stepTimer_ ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
            try {
                fn();
            } catch (const std::exception& ex) {
                Log::Exception(ex);
            }
            if (stepTimer_) {
                // Indexed by the numeric value of Phase, as hooks_ is, so the names must stand in
                // the order of that enumeration.
                static constexpr const char* kNames[] = {"FixedStep", "AfterFixedStep", "Input", "Routines", "Animate", "LateRoutines", "EndOfFrame"};
                stepTimer_(kNames[static_cast<int>(p)], hooks[i].order,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            }
        }
    }
}

int Engine::AddHook(Phase phase, int order, std::function<void()> fn) {
    auto& hooks = hooks_[static_cast<int>(phase)];
    int id = nextHookId_++;
    Hook h{id, order, std::move(fn)};
    // Placed after hooks of the same order, so equal orders run in the order they were added. With
    // 0, 10, 10 present, a new 10 goes to the end and a new 5 to index 1.
    auto it = std::upper_bound(hooks.begin(), hooks.end(), order, [](int o, const Hook& x) { return o < x.order; });
    hooks.insert(it, std::move(h));
    return id;
}

// One counter numbers the hooks of all phases, so the id alone is enough to find one. An unknown
// id removes nothing.
void Engine::RemoveHook(int id) {
    for (auto& hooks : hooks_)
        hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.id == id; }), hooks.end());
}

void Engine::FixedSteps() {
    TimeState& t = time_;
    // Unused time carries over to the next frame: 0.05 with a step of 0.02 runs two steps and
    // leaves about 0.01.
    t.fixedAccumulator += t.deltaTime;
    // Guard against a spiral of death after a long frame.
    int maxSteps = std::max(1, static_cast<int>(std::ceil(t.maximumDeltaTime / t.fixedDeltaTime)));
    int steps = 0;
    // The small tolerance lets a step run when rounding has left the accumulator a hair short of
    // it, instead of putting it off to the next frame.
    while (t.fixedAccumulator + 1e-7 >= t.fixedDeltaTime && steps < maxSteps) {
        t.fixedAccumulator -= t.fixedDeltaTime;
        t.fixedTime += t.fixedDeltaTime;
        ++steps;
        // Time's functions switch to the fixed clock on this flag, so it covers the two hook
        // phases below as well as the components.
        t.inFixedStep = true;
        RunList(fixed_, Component::kFixedUpdate);
        if (fixedDirty_) {
            Compact(fixed_);
            fixedDirty_ = false;
        }
        RunHooks(Phase::FixedStep);
        RunHooks(Phase::AfterFixedStep);
        t.inFixedStep = false;
    }
    // Drops the backlog when the cap was reached and more than a step is still owed. With a step
    // of 0.1, a cap of 3 and a frame of 1.0, about 0.7 is left and thrown away, so the fixed clock
    // falls behind the scaled one.
    if (steps == maxSteps && t.fixedAccumulator > t.fixedDeltaTime) t.fixedAccumulator = 0;
}

void Engine::Tick(float realDt) {
    TimeState& t = time_;
    // A negative, NaN or infinite step counts as 0. The frame is still counted and all its phases
    // run.
    if (!(realDt >= 0) || !std::isfinite(realDt)) realDt = 0;
    ++t.frameCount;
    t.unscaledDeltaTime = realDt;
    t.unscaledTime += realDt;
    // The limit applies before the scale: a real step of 1.0 with a maximum of 0.25 and a scale of
    // 2 gives 0.5. The unscaled clock above takes the full real step.
    float dt = std::min(realDt, t.maximumDeltaTime) * t.timeScale;
    t.deltaTime = dt;
    t.time += dt;
    // Moves a fifth of the way to the new value each frame: from 0.02, a frame of 0.03 gives
    // 0.022. The first frame has nothing to blend with and is taken as it is.
    t.smoothDeltaTime = t.frameCount == 1 ? dt : t.smoothDeltaTime + (dt - t.smoothDeltaTime) * 0.2f;

    FixedSteps();                 // 1
    RunHooks(Phase::Input);       // 2
    MergePending();               // 3
    RunStarts();
    RunList(update_, Component::kUpdate);
    if (updateDirty_) {
        Compact(update_);
        updateDirty_ = false;
    }
    RunHooks(Phase::Routines);    // 4
    RunHooks(Phase::Animate);     // 5
    RunList(late_, Component::kLateUpdate);  // 6
    if (lateDirty_) {
        Compact(late_);
        lateDirty_ = false;
    }
    RunHooks(Phase::LateRoutines);
    RunHooks(Phase::EndOfFrame);  // 7
    // Comes after the last hooks, so anything queued with Destroy during the frame stays usable
    // until here. The memory is released only after these callbacks are done.
    ProcessDestroys();            // 8
    FreeGraveyard();
}

void Engine::ProcessDestroys() {
    if (!delayedDestroys_.empty()) {
        for (std::size_t i = 0; i < delayedDestroys_.size();) {
            auto& d = delayedDestroys_[i];
            // Tested by handle, since the object may have been destroyed and freed in an earlier
            // frame. The index stays put after an erase, because the next entry has moved into its
            // place.
            if (!HandleTable::IsLive(d.handle)) {
                delayedDestroys_.erase(delayedDestroys_.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (d.time <= time_.time + 1e-9) {
                // Copied out first, because d refers to the entry that is about to be erased.
                Object* o = d.object;
                delayedDestroys_.erase(delayedDestroys_.begin() + static_cast<std::ptrdiff_t>(i));
                // Called without a delay, this puts the object in destroyQueue_, which is emptied
                // below in the same frame.
                Destroy(o);
            } else {
                ++i;
            }
        }
    }
    // Destroy callbacks may ask for more destroys; those go too, this frame.
    while (!destroyQueue_.empty()) {
        // The swap leaves an empty queue for callbacks to add to while the batch is walked, and
        // both vectors keep their capacity.
        destroyBatch_.swap(destroyQueue_);
        for (Object* o : destroyBatch_) {
            // An earlier entry may have taken this one with it, such as a parent queued before its
            // child. The pointer can still be read because nothing is freed until FreeGraveyard.
            if (!o->IsAlive()) continue;
            if (auto* go = dynamic_cast<GameObject*>(o))
                DestroyObjectNow(go, true);
            else if (auto* c = dynamic_cast<Component*>(o))
                DestroyComponentNow(c);
        }
        destroyBatch_.clear();
    }
}

void Engine::FreeGraveyard() {
    // The waiting lists let go of the dead before their memory goes. Until
    // now they were skipped: a destroyed component neither starts nor joins
    // the update lists.
    if (startQueueHasDead_) {
        // Reads a flag in each component, so it has to run before the graveyards are cleared.
        std::erase_if(startQueue_, [](const Entry& e) { return e.c->destroyed_; });
        startQueueHasDead_ = false;
    }
    if (pendingHasDead_) {
        // Unlist cleared pending_ on the dying but left their entries in the list, so a false flag
        // marks exactly those to drop.
        std::erase_if(pending_, [](const Component* c) { return !c->pending_; });
        pendingHasDead_ = false;
    }
    // Freeing a component or object runs no callbacks; callbacks ran at destroy.
    componentGraveyard_.clear();
    graveyard_.clear();
}

namespace {
constexpr std::size_t kActivateAhead = 8;  // objects

void PrefetchComponentList(const GameObject& g) {
    Prefetch(g.components().data(), g.components().size() * sizeof(std::unique_ptr<Component>));
}

void PrefetchComponents(const GameObject& g) {
    for (const auto& c : g.components()) Prefetch(c.get(), sizeof(Component));
}
}  // namespace

void Engine::ApplyActiveChange(GameObject* root) {
    // The parent's flag already takes in all of its own ancestors, so looking one level up is
    // enough.
    bool parentActive = !root->transform_->parent() || root->transform_->parent()->gameObject().activeInHierarchy_;
    bool now = root->activeSelf_ && parentActive;
    if (now == root->activeInHierarchy_) return;
    // Update the flags of the whole subtree first, so that callbacks see a
    // consistent hierarchy, then run them in hierarchy order.
    if (activeScratch_.size() <= activeDepth_) activeScratch_.emplace_back();
    // A callback may switch another object and come back in here. Each nesting level has its own
    // list, so the inner call does not clear the one still being walked.
    std::vector<GameObject*>& changed = activeScratch_[activeDepth_];
    changed.clear();
    ++activeDepth_;
    // Lowers the depth on any way out of the function, including an exception.
    struct Leave {
        std::size_t& depth;
        ~Leave() { --depth; }
    } leave{activeDepth_};
    CollectActiveChange(root, parentActive, changed);
    if (now) {
        // The objects' components lie scattered and their callbacks read
        // them one after another (a zombie's first one looks up the others),
        // so the components a few objects ahead are asked for now and their
        // misses overlap: each object's list two steps before its components.
        const std::size_t n = changed.size();
        // Sets up the distances: lists of objects 0 to 15 and components of objects 0 to 7 are
        // asked for first, then the loop at k = 0 adds the list of 16 and the components of 8.
        for (std::size_t k = 0; k < n && k < 2 * kActivateAhead; ++k) PrefetchComponentList(*changed[k]);
        for (std::size_t k = 0; k < n && k < kActivateAhead; ++k) PrefetchComponents(*changed[k]);
        for (std::size_t k = 0; k < n; ++k) {
            if (k + 2 * kActivateAhead < n) PrefetchComponentList(*changed[k + 2 * kActivateAhead]);
            if (k + kActivateAhead < n) PrefetchComponents(*changed[k + kActivateAhead]);
            GameObject* g = changed[k];
            // An earlier callback may have destroyed this object or switched it off again. If one
            // switched it off and on, the nested call has done the work, and the flags in
            // CreateAndActivate prevent a repeat.
            if (g->destroyed_ || !g->activeInHierarchy_) continue;
            CreateAndActivate(g);
        }
    } else {
        for (GameObject* g : changed) {
            ++g->deactivationCount_;
            if (g->destroyed_) continue;
            // Goes by index because a deactivation callback may add components and reallocate the
            // vector.
            for (std::size_t i = 0; i < g->components_.size(); ++i) {
                Component* c = g->components_[i].get();
                if (c->activated_ && !c->destroyed_) DeactivateComponent(c);
                if (g->activeInHierarchy_) break;  // re-activated from a callback
            }
        }
    }
}

// Switches on many objects as one step: all flags are set before any callback runs, so the first
// object's callbacks already see the others as active.
void Engine::ActivateTogether(const std::vector<GameObject*>& objects) {
    std::vector<GameObject*> changed;
    for (GameObject* g : objects) {
        if (!g || g->destroyed_ || g->activeSelf_) continue;
        g->activeSelf_ = true;
        bool parentActive = !g->transform_->parent() || g->transform_->parent()->gameObject().activeInHierarchy_;
        // The order of the list does not matter. A child named before its inactive parent changes
        // nothing here and is collected by the parent's walk; named after it, the child is
        // collected by its own. An object is entered only when its flag flips, so none appears
        // twice.
        CollectActiveChange(g, parentActive, changed);
    }
    for (GameObject* g : changed) {
        if (g->destroyed_ || !g->activeInHierarchy_) continue;
        CreateAndActivate(g);
    }
}

void Engine::CollectActiveChange(GameObject* g, bool parentActive, std::vector<GameObject*>& changed) {
    bool v = g->activeSelf_ && parentActive;
    if (v == g->activeInHierarchy_) return;  // children are unchanged too
    g->activeInHierarchy_ = v;
    // Added before its children, so callbacks run from parents to children.
    changed.push_back(g);
    for (Transform* c : g->transform_->children()) CollectActiveChange(&c->gameObject(), v, changed);
}

// Takes a component through OnCreate and OnActivate before the next one gets its OnCreate. The
// created_ and activated_ flags make a repeated call harmless.
void Engine::CreateAndActivate(GameObject* g) {
    for (std::size_t i = 0; i < g->components_.size(); ++i) {
        Component* c = g->components_[i].get();
        if (c->destroyed_) continue;
        if (!c->created_) {
            c->created_ = true;
            if (c->calls_ & Component::kOnCreate) CallSafe(c, &Component::OnCreate);
            // If the callback switched the object off, the remaining components stay uncreated and
            // get their turn when it is next activated.
            if (g->destroyed_ || !g->activeInHierarchy_) return;
            if (c->destroyed_) continue;
        }
        if (c->enabled_ && c->switchable_ && !c->activated_) {
            ActivateComponent(c);
            if (g->destroyed_ || !g->activeInHierarchy_) return;
        }
    }
}

void Engine::DestroyComponentNow(Component* c) {
    if (c->destroyed_) return;
    GameObject* go = c->gameObject_;
    if (c->activated_) DeactivateComponent(c);
    // Set before OnDestroy, so a destroy of the same component from inside its callback returns at
    // once.
    c->destroyed_ = true;
    // Moved now as well: what is looked up during the destroy callback must
    // not take the dying component for one that stays.
    ++go->componentsVersion_;
    if (c->created_) CallSafe(c, &Component::OnDestroy);
    // Needed even after the deactivation above, since OnDeactivate or OnDestroy may have enabled
    // the component again and put it back in a list.
    Unlist(c);
    if (c->startQueued_) startQueueHasDead_ = true;  // dropped at the end of the frame
    c->startQueued_ = false;
    c->ReleaseHandle();
    auto& comps = go->components_;
    auto it = std::find_if(comps.begin(), comps.end(), [&](auto& p) { return p.get() == c; });
    if (it != comps.end()) {
        // Ownership moves to the graveyard instead of ending here, because the component may be in
        // the middle of one of its own calls, and lists may still hold its pointer.
        componentGraveyard_.push_back(std::move(*it));
        comps.erase(it);
        // Moved a second time because a lookup made during OnDestroy may have been stored under
        // the first new version while the component was still in the list.
        ++go->componentsVersion_;
    }
}

void Engine::DestroyObjectNow(GameObject* root, bool detach) {
    if (root->destroyed_) return;
    // Deactivate the whole subtree first, then destroy it children first.
    std::vector<GameObject*> subtree;
    std::function<void(GameObject*)> collect = [&](GameObject* g) {
        subtree.push_back(g);
        for (Transform* c : g->transform_->children()) collect(&c->gameObject());
    };
    collect(root);
    // The whole subtree is marked before any callback, so a callback that destroys one of these
    // objects does nothing, and Unlist takes its cheap path for the dying.
    for (GameObject* g : subtree) g->destroyed_ = true;
    for (GameObject* g : subtree) {
        if (g->activeInHierarchy_) {
            g->activeInHierarchy_ = false;
            ++g->deactivationCount_;
            for (std::size_t i = 0; i < g->components_.size(); ++i) {
                Component* c = g->components_[i].get();
                if (c->activated_ && !c->destroyed_) DeactivateComponent(c);
            }
        }
    }
    // Parents were collected before their children, so walking backwards reverses that. For A with
    // children B and D, and C under B, the list is A B C D and the destroy order D C B A.
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        GameObject* g = *it;
        for (std::size_t i = 0; i < g->components_.size(); ++i) {
            Component* c = g->components_[i].get();
            if (c->destroyed_) continue;
            c->destroyed_ = true;
            // Components whose OnCreate never came up get no OnDestroy either. The Transform is
            // left out by name because it is marked as created without having had that callback.
            if (c->created_ && c != g->transform_) CallSafe(c, &Component::OnDestroy);
        }
    }
    // A separate pass after all the callbacks, so handles within the subtree stay live until the
    // last OnDestroy has returned.
    for (GameObject* g : subtree) {
        for (auto& c : g->components_) {
            Unlist(c.get());
            if (c->startQueued_) startQueueHasDead_ = true;  // dropped at the end of the frame
            c->ReleaseHandle();
        }
        g->ReleaseHandle();
    }
    (void)detach;  // the root always leaves its parent or scene list
    {
        // Only the link above the root is cut. Links inside the subtree are left, as all of it
        // goes together.
        Transform* parent = root->transform_->parent();
        if (parent) {
            auto& sib = parent->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), root->transform_), sib.end());
            root->transform_->parent_ = nullptr;
        } else if (root->scene_) {
            root->scene_->RemoveRoot(root);
        }
    }
    for (GameObject* g : subtree) {
        // Fills the gap with the last object, so removal takes constant time but objects_ keeps no
        // order. Removing b from [a, b, c] moves c to slot 1, and its stored slot has to follow.
        const std::size_t slot = g->objectSlot_;
        if (!(slot < objects_.size() && objects_[slot].get() == g)) continue;
        graveyard_.push_back(std::move(objects_[slot]));
        g->objectSlot_ = GameObject::kNoSlot;
        if (slot + 1 != objects_.size()) {
            objects_[slot] = std::move(objects_.back());
            objects_[slot]->objectSlot_ = slot;
        }
        objects_.pop_back();
    }
}

GameObject* Engine::Find(std::string_view name) const {
    // For "a/b/c" this is "a", and "b/c" is handed on to Transform::Find. Without a slash it is
    // the whole name, and the search below covers objects at any depth.
    std::string_view first = name.substr(0, name.find('/'));
    GameObject* found = nullptr;
    if (first.size() != name.size()) {
        // When the rest of the path is missing or inactive under one root, the search goes on with
        // the next root of the same name.
        for (auto& s : scenes_)
            for (GameObject* r : s->roots_)
                if (r && r->activeInHierarchy_ && r->name_ == first) {
                    Transform* t = r->transform_->Find(name.substr(first.size() + 1));
                    if (t && t->gameObject().activeInHierarchy_) return &t->gameObject();
                }
        return nullptr;
    }
    // Returning true ends the walk, so the first match counts, with scenes in creation order and
    // parents before children.
    ForEachObjectUntil([&](GameObject* g) { return g->name_ == name ? (found = g, true) : false; }, false);
    return found;
}

void Engine::ForEachObject(const std::function<void(GameObject*)>& fn, bool includeInactive) const {
    ForEachObjectUntil([&](GameObject* g) {
        fn(g);
        return false;
    }, includeInactive);
}

namespace {
constexpr std::size_t kWalkAhead = 2;
// A transform's object and list of children.
constexpr std::size_t kTransformHead = 128;
}  // namespace

void Engine::ForEachObjectUntil(const std::function<bool(GameObject*)>& fn, bool includeInactive) const {
    // A plain recursive walker: a std::function holding this closure would
    // allocate on every search, and scripted aims search every frame.
    struct Walk {
        const std::function<bool(GameObject*)>& fn;
        bool includeInactive;
        bool operator()(GameObject* g) const {
            if (g->destroyed_) return false;
            // Skips the whole branch, which loses nothing: below an inactive object no object is
            // active in the hierarchy.
            if (!includeInactive && !g->activeInHierarchy_) return false;
            if (fn(g)) return true;
            // A walk over many objects waits on one miss after another: the
            // transforms of the children a few places on are asked for, and
            // the objects of those a little nearer (their transforms came).
            const std::vector<Transform*>& children = g->transform_->children();
            for (std::size_t i = 0; i < children.size(); ++i) {
                if (i + 2 * kWalkAhead < children.size()) Prefetch(children[i + 2 * kWalkAhead], kTransformHead);
                if (i + kWalkAhead < children.size()) Prefetch(&children[i + kWalkAhead]->gameObject(), sizeof(GameObject));
                if ((*this)(&children[i]->gameObject())) return true;
            }
            return false;
        }
    } walk{fn, includeInactive};
    for (auto& s : scenes_) {
        if (!s->loaded_) continue;
        // Reads the list directly with its holes, so the walk itself does not move any entries;
        // the loop skips the nulls.
        const std::vector<GameObject*>& roots = s->roots_;
        for (std::size_t i = 0; i < roots.size(); ++i) {
            if (i + 2 * kWalkAhead < roots.size()) Prefetch(roots[i + 2 * kWalkAhead], sizeof(GameObject));
            if (i + kWalkAhead < roots.size() && roots[i + kWalkAhead])
                Prefetch(roots[i + kWalkAhead]->transform_, kTransformHead);
            if (GameObject* r = roots[i]; r && walk(r)) return;
        }
    }
}

}  // namespace engine
