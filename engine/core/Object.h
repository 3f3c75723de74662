#pragma once
// Base of everything that lives in a scene (objects and components), and the
// generation-checked handles that refer to them. A destroyed object's handle
// tests false for every holder; keep Ref<T> across frames, never a raw pointer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace engine {

class Object;

// Slot table behind Ref<T>. Slot 0 is never used, so a zero handle is null.
class HandleTable {
public:
    struct Handle {
        std::uint32_t index = 0;
        std::uint32_t generation = 0;
    };
    static Handle Acquire(Object* object);
    static void Release(Handle h);
    // Every Ref's test: inline, on a view of the table that needs no start-up.
    static bool IsLive(Handle h) {
        return h.index != 0 && h.index < viewSize_ && view_[h.index].generation == h.generation &&
               view_[h.index].object != nullptr;
    }
    static Object* Resolve(Handle h) { return IsLive(h) ? view_[h.index].object : nullptr; }
    // Where the test of h reads, to be asked for ahead (null when outside the table).
    static const void* SlotAddress(Handle h) { return h.index < viewSize_ ? &view_[h.index] : nullptr; }
    static constexpr std::size_t kSlotBytes = 16;
    static std::size_t LiveCount();

private:
    struct Slot {
        Object* object = nullptr;
        std::uint32_t generation = 1;
        std::uint32_t nextFree = 0;
    };
    static_assert(sizeof(Slot) == kSlotBytes);
    static std::vector<Slot>& slots();
    static std::uint32_t& freeHead();
    // The table's storage as of its last growth; zero-initialized, so that a
    // handle tested before any object exists (static start-up) is dead.
    static inline Slot* view_ = nullptr;
    static inline std::size_t viewSize_ = 0;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HandleTable::Handle handle() const { return handle_; }
    // False once the object has been destroyed (its memory may still exist
    // until the end of the frame).
    bool IsAlive() const { return HandleTable::IsLive(handle_); }
    std::uint64_t instanceId() const { return instanceId_; }

protected:
    friend class Engine;
    friend class GameObject;
    void ReleaseHandle();

private:
    HandleTable::Handle handle_;
    std::uint64_t instanceId_;
};

// A handle to an Object, or to an interface implemented by one. It converts
// to false and Get() returns nullptr once the target is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { Assign(p); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) {
        Assign(other.Get());
    }
    Ref& operator=(T* p) {
        handle_ = {};
        ptr_ = nullptr;
        Assign(p);
        return *this;
    }

    T* Get() const { return ptr_ && HandleTable::IsLive(handle_) ? ptr_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    void Reset() {
        handle_ = {};
        ptr_ = nullptr;
    }
    // Same target, whether or not it still lives.
    bool SameAs(const Ref& o) const { return handle_.index == o.handle_.index && handle_.generation == o.handle_.generation; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

private:
    void Assign(T* p) {
        if (!p) return;
        const Object* o;
        if constexpr (std::is_base_of_v<Object, T>)
            o = static_cast<const Object*>(p);
        else
            o = ObjectOf(p);
        if (!o) return;
        handle_ = o->handle();
        ptr_ = p;
    }
    // An interface's Object: dynamic_cast, remembered per dynamic type (the
    // Object sits at the same offset from the interface in every object of
    // one type; a cross-cast compares type names along the hierarchy).
    static const Object* ObjectOf(T* p) {
        const std::type_info* type = &typeid(*p);
        const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(type));
        Memo& m = memo_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kMemoBits)];
        if (m.type != type) {
            const Object* o = dynamic_cast<const Object*>(p);
            m.type = type;
            m.is = o != nullptr;
            m.delta = o ? reinterpret_cast<const char*>(o) - reinterpret_cast<const char*>(p) : 0;
            return o;
        }
        return m.is ? reinterpret_cast<const Object*>(reinterpret_cast<const char*>(p) + m.delta) : nullptr;
    }
    struct Memo {
        const std::type_info* type = nullptr;
        std::ptrdiff_t delta = 0;
        bool is = false;
    };
    static constexpr int kMemoBits = 3;
    static inline thread_local Memo memo_[std::size_t(1) << kMemoBits];

    HandleTable::Handle handle_{};
    T* ptr_ = nullptr;
};

}  // namespace engine
