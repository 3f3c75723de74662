#pragma once
// The one type registry of the engine. A component type, plain record or
// settings asset writes its registration block once, in its own .cpp, naming
// each member once:
//
//   SHAMBLE_COMPONENT(BoxCollider) {
//       t.Base<Collider>();
//       SHAMBLE_FIELD(size);
//       SHAMBLE_FIELD_AS("center", center_);   // registered name differs from the member
//       SHAMBLE_METHOD(Explode);
//   }
//   SHAMBLE_RECORD(DirectorAction) { SHAMBLE_FIELD(waitTime); }
//   SHAMBLE_COMPONENT_AS(engine::Camera, "Camera") { ... }   // registered name differs from the C++ one
//   SHAMBLE_ENUM(ZOMBIE_TYPE, {{"WALKER", 0}, {"RUNNER", 1}});
//
// A block only describes the type; nothing runs at start-up. The end of the
// same .cpp lists the file's types (`types.Register<BoxCollider>();` in
// RegisterEnginePhysicsPhysicsReflectionTypes), and the module's function
// (engine::RegisterPhysicsTypes in engine/physics/PhysicsTypes.cpp) calls the
// lists of its files. The program (app/main.cpp) and the test programs
// (tests/support/TestMain.cpp) call the modules' functions in a fixed order:
// engine modules, framework, combat, enemies, game, devtools. A block whose
// type is not listed leaves the type unknown, and scenes that use it fail to
// load. The lists are generated (see the marker comments); keep them in step
// when adding a block.
//
// This header knows no JSON: fields are described by a ValueType, and the
// codecs that read and write values (engine/data/Reflection.h, .cpp) work
// from that description.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"
#include "engine/data/EventList.h"
#include "engine/data/Reflectable.h"
#include "engine/data/TemplateRef.h"
#include <nlohmann/json_fwd.hpp>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace engine {

using Json = nlohmann::json;
class ReadContext;   // engine/data/Reflection.h
class WriteContext;  // engine/data/Reflection.h

// ------------------------------------------------------------ value types

enum class ValueKind : std::uint8_t {
    Bool, Int, Float, String, Vec2, Vec3, Vec4, Quat, Color, Template, Events, Enum, Vector, Ref, Record
};

// What the codecs need to know of a field's C++ type. One per type, made by
// detail::ValueTypeOf<V>().
struct ValueType {
    ValueKind kind = ValueKind::Record;
    std::type_index type = typeid(void);
    const char* cppName = "";
    // Int and Enum: the value as a long long; Int: its range.
    long long (*getInt)(const void*) = nullptr;
    void (*setInt)(void*, long long) = nullptr;
    bool isSigned = false;
    long long minInt = 0;
    unsigned long long maxInt = 0;
    // Float.
    double (*getFloat)(const void*) = nullptr;
    void (*setFloat)(void*, double) = nullptr;
    double maxFloat = 0;
    // Vector: the element type; resize clears and makes n default elements;
    // at is null for vector<bool>, whose elements go through get/setBit.
    const ValueType* element = nullptr;
    std::size_t (*size)(const void*) = nullptr;
    void (*resize)(void*, std::size_t) = nullptr;
    void* (*at)(void*, std::size_t) = nullptr;
    bool (*getBit)(const void*, std::size_t) = nullptr;
    void (*setBit)(void*, std::size_t, bool) = nullptr;
    // Ref: the target type; assign is false when the object does not give one.
    std::type_index target = typeid(void);
    const char* targetCppName = "";
    bool (*assign)(void* ref, Object* o) = nullptr;
    void (*clear)(void* ref) = nullptr;
    const Object* (*get)(const void* ref) = nullptr;
    // A default-made value and a plain copy of one (a template's plan reads
    // a value once and copies it into every instance); null for types that
    // cannot be made or copied.
    std::shared_ptr<void> (*make)() = nullptr;
    void (*copy)(void* to, const void* from) = nullptr;
};

// ------------------------------------------------------------ registry records

enum class TypeKind { Component, Record };

