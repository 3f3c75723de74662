#pragma once
// A named object in a scene with a Transform and an ordered list of
// components. Objects are owned by the engine; create them with
// GameObject::Create and remove them with Engine::Destroy.
#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace engine {

// What one dynamic type (by its number) answered to one look-up type:
// whether it is one, and where in the object that part sits. (Outside
// GameObject: a class may not use a nested type's member initializers before
// the class itself is complete.)
struct CastMemo {
    std::uint32_t type = 0;  // the type's number; 0: empty
    std::int32_t delta = 0;
    bool is = false;
};

class Scene;

class GameObject final : public Object {
public:
    // Makes an active object at the top level of the given scene (the active
    // scene when null).
    static GameObject* Create(std::string name = "GameObject", Scene* scene = nullptr);
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    Transform& transform() const { return *transform_; }
    Scene* scene() const { return scene_; }

    const std::string& tag() const { return tag_; }
    void SetTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void SetLayer(int layer);  // 0 to 31; other values are refused with an error
    // Counts layer changes of every object in the process; a module that
    // filters by layer (physics) looks for changed ones only when it moved.
    static std::uint64_t layerStamp() { return layerStamp_; }

    // The object's own flag, and whether it and every ancestor are active.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    // True once Destroy has been asked for (the object goes at the end of the frame).
    bool isDestroying() const { return destroyQueued_ || destroyed_; }
    // Counts how often the object has left the active hierarchy; routines
    // started on it remember the count and stop when it changes.
    std::uint32_t deactivationCount() const { return deactivationCount_; }
    // Changes whenever a component is added to the object or taken off it, so
    // that a component can keep what it looked up among its siblings (the
    // addition of a bookkeeping kind, see Component, leaves it).
    std::uint32_t componentsVersion() const { return componentsVersion_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        raw->calls_ = Component::CallsOf<T>();
        raw->footprint_ = Component::FootprintOf<T>();
        AttachComponent(std::move(c));
        return raw;
    }
    // Adds a component made elsewhere (the reflection factory); `calls` says
    // which per-frame callbacks it overrides.
    Component* AddComponentRaw(std::unique_ptr<Component> c, std::uint8_t calls);

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (T* t = Cast<T>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (T* t = Cast<T>(c.get())) out.push_back(t);
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        GetComponents(out);
        return out;
    }
    // Self first, then children depth-first in order. Inactive objects are
    // skipped unless includeInactive (the starting object itself is always searched
    // when includeInactive, and when it is active otherwise).
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* c : transform_->children())
            if (T* t = c->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        GetComponents(out);
        for (Transform* c : transform_->children()) c->gameObject().GetComponentsInChildren<T>(out, includeInactive);
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        GetComponentsInChildren(out, includeInactive);
        return out;
    }
    // As GetComponentsInChildren, each found part beside the component that
    // is it, for callers that must test the component's life (an interface
    // alone does not say which object it belongs to without a cast).
    template <class T>
    struct Part {
        Component* component;
        T* part;
    };
    template <class T>
    void GetParts(std::vector<Part<T>>& out) const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (T* t = Cast<T>(c.get())) out.push_back({c.get(), t});
    }
    template <class T>
    void GetPartsInChildren(std::vector<Part<T>>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        GetParts(out);
        for (Transform* c : transform_->children()) c->gameObject().GetPartsInChildren<T>(out, includeInactive);
    }
    // Self first, then each parent up to the root.
    template <class T>
    T* GetComponentInParent(bool includeInactive = true) const {
        for (Transform* t = transform_; t; t = t->parent()) {
            GameObject& g = t->gameObject();
            if (!includeInactive && !g.activeInHierarchy_) continue;
            if (T* c = g.GetComponent<T>()) return c;
        }
        return nullptr;
    }
    template <class T>
    void GetComponentsInParent(std::vector<T*>& out, bool includeInactive = true) const {
        for (Transform* t = transform_; t; t = t->parent()) {
            GameObject& g = t->gameObject();
            if (!includeInactive && !g.activeInHierarchy_) continue;
            g.GetComponents(out);
        }
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Moves a top-level object into another scene (the persistent one for
    // objects kept across loads).
    void MoveToScene(Scene* scene);

private:
    friend class Engine;
    friend class Scene;
    friend class Transform;

    // dynamic_cast, made cheap for repeated look-ups. A component of exactly
    // T is a T, and for a final T nothing else is. Otherwise the answer
    // (none, or the T at a fixed offset) depends on the dynamic type alone,
    // so it is remembered per type, in the slot of the type's number: a miss
    // in dynamic_cast walks the whole hierarchy comparing type names. Types
    // are numbered as they first appear, so the kinds of one object tree sit
    // in different slots.
    template <class T>
    static T* Cast(Component* c) {
        if constexpr (std::is_base_of_v<Component, T> && !std::is_same_v<T, Component>) {
            if (c->exactType_ == &typeid(T)) return static_cast<T*>(c);
            if constexpr (std::is_final_v<T>)
                if (c->exactType_) return nullptr;
        }
        const std::uint32_t type = c->typeIndex_;
        if (type == 0) return dynamic_cast<T*>(c);
        CastMemo& m = castMemo_<T>[type & (kCastMemo - 1)];
        if (m.type != type) {
            T* t = dynamic_cast<T*>(c);
            const std::ptrdiff_t delta = t ? reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(c) : 0;
            // An offset beyond 2 GiB cannot happen in one object; not remembered all the same.
            if (delta == static_cast<std::int32_t>(delta)) {
                m.type = type;
                m.is = t != nullptr;
                m.delta = static_cast<std::int32_t>(delta);
            }
            return t;
        }
        return m.is ? reinterpret_cast<T*>(reinterpret_cast<char*>(c) + m.delta) : nullptr;
    }
    static constexpr std::size_t kCastMemo = 64;  // a power of two
    template <class T>
    static inline thread_local CastMemo castMemo_[kCastMemo];

    GameObject(std::string name, Scene* scene);
    void AttachComponent(std::unique_ptr<Component> c);
    void UpdateActiveInHierarchy();
    void MoveToSceneRecursive(Scene* scene);

    // What switching an object on and off, look-ups and walks over the
    // hierarchy read comes first, so that they touch as few lines as may be.
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyQueued_ = false;
    bool destroyed_ = false;
    int layer_ = 0;
    std::string tag_ = "Untagged";
    std::string name_;
    inline static std::uint64_t layerStamp_ = 0;
    std::uint32_t deactivationCount_ = 0;
    std::uint32_t componentsVersion_ = 0;
    Scene* scene_ = nullptr;
    std::size_t rootSlot_ = kNoSlot;    // place in the scene's top-level list
    std::size_t objectSlot_ = kNoSlot;  // place in the engine's list of live objects
    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
};

template <class T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}

}  // namespace engine
