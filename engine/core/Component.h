#pragma once
// A component: behaviour or data attached to a GameObject. The engine calls
// the lifecycle callbacks below at fixed moments of the frame (see Engine.h).
#include "engine/core/Object.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace engine {

class GameObject;
class Transform;

class Component : public Object {
public:
    ~Component() override;

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const;
    const std::string& name() const;

    // The enabled flag. Kinds that cannot be switched (Transform) ignore it.
    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Enabled, on an object that is active in the hierarchy, and past OnActivate.
    bool isActiveAndEnabled() const { return activated_; }
    // Once its Start has run; a kind that has neither Start nor a per-frame
    // callback counts as started as soon as it is first active and enabled.
    bool hasStarted() const { return started_; }
    // Bytes the component's own object takes (its dynamic type's size).
    std::size_t footprint() const { return footprint_; }
    // Registered type name (reflection), or the C++ name when unregistered.
    const char* TypeName() const;

    template <class T>
    T* GetComponent() const;

protected:
    Component() = default;
    // For a final kind that derives from nothing but Component (bookkeeping,
    // such as a pool's marker on its instances): adding it leaves the
    // object's componentsVersion as it was, since no look-up of another type
    // can find it and it goes after every component already there, so what
    // the others remembered of their siblings stays right. Taking it off
    // still changes the version.
    struct Bookkeeping {};
    explicit Component(Bookkeeping) : bookkeeping_(true) {}

    // Right after the component is added to its object, before OnCreate.
    // Components that need a companion (a Health beside a damage handler)
    // add it here.
    virtual void OnAttach() {}
    // Once, when the object is first active in the hierarchy (even if the
    // component itself is disabled).
    virtual void OnCreate() {}
    // Each time the component becomes enabled on an active object.
    virtual void OnActivate() {}
    // Before the first Update, in the frame after activation at the latest.
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDeactivate() {}
    // Once, when destroyed, if OnCreate ran.
    virtual void OnDestroy() {}

private:
    friend class Engine;
    friend class GameObject;
    // The reflection factory sets the call flags and type name.
    template <class T>
    friend class TypeBuilder;

    // The per-frame callbacks decide which update lists a component joins;
    // the others let the engine skip a call to the empty base version (most
    // kinds of a zombie override neither OnActivate nor Start).
    enum Calls : std::uint8_t {
        kUpdate = 1,
        kLateUpdate = 2,
        kFixedUpdate = 4,
        kPerFrame = kUpdate | kLateUpdate | kFixedUpdate,
        kOnCreate = 8,
        kOnActivate = 16,
        kStart = 32,
        kOnDeactivate = 64,
    };

    // What activation and look-ups read sits together, right after the
    // object's own header, so that it takes as few cache lines as may be.
    GameObject* gameObject_ = nullptr;
    std::uint64_t order_ = 0;  // creation order, the update order
    // The dynamic type, read once when attached, for GameObject's exact-type
    // test (type_info objects are one per type in the program, like the
    // bus channels' state), and its number: types are numbered 1, 2, 3...
    // as they are first attached, so that look-ups remember their answers
    // per type in a table without collisions among the few dozen kinds one
    // object tree holds. 0: not numbered.
    const std::type_info* exactType_ = nullptr;
    std::uint32_t typeIndex_ = 0;
    std::uint8_t calls_ = 0;  // which callbacks the type overrides (Calls)
    bool enabled_ = true;
    bool created_ = false;
    bool activated_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyed_ = false;
    bool destroyQueued_ = false;
    bool switchable_ = true;
    bool pending_ = false;  // waiting to join the per-frame lists
    bool listed_ = false;   // in the per-frame lists
    bool bookkeeping_ = false;
    // The dynamic type's size in bytes (capped), so that an object tree about
    // to wake can be asked for ahead whole (see RecordSpans, Prefetch.h).
    std::uint16_t footprint_ = 0;
    const char* typeName_ = nullptr;
    static std::uint32_t TypeIndexOf(const std::type_info& type);

    template <class T>
    static constexpr std::uint16_t FootprintOf() {
        return sizeof(T) < 0xffff ? static_cast<std::uint16_t>(sizeof(T)) : std::uint16_t{0xffff};
    }

    template <class T>
    static std::uint8_t CallsOf() {
        // An override that this scope cannot name (private or protected in T)
        // counts as overridden; only the inherited base version is skipped.
        std::uint8_t c = kPerFrame | kOnCreate | kOnActivate | kStart | kOnDeactivate;
        if constexpr (requires { &T::Update; })
            if constexpr (std::is_same_v<decltype(&T::Update), void (Component::*)()>) c &= ~kUpdate;
        if constexpr (requires { &T::LateUpdate; })
            if constexpr (std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) c &= ~kLateUpdate;
        if constexpr (requires { &T::FixedUpdate; })
            if constexpr (std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) c &= ~kFixedUpdate;
        if constexpr (requires { &T::OnCreate; })
            if constexpr (std::is_same_v<decltype(&T::OnCreate), void (Component::*)()>) c &= ~kOnCreate;
        if constexpr (requires { &T::OnActivate; })
            if constexpr (std::is_same_v<decltype(&T::OnActivate), void (Component::*)()>) c &= ~kOnActivate;
        if constexpr (requires { &T::Start; })
            if constexpr (std::is_same_v<decltype(&T::Start), void (Component::*)()>) c &= ~kStart;
        if constexpr (requires { &T::OnDeactivate; })
            if constexpr (std::is_same_v<decltype(&T::OnDeactivate), void (Component::*)()>) c &= ~kOnDeactivate;
        return c;
    }
};

}  // namespace engine