// A member pointer kept as its bytes, beside the plain function (made per
// member type) that turns it back: registration makes no closures, so it
// allocates nothing per field or method and leaves no run-time type record
// per closure for the loader to relocate at every launch.
class MemberBytes {
public:
    template <class M>
    void Set(M m) {
        static_assert(sizeof(M) <= sizeof(bytes_) && std::is_trivially_copyable_v<M>, "a member pointer");
        std::memcpy(bytes_, &m, sizeof(M));
    }
    template <class M>
    M Get() const {
        M m;
        std::memcpy(&m, bytes_, sizeof(M));
        return m;
    }

private:
    alignas(8) unsigned char bytes_[16] = {};
};

struct FieldInfo {
    std::string name;
    const ValueType* value = nullptr;
    // "float", "Vec3", "vector<DirectorAction>", "Ref<Transform>", ... Worked
    // out when asked, so that types registered later in start-up are named.
    std::string (*typeNameOf)() = nullptr;
    std::string typeName() const { return typeNameOf ? typeNameOf() : std::string(); }
    // `self` points at the declaring type (bases are adjusted by the registry).
    bool read(void* self, const Json& j, ReadContext& ctx) const { return readFn(*this, self, j, ctx); }
    void write(const void* self, Json& j, WriteContext& ctx) const { writeFn(*this, self, j, ctx); }
    // The member itself in `self` (the declaring type), of type `value`.
    void* address(void* self) const { return addressFn(*this, self); }

    // Made by TypeBuilder: the member, how it is read and written, and for a
    // count field the largest value data may give.
    MemberBytes member;
    long long limit = 0;
    bool (*readFn)(const FieldInfo&, void* self, const Json&, ReadContext&) = nullptr;
    void (*writeFn)(const FieldInfo&, const void* self, Json&, WriteContext&) = nullptr;
    void* (*addressFn)(const FieldInfo&, void* self) = nullptr;
};

struct MethodInfo {
    std::string name;
    int arity = 0;        // 0 or 1
    std::string (*argTypeOf)() = nullptr;  // type name of the one parameter
    std::string argType() const { return argTypeOf ? argTypeOf() : std::string(); }
    // Returns false (and says why) when the argument does not fit.
    bool call(void* self, const EventArg& arg, std::string& why) const { return callFn(*this, self, arg, why); }

    // Made by TypeBuilder: the member function and how it is called.
    MemberBytes member;
    bool (*callFn)(const MethodInfo&, void* self, const EventArg& arg, std::string& why) = nullptr;
};

// How the values of an enumeration combine: one value at a time, or a set
// of bit flags (any bitwise or of the registered values).
enum class EnumKind { Values, Flags };

struct EnumInfo {
    std::string name;
    std::vector<std::pair<std::string, long long>> values;
    EnumKind kind = EnumKind::Values;
    const char* NameOf(long long v) const;
    // A registered value, or for flags a combination of them. Data giving a
    // number outside the enumeration is refused with this.
    bool Allows(long long v) const;
};

class TypeInfo {
public:
    struct BaseLink {
        std::type_index type;
        void* (*up)(void*);
    };

    std::string name;
    TypeKind kind = TypeKind::Record;
    std::type_index type = typeid(void);
    std::vector<FieldInfo> fields;  // own fields only; see ForEachField
    std::vector<MethodInfo> methods;
    std::vector<BaseLink> bases;
    // Components: the exact-type pointer from a Component of this type.
    void* (*fromComponent)(Component*) = nullptr;
    // Components: adds a new instance to the object (null for abstract types).
    Component* (*addTo)(GameObject*) = nullptr;
    // Records: a default-constructed instance, with its deleter.
    std::shared_ptr<void> (*create)() = nullptr;
    // A default-made instance (never attached to an object) whose field
    // values are the type's defaults; null for types that cannot be made.
    std::shared_ptr<void> (*makeDefault)() = nullptr;
    // The field values of a default-made instance (bases included); an empty
    // object for types that cannot be made.
    Json DefaultValues() const;

