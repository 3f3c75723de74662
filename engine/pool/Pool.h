#pragma once
// Named object pools. A Pool is a component on its own object; instances it
// makes stay owned by it for their whole life: handed out by Spawn, taken
// back (deactivated, under the pool's object) by Despawn, and destroyed with
// the pool. Once a pool holds enough free instances, Spawn and Despawn
// allocate nothing.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefetch.h"
#include "engine/core/Types.h"
#include "engine/data/TemplateRef.h"
#include "engine/pool/Poolable.h"
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class Pool;
class PoolRegistry;

// Hashes std::string keys and looks them up by string_view without copying.
struct PoolNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Makes one new instance of a template at a world pose, under a parent when
// one is given (the template loader's Instantiate by default). Tests and
// tools may install their own.
using PoolInstantiateFn =
    std::function<GameObject*(const TemplateRef& tmpl, const Vec3& position, const Quat& rotation, Transform* parent)>;

// The pool bookkeeping on every instance a pool made.
class PooledInstance final : public Component {
public:
    // Added after a preloaded instance woke: what its components looked up
    // among their siblings then still holds at its first hand-out.
    PooledInstance() : Component(Bookkeeping{}) {}
    Pool* pool() const { return pool_.Get(); }
    const TemplateRef& source() const;
    bool spawned() const { return spawned_; }

private:
    friend class Pool;
    Ref<Pool> pool_;
    int entry_ = -1;
    bool spawned_ = false;
    std::uint32_t serial_ = 0;  // changes at every hand-out and take-back
    // The instance's pool callbacks as last searched for, and its tree then:
    // each object (in search order) with its component version and count.
    // While the tree is the same, a new search would find the same parts.
    struct TreeEntry {
        HandleTable::Handle object;
        std::uint32_t version;
        std::size_t count;
    };
    std::vector<GameObject::Part<IPoolable>> parts_;
    std::vector<TreeEntry> tree_;
    // Where the tree lay in memory then, to warm it before a hand-out.
    std::vector<MemorySpan> spans_;
    bool partsKnown_ = false;
};

// One template of a pool, with instances made in advance (scene files list these).
struct PoolTemplate {
    // Instances made in advance, at most kMaxPreload; a file's larger count is
    // refused with an error naming the file and place.
    static constexpr int kMaxPreload = 10'000;
    TemplateRef prefab;
    int preload = 0;
};

class Pool final : public Component {
public:
    // Set in a scene file or by PoolRegistry::Create; a pool registers itself
    // under this name when it is created.
    std::string poolName;
    std::vector<PoolTemplate> templates;
    // How many of the templates' preloads are made per frame: 0 makes them
    // all when the pool is created; more spreads them over the frames that
    // follow, this many at creation and this many in each of the pool's
    // updates, so that no one frame makes them all. A hand-out that finds no
    // free instance while some are still to come makes one of them first, so
    // it gets an instance that has been through its preload as any other.
    // A count, not a time budget: which frame makes which instance never
    // depends on the machine's speed.
    int preloadPerFrame = 0;

    const std::string& name() const { return poolName; }

    // Adds a template, making `preload` free instances now. Registering a
    // template again only adds to its free instances. A preload above
    // PoolTemplate::kMaxPreload is refused with an error (the template is
    // still registered, with no instances made).
    void Register(const TemplateRef& prefab, int preload = 0);
    bool IsRegistered(const TemplateRef& prefab) const;

    // Hands out a free instance (making one when none is free), places it at
    // the world position and rotation under `parent` (top level when null),
    // activates it and tells its components. An unregistered template is
    // registered on the way. Null, with an error, when no instance can be made.
    GameObject* Spawn(const TemplateRef& prefab, const Vec3& position, const Quat& rotation, Transform* parent = nullptr);
    // Whether this pool handed out the instance and has not taken it back.
    bool IsSpawned(const GameObject* instance) const;
    // Takes an instance back: now, or after `delay` seconds of game time.
    // It goes under `parent`, or under the pool's own object when null.
    // False (with an error) for an object this pool did not hand out.
    bool Despawn(GameObject* instance, float delay = 0, Transform* parent = nullptr);
    bool Despawn(Transform& instance, float delay = 0, Transform* parent = nullptr) {
        return Despawn(&instance.gameObject(), delay, parent);
    }
    void DespawnAll();

    int spawnedCount() const { return spawnedCount_; }
    // Instances of the templates' preloads not made yet (see preloadPerFrame).
    int PreloadPending() const { return preloadPending_; }
    int FreeCount(const TemplateRef& prefab) const;
    int InstanceCount(const TemplateRef& prefab) const;

protected:
    void OnCreate() override;
    void Update() override;
    void OnDestroy() override;

private:
    friend class PooledInstance;
    friend class PoolRegistry;
    // A free instance with its marker, so that a hand-out need not search
    // the instance's components for it.
    struct Free {
        Ref<GameObject> instance;
        Ref<PooledInstance> marker;
    };
    struct Entry {
        TemplateRef prefab;
        std::vector<Ref<GameObject>> all;
        std::vector<Free> free;
        int pending = 0;  // preloaded instances still to make
    };
    struct Delayed {
        Ref<GameObject> instance;
        Ref<Transform> parent;
        bool toPool = true;
        std::uint32_t serial;
        double due;
    };

    int EntryOf(const TemplateRef& prefab) const;
    int AddEntry(const TemplateRef& prefab);
    // The new instance's marker, or null (with an error) when none could be made.
    PooledInstance* MakeInstance(int entry, const Vec3& position, const Quat& rotation, Transform* parent);
    // Makes one free instance as a preload does; false when none could be made.
    bool PreloadOne(int entry);
    // Whether a preload count is within the limit (an error says why not).
    bool PreloadAllowed(const TemplateRef& prefab, int preload) const;
    // Makes one of the entry's pending preloads; on failure drops the rest.
    bool PreloadPending(int entry);
    // Makes up to `count` of the pending preloads, template by template.
    void PreloadStep(int count);
    PooledInstance* MarkerOf(const GameObject* instance) const;
    void TakeBack(GameObject* instance, PooledInstance* marker, Transform* parent);
    template <bool Spawned>
    void Notify(GameObject* instance, PooledInstance* marker);
    // Searches the instance's tree for its pool callbacks into `out`, or
    // copies what the marker kept when the tree has not changed since.
    static void FindParts(GameObject& instance, PooledInstance& marker, std::vector<GameObject::Part<IPoolable>>& out);
    static bool SameTree(const GameObject& g, const std::vector<PooledInstance::TreeEntry>& tree, std::size_t& at);
    static void RecordTree(const GameObject& g, std::vector<PooledInstance::TreeEntry>& tree);
    static void WarmAhead(const std::vector<Free>& free);
    void Unregister();
    void DestroyInstances();

    std::vector<Entry> entries_;
    mutable int lastEntry_ = -1;  // EntryOf's last answer: spawns mostly ask for one template
    std::unordered_map<std::string, int, PoolNameHash, std::equal_to<>> byPath_;
    std::vector<Delayed> delayed_;
    // One scratch list per nesting level: a callback may spawn or despawn again.
    std::vector<std::vector<GameObject::Part<IPoolable>>> scratch_;
    int depth_ = 0;
    int spawnedCount_ = 0;
    int preloadPending_ = 0;
    bool registered_ = false;
};

}  // namespace engine
