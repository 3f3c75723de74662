#include "engine/pool/Pool.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/data/SceneFile.h"
#include "engine/pool/PoolManager.h"
#include <algorithm>

namespace engine {

const TemplateRef& PooledInstance::source() const {
    static const TemplateRef none;
    Pool* p = pool_.Get();
    return p && entry_ >= 0 && entry_ < static_cast<int>(p->entries_.size()) ? p->entries_[entry_].prefab : none;
}

void Pool::OnCreate() {
    if (poolName.empty()) {
        Log::Error("A Pool on \"{}\" has no poolName and serves no one", gameObject().name());
    } else {
        registered_ = PoolManager::Pools().Add(this);
    }
    if (preloadPerFrame <= 0) {
        for (const PoolTemplate& t : templates) Register(t.prefab, t.preload);
        return;
    }
    for (const PoolTemplate& t : templates) {
        Register(t.prefab, 0);
        const int i = EntryOf(t.prefab);
        if (i < 0 || !PreloadAllowed(t.prefab, t.preload)) continue;
        entries_[i].pending += std::max(t.preload, 0);
        preloadPending_ += std::max(t.preload, 0);
    }
    PreloadStep(preloadPerFrame);
}

bool Pool::PreloadAllowed(const TemplateRef& prefab, int preload) const {
    if (preload <= PoolTemplate::kMaxPreload) return true;
    Log::Error("Pool \"{}\": preload {} of \"{}\" is above the limit of {}; no instances are made in advance", poolName,
               preload, prefab.path, PoolTemplate::kMaxPreload);
    return false;
}

bool Pool::PreloadOne(int entry) {
    PooledInstance* m = MakeInstance(entry, transform().position(), transform().rotation(), &transform());
    if (!m) return false;
    // A new instance runs its creation and activation callbacks once,
    // then waits inactive under the pool.
    GameObject* g = &m->gameObject();
    g->SetActive(false);
    if (g->transform().parent() != &transform()) g->transform().SetParent(&transform(), true);
    entries_[entry].free.push_back({Ref<GameObject>(g), Ref<PooledInstance>(m)});
    // Searched for now, while the level loads, so that its first hand-out
    // neither searches nor allocates.
    if (g->IsAlive() && m->IsAlive()) {
        if (depth_ >= static_cast<int>(scratch_.size())) scratch_.resize(depth_ + 1);
        FindParts(*g, *m, scratch_[depth_]);
        scratch_[depth_].clear();
    }
    return true;
}

bool Pool::PreloadPending(int entry) {
    --entries_[entry].pending;
    --preloadPending_;
    if (PreloadOne(entry)) return true;
    // The error is logged; the rest of this template's preload is dropped, as at once.
    preloadPending_ -= entries_[entry].pending;
    entries_[entry].pending = 0;
    return false;
}

void Pool::PreloadStep(int count) {
    for (std::size_t i = 0; i < entries_.size() && count > 0 && preloadPending_ > 0 && IsAlive(); ++i) {
        while (entries_[i].pending > 0 && count > 0) {
            --count;
            PreloadPending(static_cast<int>(i));
        }
    }
}

void Pool::OnDestroy() {
    Unregister();
    DestroyInstances();
}

void Pool::Unregister() {
    if (registered_ && Engine::Exists()) {
        if (auto* reg = Engine::Get().FindService<PoolRegistry>()) reg->Remove(this);
    }
    registered_ = false;
}

void Pool::DestroyInstances() {
    // The instances die with their pool, wherever they are.
    for (Entry& e : entries_)
        for (Ref<GameObject>& r : e.all)
            if (GameObject* g = r.Get()) Engine::Destroy(g);
}

int Pool::EntryOf(const TemplateRef& prefab) const {
    // Entries are never removed, so the last answer stays valid.
    if (lastEntry_ >= 0 && entries_[lastEntry_].prefab.path == prefab.path) return lastEntry_;
    auto it = byPath_.find(prefab.path);
    if (it == byPath_.end()) return -1;
    lastEntry_ = it->second;
    return it->second;
}

int Pool::AddEntry(const TemplateRef& prefab) {
    int i = static_cast<int>(entries_.size());
    entries_.push_back(Entry{prefab, {}, {}});
    byPath_.emplace(prefab.path, i);
    return i;
}

bool Pool::IsRegistered(const TemplateRef& prefab) const { return EntryOf(prefab) >= 0; }

void Pool::Register(const TemplateRef& prefab, int preload) {
    if (prefab.empty()) {
        Log::Error("Pool \"{}\": cannot register an empty template", poolName);
        return;
    }
    int i = EntryOf(prefab);
    if (i < 0) i = AddEntry(prefab);
    if (!PreloadAllowed(prefab, preload)) return;
    for (int n = 0; n < preload; ++n)
        if (!PreloadOne(i)) return;
}

PooledInstance* Pool::MakeInstance(int entry, const Vec3& position, const Quat& rotation, Transform* parent) {
    Entry& e = entries_[entry];
    const PoolInstantiateFn& make = PoolManager::Pools().instantiate();
    GameObject* g = nullptr;
    if (!make) {
        Log::Error("Pool \"{}\": cannot make an instance of \"{}\": no template loader is installed", poolName, e.prefab.path);
        return nullptr;
    }
    g = make(e.prefab, position, rotation, parent);
    if (!g) {
        Log::Error("Pool \"{}\": the template \"{}\" gave no instance", poolName, e.prefab.path);
        return nullptr;
    }
    auto* m = g->GetComponent<PooledInstance>();
    if (!m) m = g->AddComponent<PooledInstance>();
    m->pool_ = this;
    m->entry_ = entry;
    m->spawned_ = false;
    e.all.push_back(Ref<GameObject>(g));
    // Room for every instance in the free list, so that a take-back never allocates.
    if (e.free.capacity() < e.all.size()) e.free.reserve(e.all.capacity());
    return m;
}

PooledInstance* Pool::MarkerOf(const GameObject* instance) const {
    if (!instance || !instance->IsAlive()) return nullptr;
    auto* m = instance->GetComponent<PooledInstance>();
    return m && m->pool_.Get() == this ? m : nullptr;
}

bool Pool::SameTree(const GameObject& g, const std::vector<PooledInstance::TreeEntry>& tree, std::size_t& at) {
    // A dying object's components may be marked dead without leaving it yet.
    if (at == tree.size() || g.isDestroying()) return false;
    const PooledInstance::TreeEntry& e = tree[at++];
    const HandleTable::Handle h = g.handle();
    if (e.object.index != h.index || e.object.generation != h.generation || e.version != g.componentsVersion() ||
        e.count != g.components().size())
        return false;
    for (const Transform* c : g.transform().children())
        if (!SameTree(c->gameObject(), tree, at)) return false;
    return true;
}

void Pool::RecordTree(const GameObject& g, std::vector<PooledInstance::TreeEntry>& tree) {
    tree.push_back({g.handle(), g.componentsVersion(), g.components().size()});
    for (const Transform* c : g.transform().children()) RecordTree(c->gameObject(), tree);
}

void Pool::FindParts(GameObject& instance, PooledInstance& m, std::vector<GameObject::Part<IPoolable>>& out) {
    // An object's components are the same while its version and count are
    // (a component taken off, or about to be, moves the version; a
    // bookkeeping one added changes the count), and so are the parts found.
    std::size_t at = 0;
    if (m.partsKnown_ && SameTree(instance, m.tree_, at) && at == m.tree_.size()) {
        out.assign(m.parts_.begin(), m.parts_.end());
        return;
    }
    out.clear();
    instance.GetPartsInChildren(out, true);
    m.parts_.assign(out.begin(), out.end());
    m.tree_.clear();
    RecordTree(instance, m.tree_);
    m.spans_.clear();
    RecordSpans(instance, m.spans_);
    m.partsKnown_ = true;
}

void Pool::WarmAhead(const std::vector<Free>& free) {
    // Spawns come in runs (a horde, a burst of shots), and an instance that
    // waited in the pool is out of the cache: each hand-out asks for the
    // next ones ahead, one step each, so that every step reads only lines an
    // earlier hand-out asked for: the marker three ahead, its list of spans
    // two ahead, and what the list names for the instance handed out next.
    const std::size_t n = free.size();
    if (n >= 3)
        if (const PooledInstance* m = free[n - 3].marker.Get()) Prefetch(m, sizeof(PooledInstance));
    if (n >= 2)
        if (const PooledInstance* m = free[n - 2].marker.Get())
            Prefetch(m->spans_.data(), m->spans_.size() * sizeof(MemorySpan));
    if (n >= 1)
        if (const PooledInstance* m = free[n - 1].marker.Get()) PrefetchSpans(m->spans_);
}

template <bool Spawned>
void Pool::Notify(GameObject* instance, PooledInstance* marker) {
    if (static_cast<int>(scratch_.size()) <= depth_) scratch_.resize(depth_ + 1);
    std::vector<GameObject::Part<IPoolable>>& list = scratch_[depth_];
    // The marker's memory stays until the frame ends, so asking it is safe
    // even when a callback destroyed it on the way here.
    if (marker->IsAlive()) {
        FindParts(*instance, *marker, list);
    } else {
        list.clear();
        instance->GetPartsInChildren(list, true);
    }
    ++depth_;
    for (std::size_t i = 0; i < list.size(); ++i) {
        IPoolable* p = list[i].part;
        // A callback may destroy a sibling component; skip the dead.
        if (!list[i].component->IsAlive()) continue;
        if constexpr (Spawned)
            p->OnSpawned(*this);
        else
            p->OnDespawned(*this);
        if (!instance->IsAlive()) break;
    }
    --depth_;
    scratch_[depth_].clear();
}

GameObject* Pool::Spawn(const TemplateRef& prefab, const Vec3& position, const Quat& rotation, Transform* parent) {
    if (!IsAlive()) return nullptr;
    if (prefab.empty()) {
        Log::Error("Pool \"{}\": cannot spawn an empty template", poolName);
        return nullptr;
    }
    int i = EntryOf(prefab);
    if (i < 0) i = AddEntry(prefab);
    Entry& e = entries_[i];
    GameObject* g = nullptr;
    PooledInstance* m = nullptr;
    // An instance destroyed behind the pool's back, or one that lost its
    // marker, is forgotten here.
    while (!e.free.empty() && !g) {
        g = e.free.back().instance.Get();
        m = e.free.back().marker.Get();
        e.free.pop_back();
        if (g && (g->isDestroying() || !m)) g = nullptr;
    }
    // Before the spread preload is done, the hand-out takes one of its instances.
    if (!g && e.pending > 0) {
        if (PreloadPending(i)) {
            g = entries_[i].free.back().instance.Get();
            m = entries_[i].free.back().marker.Get();
            entries_[i].free.pop_back();
            if (!m) g = nullptr;
        }
        if (!IsAlive()) return nullptr;
    }
    if (!g) {
        m = MakeInstance(i, position, rotation, parent);
        if (!m) return nullptr;
        g = &m->gameObject();
    }
    WarmAhead(entries_[i].free);
    m->spawned_ = true;
    ++m->serial_;
    ++spawnedCount_;
    Transform& t = g->transform();
    if (t.parent() != parent) t.SetParent(parent, true);
    t.SetPositionAndRotation(position, rotation);
    if (!g->activeSelf()) g->SetActive(true);
    Notify<true>(g, m);
    return g->IsAlive() ? g : nullptr;
}

bool Pool::IsSpawned(const GameObject* instance) const {
    PooledInstance* m = MarkerOf(instance);
    return m && m->spawned_;
}

bool Pool::Despawn(GameObject* instance, float delay, Transform* parent) {
    PooledInstance* m = MarkerOf(instance);
    if (!m) {
        Log::Error("Pool \"{}\": cannot take back \"{}\": this pool did not make it", poolName,
                   instance && instance->IsAlive() ? instance->name() : std::string("<destroyed>"));
        return false;
    }
    if (!m->spawned_) return true;  // already back
    if (delay > 0) {
        delayed_.push_back(Delayed{Ref<GameObject>(instance), Ref<Transform>(parent), parent == nullptr, m->serial_,
                                   Engine::Get().time().time + delay});
        return true;
    }
    TakeBack(instance, m, parent);
    return true;
}

void Pool::TakeBack(GameObject* g, PooledInstance* m, Transform* parent) {
    Notify<false>(g, m);
    if (!g->IsAlive()) return;
    m->spawned_ = false;
    ++m->serial_;
    --spawnedCount_;
    g->SetActive(false);
    Transform* to = parent ? parent : &transform();
    if (g->transform().parent() != to) g->transform().SetParent(to, true);
    entries_[m->entry_].free.push_back({Ref<GameObject>(g), Ref<PooledInstance>(m)});
}

void Pool::DespawnAll() {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        for (std::size_t k = 0; k < entries_[i].all.size(); ++k)
            if (GameObject* g = entries_[i].all[k].Get())
                if (PooledInstance* m = MarkerOf(g); m && m->spawned_) TakeBack(g, m, nullptr);
}

void Pool::Update() {
    if (preloadPending_ > 0) PreloadStep(preloadPerFrame);
    if (delayed_.empty()) return;
    const double now = Engine::Get().time().time;
    for (std::size_t i = 0; i < delayed_.size();) {
        Delayed d = delayed_[i];
        GameObject* g = d.instance.Get();
        PooledInstance* m = MarkerOf(g);
        // Taken back or handed out again meanwhile: the timer no longer applies.
        if (!m || m->serial_ != d.serial || !m->spawned_) {
            delayed_.erase(delayed_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (d.due > now + 1e-9) {
            ++i;
            continue;
        }
        delayed_.erase(delayed_.begin() + static_cast<std::ptrdiff_t>(i));
        TakeBack(g, m, d.toPool ? nullptr : d.parent.Get());
    }
}

int Pool::FreeCount(const TemplateRef& prefab) const {
    int i = EntryOf(prefab);
    if (i < 0) return 0;
    int n = 0;
    for (const Free& f : entries_[i].free) n += f.instance ? 1 : 0;
    return n;
}

int Pool::InstanceCount(const TemplateRef& prefab) const {
    int i = EntryOf(prefab);
    if (i < 0) return 0;
    int n = 0;
    for (const auto& r : entries_[i].all) n += r ? 1 : 0;
    return n;
}

// ------------------------------------------------------------ registry

PoolRegistry::PoolRegistry(Engine&)
    : instantiate_([](const TemplateRef& t, const Vec3& position, const Quat& rotation, Transform* parent) {
          return Instantiate(t, position, rotation, parent);
      }) {}

Pool* PoolRegistry::Find(std::string_view name) const {
    auto it = pools_.find(name);
    return it == pools_.end() ? nullptr : it->second.Get();
}

bool PoolRegistry::Add(Pool* pool) {
    auto it = pools_.find(pool->poolName);
    if (it != pools_.end() && it->second && it->second.Get() != pool) {
        Log::Error("A pool named \"{}\" exists already; the one on \"{}\" is not used", pool->poolName,
                   pool->gameObject().name());
        return false;
    }
    pools_[pool->poolName] = pool;
    return true;
}

void PoolRegistry::Remove(Pool* pool) {
    auto it = pools_.find(std::string_view(pool->poolName));
    if (it != pools_.end() && (it->second.Get() == pool || !it->second)) pools_.erase(it);
}

Pool* PoolRegistry::Create(const std::string& name) {
    if (Pool* p = Find(name)) {
        Log::Warning("A pool named \"{}\" exists already", name);
        return p;
    }
    if (name.empty()) {
        Log::Error("A pool needs a name");
        return nullptr;
    }
    GameObject* g = GameObject::Create("[Pool] " + name);
    // The name must be set before the component's creation callback runs.
    g->SetActive(false);
    Pool* p = g->AddComponent<Pool>();
    p->poolName = name;
    g->SetActive(true);
    return p;
}

bool PoolRegistry::Destroy(std::string_view name) {
    Pool* p = Find(name);
    if (!p) return false;
    p->Unregister();
    p->DestroyInstances();  // at the end of the frame, with the pool's object
    Engine::Destroy(&p->gameObject());
    return true;
}

Pool* PoolRegistry::PoolOf(const GameObject* instance) const {
    if (!instance || !instance->IsAlive()) return nullptr;
    auto* m = instance->GetComponent<PooledInstance>();
    return m ? m->pool() : nullptr;
}

bool PoolRegistry::IsSpawned(const GameObject* instance) const {
    Pool* p = PoolOf(instance);
    return p && p->IsSpawned(instance);
}

bool PoolRegistry::Despawn(GameObject* instance, float delay, Transform* parent) {
    Pool* p = PoolOf(instance);
    if (!p) {
        Log::Error("Cannot take back \"{}\": no pool made it",
                   instance && instance->IsAlive() ? instance->name() : std::string("<destroyed>"));
        return false;
    }
    return p->Despawn(instance, delay, parent);
}

}  // namespace engine

#include "engine/data/Registration.h"

SHAMBLE_RECORD_AS(engine::PoolTemplate, "PoolTemplate") {
    SHAMBLE_FIELD(prefab);
    SHAMBLE_COUNT_FIELD(preload, engine::PoolTemplate::kMaxPreload);
}

SHAMBLE_COMPONENT_AS(engine::Pool, "Pool") {
    SHAMBLE_FIELD(poolName);
    SHAMBLE_FIELD(templates);
    SHAMBLE_FIELD(preloadPerFrame);
    SHAMBLE_METHOD(DespawnAll);
}

// Registered so that copying a live instance does not trip over it; a copy's
// marker belongs to no pool.
SHAMBLE_COMPONENT_AS(engine::PooledInstance, "PooledInstance") {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnginePoolPoolTypes(engine::TypeRegistry& types) {
    types.Register<engine::PoolTemplate>();
    types.Register<engine::Pool>();
    types.Register<engine::PooledInstance>();
}
// registered types (convert_registration.py): end