    // Own fields and the fields of every registered base, bases first. The
    // callback gets the pointer adjusted to the declaring type.
    void ForEachField(void* self, const std::function<void(const FieldInfo&, void*)>& fn) const;
    void ForEachField(const void* self, const std::function<void(const FieldInfo&, const void*)>& fn) const;
    const FieldInfo* FindField(std::string_view n, void* self, void** owner) const;
    // A method of this type or a base, with the adjusted self pointer.
    const MethodInfo* FindMethod(std::string_view n, void* self, void** owner) const;
    // True when this type or one of its bases is registered under `n`.
    bool IsOrDerivesFrom(std::string_view n) const;
    // Every field name including bases (for messages).
    std::vector<std::string> FieldNames() const;

    // Reads a JSON object into `self`: each key must name a field. Errors are
    // logged per field; good fields are still set.
    bool ReadFields(void* self, const Json& j, ReadContext& ctx) const;
    void WriteFields(const void* self, Json& j, WriteContext& ctx) const;
};

class TypeRegistry {
public:
    // The registry the program uses; the register functions fill it.
    static TypeRegistry& Instance();

    // Registers T from its registration block (SHAMBLE_COMPONENT, _RECORD,
    // _ENUM in T's .cpp).
    template <class T>
    TypeRegistry& Register() {
        Reflector<T>::Register(*this);
        return *this;
    }

    static TypeInfo& Add(std::string name, TypeKind kind, std::type_index type);
    static const TypeInfo* Find(std::string_view name);
    static const TypeInfo* Find(std::type_index type);
    template <class T>
    static const TypeInfo* Find() {
        return Find(std::type_index(typeid(T)));
    }
    // The registered type of a live component (its dynamic type).
    static const TypeInfo* Of(const Component* c);
    static void AddEnum(std::type_index type, EnumInfo info);
    static const EnumInfo* FindEnum(std::type_index type);
    static std::vector<const TypeInfo*> All();
};

// Adds a component by registered type name. Null (and an error) when the
// name is unknown or the type cannot be made.
Component* AddComponentByName(GameObject* go, std::string_view typeName);
// The first live component of `go` whose type is or derives from `typeName`.
Component* FindComponentByName(const GameObject* go, std::string_view typeName);
// Calls a registered method by name. False, with the reason in `why`, when
// the method is unknown or the argument does not fit.
bool CallMethod(Component* c, std::string_view method, const EventArg& arg, std::string& why);

// ------------------------------------------------------------ value descriptions

namespace detail {

template <class V>
struct IsVector : std::false_type {};
template <class V, class A>
struct IsVector<std::vector<V, A>> : std::true_type {};
template <class V>
struct IsRef : std::false_type {};
template <class V>
struct IsRef<Ref<V>> : std::true_type {
    using Target = V;
};

std::string DemangledName(const char* cppName);
// "float", "Vec3", "vector<DirectorAction>", "Ref<Transform>", ...
std::string TypeNameOf(const ValueType& v);
// The codecs (Reflection.cpp).
bool ReadValueOf(const ValueType& type, void* v, const Json& j, ReadContext& ctx);
// An integer of `type` no larger than `limit` (CountField); refused above it.
bool ReadCount(const ValueType& type, void* v, const Json& j, ReadContext& ctx, long long limit);
void WriteValueOf(const ValueType& type, const void* v, Json& j, WriteContext& ctx);

// Turns the object a local id points at into the wanted kind: a component of
// the object, the object of a component, its transform...
template <class T>
T* CastReference(Object* o) {
    if (!o) return nullptr;
    if constexpr (std::is_same_v<T, Object>) {
        return o;
    } else {
        if constexpr (std::is_polymorphic_v<T>)
            if (T* t = dynamic_cast<T*>(o)) return t;
        if constexpr (std::is_same_v<T, GameObject>) {
            if (auto* c = dynamic_cast<Component*>(o)) return &c->gameObject();
        } else if constexpr (std::is_same_v<T, Transform>) {
            if (auto* g = dynamic_cast<GameObject*>(o)) return &g->transform();
            if (auto* c = dynamic_cast<Component*>(o)) return &c->transform();
        } else if constexpr (std::is_polymorphic_v<T>) {
            if (auto* g = dynamic_cast<GameObject*>(o)) return g->GetComponent<T>();
        }
        return nullptr;
    }
}

template <class V>
const ValueType& ValueTypeOf();

template <class V>
ValueType MakeValueType() {
    ValueType t;
    t.type = typeid(V);
    t.cppName = typeid(V).name();
    if constexpr (std::is_same_v<V, bool>) {
        t.kind = ValueKind::Bool;
    } else if constexpr (std::is_enum_v<V> || std::is_integral_v<V>) {
        t.kind = std::is_enum_v<V> ? ValueKind::Enum : ValueKind::Int;
        t.getInt = [](const void* p) { return static_cast<long long>(*static_cast<const V*>(p)); };
        t.setInt = [](void* p, long long n) { *static_cast<V*>(p) = static_cast<V>(n); };
        if constexpr (std::is_integral_v<V>) {
            t.isSigned = std::is_signed_v<V>;
            t.minInt = static_cast<long long>(std::numeric_limits<V>::min());
            t.maxInt = static_cast<unsigned long long>(std::numeric_limits<V>::max());
        }
    } else if constexpr (std::is_floating_point_v<V>) {
        t.kind = ValueKind::Float;
        t.getFloat = [](const void* p) { return static_cast<double>(*static_cast<const V*>(p)); };
        t.setFloat = [](void* p, double d) { *static_cast<V*>(p) = static_cast<V>(d); };
        t.maxFloat = static_cast<double>(std::numeric_limits<V>::max());
    } else if constexpr (std::is_same_v<V, std::string>) {
        t.kind = ValueKind::String;
    } else if constexpr (std::is_same_v<V, Vec2>) {
        t.kind = ValueKind::Vec2;
    } else if constexpr (std::is_same_v<V, Vec3>) {
        t.kind = ValueKind::Vec3;
    } else if constexpr (std::is_same_v<V, Vec4>) {
        t.kind = ValueKind::Vec4;
    } else if constexpr (std::is_same_v<V, Quat>) {
        t.kind = ValueKind::Quat;
    } else if constexpr (std::is_same_v<V, Color>) {
        t.kind = ValueKind::Color;
    } else if constexpr (std::is_same_v<V, TemplateRef>) {
        t.kind = ValueKind::Template;
    } else if constexpr (std::is_same_v<V, EventList>) {
        t.kind = ValueKind::Events;
    } else if constexpr (IsVector<V>::value) {
        using E = typename V::value_type;
        t.kind = ValueKind::Vector;
        t.element = &ValueTypeOf<E>();
        t.size = [](const void* p) { return static_cast<const V*>(p)->size(); };
        t.resize = [](void* p, std::size_t n) {
            auto& v = *static_cast<V*>(p);
            v.clear();
            v.resize(n);
        };
        if constexpr (std::is_same_v<E, bool>) {
            t.getBit = [](const void* p, std::size_t i) -> bool { return (*static_cast<const V*>(p))[i]; };
            t.setBit = [](void* p, std::size_t i, bool b) { (*static_cast<V*>(p))[i] = b; };
        } else {
            t.at = [](void* p, std::size_t i) -> void* { return &(*static_cast<V*>(p))[i]; };
        }
    } else if constexpr (IsRef<V>::value) {
        using T = typename IsRef<V>::Target;
        t.kind = ValueKind::Ref;
        t.target = typeid(T);
        t.targetCppName = typeid(T).name();
        t.assign = [](void* p, Object* o) {
            T* x = CastReference<T>(o);
            if (!x) return false;
            *static_cast<V*>(p) = x;
            return true;
        };
        t.clear = [](void* p) { static_cast<V*>(p)->Reset(); };
        t.get = [](const void* p) -> const Object* {
            T* x = static_cast<const V*>(p)->Get();
            if constexpr (std::is_base_of_v<Object, T>)
                return x;
            else
                return dynamic_cast<const Object*>(x);
        };
    } else {
        t.kind = ValueKind::Record;
    }
    if constexpr (std::is_default_constructible_v<V> && std::is_copy_assignable_v<V>) {
        t.make = []() -> std::shared_ptr<void> { return std::make_shared<V>(); };
        t.copy = [](void* to, const void* from) { *static_cast<V*>(to) = *static_cast<const V*>(from); };
    }
    return t;
}

template <class V>
const ValueType& ValueTypeOf() {
    static const ValueType t = MakeValueType<V>();
    return t;
}

template <class V>
std::string ValueTypeName() {
    return TypeNameOf(ValueTypeOf<V>());
}

// Conversion of an event or invoke argument to a method parameter.
template <class P>
bool ConvertArg(const EventArg& a, P& out, std::string& why) {
    if constexpr (std::is_same_v<P, bool>) {
        if (auto* b = std::get_if<bool>(&a)) return out = *b, true;
        if (auto* i = std::get_if<int>(&a)) return out = *i != 0, true;
    } else if constexpr (std::is_enum_v<P>) {
        if (auto* i = std::get_if<int>(&a)) {
            const EnumInfo* e = TypeRegistry::FindEnum(typeid(P));
            if (e && !e->Allows(*i)) {
                why = std::to_string(*i) + " is not a value of " + e->name;
                return false;
            }
            return out = static_cast<P>(*i), true;
        }
        if (auto* s = std::get_if<std::string>(&a)) {
            if (const EnumInfo* e = TypeRegistry::FindEnum(typeid(P)))
                for (auto& [n, val] : e->values)
                    if (n == *s) return out = static_cast<P>(val), true;
        }
    } else if constexpr (std::is_integral_v<P>) {
        if (auto* i = std::get_if<int>(&a)) return out = static_cast<P>(*i), true;
        if (auto* b = std::get_if<bool>(&a)) return out = static_cast<P>(*b), true;
    } else if constexpr (std::is_floating_point_v<P>) {
        if (auto* f = std::get_if<float>(&a)) return out = static_cast<P>(*f), true;
        if (auto* i = std::get_if<int>(&a)) return out = static_cast<P>(*i), true;
    } else if constexpr (std::is_same_v<P, std::string>) {
        if (auto* s = std::get_if<std::string>(&a)) return out = *s, true;
    } else if constexpr (std::is_pointer_v<P>) {
        using T = std::remove_cv_t<std::remove_pointer_t<P>>;
        if (std::holds_alternative<std::monostate>(a)) return out = nullptr, true;
        if (auto* r = std::get_if<Ref<Object>>(&a)) {
            T* t = CastReference<T>(r->Get());
            if (t || !r->Get()) return out = t, true;
        }
    } else if constexpr (IsRef<P>::value) {
        using T = typename IsRef<P>::Target;
        if (std::holds_alternative<std::monostate>(a)) return out = P(), true;
        if (auto* r = std::get_if<Ref<Object>>(&a)) {
            T* t = CastReference<T>(r->Get());
            if (t || !r->Get()) return out = P(t), true;
        }
    }
    why = "argument does not fit a parameter of type " + ValueTypeName<std::remove_cv_t<std::remove_pointer_t<P>>>();
    return false;
}

}  // namespace detail

// ------------------------------------------------------------ builder

template <class T>
class TypeBuilder;
// Holds the registration block of T (see SHAMBLE_COMPONENT). `Self` names T
// inside the block, for SHAMBLE_FIELD and SHAMBLE_METHOD.
template <class T>
struct Reflector {
    using Self = T;
    // Defined by T's block; called through TypeRegistry::Register<T>().
    static void Register(TypeRegistry& types);
    static void Fill(TypeBuilder<T>& t);
};

template <class T>
class TypeBuilder {
public:
    // The registry is one per program; the reference only says it is filled.
    TypeBuilder(TypeRegistry&, std::string name, TypeKind kind)
        : info_(TypeRegistry::Add(std::move(name), kind, typeid(T))) {
        if constexpr (std::is_base_of_v<Component, T>) {
            info_.kind = TypeKind::Component;
            info_.fromComponent = [](Component* c) -> void* { return static_cast<T*>(c); };
            if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
                registeredName_ = info_.name.c_str();  // lives as long as the registry
                info_.addTo = [](GameObject* go) -> Component* {
                    auto c = std::make_unique<T>();
                    c->typeName_ = registeredName_;
                    c->footprint_ = Component::FootprintOf<T>();
                    return go->AddComponentRaw(std::move(c), Component::CallsOf<T>());
                };
            }
        } else if constexpr (std::is_default_constructible_v<T>) {
            info_.create = []() -> std::shared_ptr<void> { return std::make_shared<T>(); };
        }
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
            // Components made here are never attached: no callbacks run.
            info_.makeDefault = []() -> std::shared_ptr<void> { return std::make_shared<T>(); };
        }
    }

    // Inherits the fields and methods of a registered base.
    template <class B>
    TypeBuilder& Base() {
        static_assert(std::is_base_of_v<B, T>, "Base<B>() needs B to be a base of T");
        info_.bases.push_back({typeid(B), [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); }});
        return *this;
    }

    // A field reachable through a member pointer of T or of one of its bases.
    template <class C, class V>
    TypeBuilder& Field(std::string name, V C::*member) {
        static_assert(std::is_base_of_v<C, T>, "field of an unrelated type");
        FieldInfo& f = info_.fields.emplace_back();
        f.name = std::move(name);
        f.value = &detail::ValueTypeOf<V>();
        f.typeNameOf = &detail::ValueTypeName<V>;
        f.member.Set(member);
        f.readFn = &ReadField<C, V>;
        f.writeFn = &WriteField<C, V>;
        f.addressFn = &FieldAddress<C, V>;
        return *this;
    }

    // An integer field that sizes memory (a buffer, a pool's instances): a
    // value read from data above `limit` is refused with an error naming the
    // value and the limit, and the field keeps what it had. Document the
    // limit beside the member; values below it are the component's to judge.
    template <class C, class V>
    TypeBuilder& CountField(std::string name, V C::*member, long long limit) {
        static_assert(std::is_integral_v<V> && !std::is_same_v<V, bool>, "a count field is an integer");
        Field(std::move(name), member);
        info_.fields.back().limit = limit;
        info_.fields.back().readFn = &ReadCountField<C, V>;
        return *this;
    }

    // A method that may be called by name (event lists, invoke-by-name): no
    // parameter, or one bool, integer, enum, float, string, object pointer or Ref.
    template <class C, class R, class... A>
    TypeBuilder& Method(std::string name, R (C::*fn)(A...)) {
        AddMethod<C, A...>(std::move(name), fn);
        return *this;
    }
    template <class C, class R, class... A>
    TypeBuilder& Method(std::string name, R (C::*fn)(A...) const) {
        AddMethod<C, A...>(std::move(name), fn);
        return *this;
    }

    TypeInfo& info() { return info_; }

private:
    template <class C, class V>
    static bool ReadField(const FieldInfo& f, void* self, const Json& j, ReadContext& ctx) {
        C* c = static_cast<T*>(self);
        return detail::ReadValueOf(*f.value, &(c->*f.member.Get<V C::*>()), j, ctx);
    }
    template <class C, class V>
    static bool ReadCountField(const FieldInfo& f, void* self, const Json& j, ReadContext& ctx) {
        C* c = static_cast<T*>(self);
        return detail::ReadCount(*f.value, &(c->*f.member.Get<V C::*>()), j, ctx, f.limit);
    }
    template <class C, class V>
    static void* FieldAddress(const FieldInfo& f, void* self) {
        C* c = static_cast<T*>(self);
        return &(c->*f.member.Get<V C::*>());
    }
    template <class C, class V>
    static void WriteField(const FieldInfo& f, const void* self, Json& j, WriteContext& ctx) {
        const C* c = static_cast<const T*>(self);
        detail::WriteValueOf(*f.value, &(c->*f.member.Get<V C::*>()), j, ctx);
    }

    template <class C, class F, class... A>
    static bool CallMember(const MethodInfo& m, void* self, const EventArg& arg, std::string& why) {
        C* c = static_cast<C*>(static_cast<T*>(self));
        const F fn = m.member.Get<F>();
        if constexpr (sizeof...(A) == 0) {
            (void)arg;
            (void)why;
            (c->*fn)();
        } else {
            using P = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<A...>>>;
            P p{};
            if (!detail::ConvertArg<P>(arg, p, why)) return false;
            (c->*fn)(p);
        }
        return true;
    }

    template <class C, class... A, class F>
    void AddMethod(std::string name, F fn) {
        static_assert(sizeof...(A) <= 1, "methods called by name take at most one parameter");
        static_assert(std::is_base_of_v<C, T>, "method of an unrelated type");
        MethodInfo& m = info_.methods.emplace_back();
        m.name = std::move(name);
        m.arity = static_cast<int>(sizeof...(A));
        if constexpr (sizeof...(A) == 1) {
            using P = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<A...>>>;
            m.argTypeOf = &detail::ValueTypeName<std::remove_cv_t<std::remove_pointer_t<P>>>;
        }
        m.member.Set(fn);
        m.callFn = &CallMember<C, F, A...>;
    }

    // The registered name components of T are made with (AddComponentByName).
    static inline const char* registeredName_ = nullptr;
    TypeInfo& info_;
};

namespace detail {

// "FastTag::TAGS" -> "TAGS".
EnumInfo MakeEnumInfo(const char* name, std::initializer_list<std::pair<const char*, long long>> values,
                      EnumKind kind = EnumKind::Values);

}  // namespace detail
}  // namespace engine

// A block is the one member of engine::Reflector<T> that T's registration
// fills, so that SHAMBLE_REFLECTABLE(T) can let it see private members.
// Write the blocks at file scope (outside any namespace).
#define SHAMBLE_TYPE_BLOCK(T, NAME, KIND)                                                                        \
    template <>                                                                                                  \
    void ::engine::Reflector<T>::Fill(::engine::TypeBuilder<T>& t);                                              \
    template <>                                                                                                  \
    void ::engine::Reflector<T>::Register(::engine::TypeRegistry& types) {                                       \
        ::engine::TypeBuilder<T> b(types, NAME, KIND);                                                           \
        Fill(b);                                                                                                 \
    }                                                                                                            \
    template <>                                                                                                  \
    void ::engine::Reflector<T>::Fill([[maybe_unused]] ::engine::TypeBuilder<T>& t)

#define SHAMBLE_COMPONENT_AS(T, NAME) SHAMBLE_TYPE_BLOCK(T, NAME, ::engine::TypeKind::Component)
#define SHAMBLE_COMPONENT(T) SHAMBLE_COMPONENT_AS(T, #T)
#define SHAMBLE_RECORD_AS(T, NAME) SHAMBLE_TYPE_BLOCK(T, NAME, ::engine::TypeKind::Record)
#define SHAMBLE_RECORD(T) SHAMBLE_RECORD_AS(T, #T)
// Inside a block: a field or a callable method, named as the member is.
#define SHAMBLE_FIELD(member) t.Field(#member, &Self::member)
#define SHAMBLE_FIELD_AS(NAME, member) t.Field(NAME, &Self::member)
// A count that sizes memory, refused from data above `limit`.
#define SHAMBLE_COUNT_FIELD(member, limit) t.CountField(#member, &Self::member, limit)
#define SHAMBLE_METHOD(member) t.Method(#member, &Self::member)
// SHAMBLE_ENUM(ZOMBIE_TYPE, {{"WALKER", 0}, {"RUNNER", 1}});
// SHAMBLE_ENUM(TAGS, {{"NONE", 0}, {"ZOMBIE", 1}, {"GUN", 2}}, ::engine::EnumKind::Flags);
#define SHAMBLE_ENUM(E, ...)                                                                                     \
    template <>                                                                                                  \
    void ::engine::Reflector<E>::Register(::engine::TypeRegistry& types) {                                       \
        types.AddEnum(typeid(E), ::engine::detail::MakeEnumInfo(#E, __VA_ARGS__));                               \
    }                                                                                                            \
    static_assert(true)
