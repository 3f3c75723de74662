#pragma once
// The one type registry of the engine: component types, plain records and
// settings assets register their name, fields and callable methods once, in
// their own .cpp:
//
//   SHAMBLE_REFLECT_COMPONENT(BoxCollider) {
//       t.Base<Collider>();
//       t.Field("size", &BoxCollider::size);
//       t.Method("Explode", &BoxCollider::Explode);
//   }
//   SHAMBLE_REFLECT_RECORD(DirectorAction) { t.Field("waitTime", &DirectorAction::waitTime); }
//   SHAMBLE_REFLECT_ENUM(ZOMBIE_TYPE, {{"WALKER", 0}, {"RUNNER", 1}});
//
// The scene loader, templates, event lists, settings assets and
// invoke-by-name all read this registry. Values travel as JSON; every read
// reports bad data through a ReadContext, which names the file and the JSON
// path, and never throws.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"
#include "engine/data/EventList.h"
#include "engine/data/TemplateRef.h"
#include <nlohmann/json.hpp>
#include <cmath>
#include <cstdint>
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

// ------------------------------------------------------------ contexts

// State of one read: the file, the JSON path of the value being read, the
// errors so far, and how references of the same file are resolved.
class ReadContext {
public:
    explicit ReadContext(std::string file = "<memory>") : file_(std::move(file)) {}

    const std::string& file() const { return file_; }
    // JSON pointer of the current value, e.g. "/objects/2/components/0/fields/speed".
    std::string Path() const;
    void Push(std::string key) { path_.push_back(std::move(key)); }
    void Push(std::size_t index) { path_.push_back(std::to_string(index)); }
    void Pop() { path_.pop_back(); }
    // Logs "<file>: <path>: <message>" as an error.
    void Error(std::string_view message);
    void ErrorAt(const std::string& path, std::string_view message);
    int errors() const { return errors_; }

    // Resolves a local id (or a clone's external handle) to an object; null
    // when references are not allowed here (settings assets).
    std::function<Object*(const Json& value, std::string& why)> resolve;
    // Reference fields are filled in after every object of the file exists.
    void Defer(std::function<void()> fn) { deferred_.push_back(std::move(fn)); }
    void RunDeferred();

    struct Scope {
        Scope(ReadContext& c, std::string key) : ctx(c) { ctx.Push(std::move(key)); }
        Scope(ReadContext& c, std::size_t index) : ctx(c) { ctx.Push(index); }
        ~Scope() { ctx.Pop(); }
        ReadContext& ctx;
    };

private:
    std::string file_;
    std::vector<std::string> path_;
    std::vector<std::function<void()>> deferred_;
    int errors_ = 0;
};

// State of one write: how an object is written as a reference (a local id of
// the same file, or null when it cannot be named).
class WriteContext {
public:
    std::function<Json(const Object*)> refOf;
};

// ------------------------------------------------------------ registry records

enum class TypeKind { Component, Record };

struct FieldInfo {
    std::string name;
    // "float", "Vec3", "vector<DirectorAction>", "Ref<Transform>", ... Worked
    // out when asked, so that types registered later in start-up are named.
    std::string (*typeNameOf)() = nullptr;
    std::string typeName() const { return typeNameOf ? typeNameOf() : std::string(); }
    // `self` points at the declaring type (bases are adjusted by the registry).
    std::function<bool(void* self, const Json&, ReadContext&)> read;
    std::function<void(const void* self, Json&, WriteContext&)> write;
};

struct MethodInfo {
    std::string name;
    int arity = 0;        // 0 or 1
    std::string (*argTypeOf)() = nullptr;  // type name of the one parameter
    std::string argType() const { return argTypeOf ? argTypeOf() : std::string(); }
    // Returns false (and says why) when the argument does not fit.
    std::function<bool(void* self, const EventArg& arg, std::string& why)> call;
};

struct EnumInfo {
    std::string name;
    std::vector<std::pair<std::string, long long>> values;
    const char* NameOf(long long v) const;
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
    std::function<Component*(GameObject*)> addTo;
    // Records: a default-constructed instance, with its deleter.
    std::function<std::shared_ptr<void>()> create;
    // The field values of a default-made instance (bases included); an empty
    // object for types that cannot be made.
    std::function<Json()> defaults;
    Json DefaultValues() const { return defaults ? defaults() : Json::object(); }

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

// ------------------------------------------------------------ value codecs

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

const char* JsonTypeName(const Json& j);
bool ReadFloats(const Json& j, float* out, int n, const char* what, ReadContext& ctx);
bool ReadQuat(const Json& j, Quat& q, ReadContext& ctx);
bool ReadColor(const Json& j, Color& c, ReadContext& ctx);
bool ReadEnumValue(const EnumInfo* info, const char* cppName, const Json& j, long long& out, ReadContext& ctx);
bool ReadEventList(EventList& list, const Json& j, ReadContext& ctx);
void WriteEventList(const EventList& list, Json& j, WriteContext& ctx);
bool ReadRecord(std::type_index type, const char* cppName, void* self, const Json& j, ReadContext& ctx);
void WriteRecord(std::type_index type, const void* self, Json& j, WriteContext& ctx);
std::string RecordName(std::type_index type, const char* cppName);
std::string DemangledName(const char* cppName);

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
std::string ValueTypeName() {
    if constexpr (std::is_same_v<V, bool>) return "bool";
    else if constexpr (std::is_enum_v<V>) {
        const EnumInfo* e = TypeRegistry::FindEnum(typeid(V));
        return e ? e->name : DemangledName(typeid(V).name());
    } else if constexpr (std::is_integral_v<V>) return std::is_signed_v<V> ? "int" : "uint";
    else if constexpr (std::is_floating_point_v<V>) return "float";
    else if constexpr (std::is_same_v<V, std::string>) return "string";
    else if constexpr (std::is_same_v<V, Vec2>) return "Vec2";
    else if constexpr (std::is_same_v<V, Vec3>) return "Vec3";
    else if constexpr (std::is_same_v<V, Vec4>) return "Vec4";
    else if constexpr (std::is_same_v<V, Quat>) return "Quat";
    else if constexpr (std::is_same_v<V, Color>) return "Color";
    else if constexpr (std::is_same_v<V, TemplateRef>) return "Template";
    else if constexpr (std::is_same_v<V, EventList>) return "EventList";
    else if constexpr (IsVector<V>::value) return "vector<" + ValueTypeName<typename V::value_type>() + ">";
    else if constexpr (IsRef<V>::value) {
        using T = typename IsRef<V>::Target;
        if constexpr (std::is_same_v<T, GameObject>) return "Ref<GameObject>";
        else if constexpr (std::is_same_v<T, Transform>) return "Ref<Transform>";
        else {
            const TypeInfo* t = TypeRegistry::Find(typeid(T));
            return "Ref<" + (t ? t->name : DemangledName(typeid(T).name())) + ">";
        }
    } else return RecordName(typeid(V), typeid(V).name());
}

template <class V>
bool ReadValue(V& v, const Json& j, ReadContext& ctx);

template <class V>
bool ReadValue(V& v, const Json& j, ReadContext& ctx) {
    auto wrong = [&](const char* expected) {
        ctx.Error(std::string("expected ") + expected + ", got " + JsonTypeName(j));
        return false;
    };
    if constexpr (std::is_same_v<V, bool>) {
        if (!j.is_boolean()) return wrong("a bool");
        v = j.get<bool>();
        return true;
    } else if constexpr (std::is_enum_v<V>) {
        long long n = 0;
        if (!ReadEnumValue(TypeRegistry::FindEnum(typeid(V)), typeid(V).name(), j, n, ctx)) return false;
        v = static_cast<V>(n);
        return true;
    } else if constexpr (std::is_integral_v<V>) {
        long long n = 0;
        if (j.is_number_integer()) {
            if (j.is_number_unsigned() && j.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
                return wrong("an integer in range");
            n = j.get<long long>();
        } else if (j.is_number_float()) {
            double d = j.get<double>();
            // Range first: casting an out-of-range double is undefined.
            if (!(d > -9.2e18 && d < 9.2e18)) return wrong("an integer in range");
            if (d != static_cast<double>(static_cast<long long>(d))) return wrong("an integer");
            n = static_cast<long long>(d);
        } else {
            return wrong("an integer");
        }
        if (n < static_cast<long long>(std::numeric_limits<V>::min()) ||
            (n > 0 && static_cast<unsigned long long>(n) > static_cast<unsigned long long>(std::numeric_limits<V>::max()))) {
            ctx.Error("integer " + std::to_string(n) + " is out of range for " + ValueTypeName<V>());
            return false;
        }
        v = static_cast<V>(n);
        return true;
    } else if constexpr (std::is_floating_point_v<V>) {
        if (!j.is_number()) return wrong("a number");
        double d = j.get<double>();
        if (!(std::abs(d) <= static_cast<double>(std::numeric_limits<V>::max()))) return wrong("a finite number in range");
        v = static_cast<V>(d);
        return true;
    } else if constexpr (std::is_same_v<V, std::string>) {
        if (!j.is_string()) return wrong("a string");
        v = j.get<std::string>();
        return true;
    } else if constexpr (std::is_same_v<V, Vec2> || std::is_same_v<V, Vec3> || std::is_same_v<V, Vec4>) {
        float f[4] = {0, 0, 0, 0};
        constexpr int n = V::length();
        if (!ReadFloats(j, f, n, n == 2 ? "a Vec2 [x, y]" : n == 3 ? "a Vec3 [x, y, z]" : "a Vec4 [x, y, z, w]", ctx))
            return false;
        for (int i = 0; i < n; ++i) v[i] = f[i];
        return true;
    } else if constexpr (std::is_same_v<V, Quat>) {
        return ReadQuat(j, v, ctx);
    } else if constexpr (std::is_same_v<V, Color>) {
        return ReadColor(j, v, ctx);
    } else if constexpr (std::is_same_v<V, TemplateRef>) {
        if (j.is_null()) {
            v.path.clear();
            return true;
        }
        if (!j.is_string()) return wrong("a template path");
        v.path = j.get<std::string>();
        return true;
    } else if constexpr (std::is_same_v<V, EventList>) {
        return ReadEventList(v, j, ctx);
    } else if constexpr (IsVector<V>::value) {
        if (!j.is_array()) return wrong("an array");
        using E = typename V::value_type;
        V out(j.size());
        bool ok = true;
        for (std::size_t i = 0; i < j.size(); ++i) {
            ReadContext::Scope s(ctx, i);
            if constexpr (std::is_same_v<E, bool>) {
                bool b = false;
                ok = ReadValue(b, j[i], ctx) && ok;
                out[i] = b;
            } else {
                ok = ReadValue(out[i], j[i], ctx) && ok;
            }
        }
        // Elements that failed keep their defaults; the rest are kept.
        v = std::move(out);
        return ok;
    } else if constexpr (IsRef<V>::value) {
        using T = typename IsRef<V>::Target;
        if (j.is_null()) {
            v.Reset();
            return true;
        }
        if (!ctx.resolve) {
            ctx.Error("references to objects are not allowed here");
            return false;
        }
        if (!j.is_number_integer() && !j.is_object()) return wrong("a reference (a local id or null)");
        // Filled in once every object of the file exists; `v` lives in a
        // component or record that does not move until then.
        std::string path = ctx.Path();
        Json copy = j;
        ctx.Defer([&v, &ctx, path, copy] {
            std::string why;
            Object* o = ctx.resolve(copy, why);
            if (!o) {
                ctx.ErrorAt(path, why.empty() ? "dangling reference " + copy.dump() : why);
                return;
            }
            T* t = CastReference<T>(o);
            if (!t) {
                ctx.ErrorAt(path, "reference " + copy.dump() + " does not point at a " + ValueTypeName<V>().substr(4, ValueTypeName<V>().size() - 5));
                return;
            }
            v = t;
        });
        return true;
    } else {
        static_assert(std::is_class_v<V> && std::is_default_constructible_v<V>, "unsupported field type");
        return ReadRecord(typeid(V), typeid(V).name(), &v, j, ctx);
    }
}

template <class V>
void WriteValue(const V& v, Json& j, WriteContext& ctx) {
    if constexpr (std::is_same_v<V, bool>) {
        j = v;
    } else if constexpr (std::is_enum_v<V>) {
        const EnumInfo* e = TypeRegistry::FindEnum(typeid(V));
        const char* n = e ? e->NameOf(static_cast<long long>(v)) : nullptr;
        if (n)
            j = n;
        else
            j = static_cast<long long>(v);
    } else if constexpr (std::is_integral_v<V> || std::is_floating_point_v<V> || std::is_same_v<V, std::string>) {
        j = v;
    } else if constexpr (std::is_same_v<V, Vec2> || std::is_same_v<V, Vec3> || std::is_same_v<V, Vec4>) {
        j = Json::array();
        for (int i = 0; i < V::length(); ++i) j.push_back(v[i]);
    } else if constexpr (std::is_same_v<V, Quat>) {
        j = Json::array({v.w, v.x, v.y, v.z});
    } else if constexpr (std::is_same_v<V, Color>) {
        j = Json::array({v.r, v.g, v.b, v.a});
    } else if constexpr (std::is_same_v<V, TemplateRef>) {
        if (v.path.empty())
            j = nullptr;
        else
            j = v.path;
    } else if constexpr (std::is_same_v<V, EventList>) {
        WriteEventList(v, j, ctx);
    } else if constexpr (IsVector<V>::value) {
        j = Json::array();
        for (std::size_t i = 0; i < v.size(); ++i) {
            Json e;
            if constexpr (std::is_same_v<typename V::value_type, bool>)
                e = static_cast<bool>(v[i]);
            else
                WriteValue(v[i], e, ctx);
            j.push_back(std::move(e));
        }
    } else if constexpr (IsRef<V>::value) {
        using T = typename IsRef<V>::Target;
        T* t = v.Get();
        const Object* o = nullptr;
        if constexpr (std::is_base_of_v<Object, T>)
            o = t;
        else
            o = dynamic_cast<const Object*>(t);
        j = o && ctx.refOf ? ctx.refOf(o) : Json(nullptr);
    } else {
        WriteRecord(typeid(V), &v, j, ctx);
    }
}

// Conversion of an event or invoke argument to a method parameter.
template <class P>
bool ConvertArg(const EventArg& a, P& out, std::string& why) {
    if constexpr (std::is_same_v<P, bool>) {
        if (auto* b = std::get_if<bool>(&a)) return out = *b, true;
        if (auto* i = std::get_if<int>(&a)) return out = *i != 0, true;
    } else if constexpr (std::is_enum_v<P>) {
        if (auto* i = std::get_if<int>(&a)) return out = static_cast<P>(*i), true;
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
    why = "argument does not fit a parameter of type " + ValueTypeName<std::remove_pointer_t<P>>();
    return false;
}

}  // namespace detail

// ------------------------------------------------------------ builder

template <class T>
class TypeBuilder;
// Holds the registration body of T (see SHAMBLE_REFLECT_COMPONENT).
template <class T>
struct Reflector {
    static void Fill(TypeBuilder<T>& t);
};

template <class T>
class TypeBuilder {
public:
    TypeBuilder(std::string name, TypeKind kind) : info_(TypeRegistry::Add(std::move(name), kind, typeid(T))) {
        if constexpr (std::is_base_of_v<Component, T>) {
            info_.kind = TypeKind::Component;
            info_.fromComponent = [](Component* c) -> void* { return static_cast<T*>(c); };
            if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
                const char* typeName = info_.name.c_str();  // lives as long as the registry
                info_.addTo = [typeName](GameObject* go) -> Component* {
                    auto c = std::make_unique<T>();
                    c->typeName_ = typeName;
                    return go->AddComponentRaw(std::move(c), Component::CallsOf<T>());
                };
            }
        } else if constexpr (std::is_default_constructible_v<T>) {
            info_.create = []() -> std::shared_ptr<void> { return std::make_shared<T>(); };
        }
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
            info_.defaults = []() -> Json {
                Json j = Json::object();
                const TypeInfo* t = TypeRegistry::Find(typeid(T));
                WriteContext w;  // references of a fresh instance are all empty
                if constexpr (std::is_base_of_v<Component, T>) {
                    auto c = std::make_unique<T>();  // never attached: no callbacks run
                    if (t) t->WriteFields(static_cast<const void*>(c.get()), j, w);
                } else {
                    T v{};
                    if (t) t->WriteFields(&v, j, w);
                }
                return j;
            };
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
        FieldInfo f;
        f.name = std::move(name);
        f.typeNameOf = &detail::ValueTypeName<V>;
        f.read = [member](void* self, const Json& j, ReadContext& ctx) {
            C* c = static_cast<T*>(self);
            return detail::ReadValue(c->*member, j, ctx);
        };
        f.write = [member](const void* self, Json& j, WriteContext& ctx) {
            const C* c = static_cast<const T*>(self);
            detail::WriteValue(c->*member, j, ctx);
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    // A method that may be called by name (event lists, invoke-by-name): no
    // parameter, or one bool, integer, enum, float, string, object pointer or Ref.
    template <class C, class R, class... A>
    TypeBuilder& Method(std::string name, R (C::*fn)(A...)) {
        AddMethod<C, A...>(std::move(name), [fn](C* c, A... a) { (c->*fn)(std::forward<A>(a)...); });
        return *this;
    }
    template <class C, class R, class... A>
    TypeBuilder& Method(std::string name, R (C::*fn)(A...) const) {
        AddMethod<C, A...>(std::move(name), [fn](C* c, A... a) { (c->*fn)(std::forward<A>(a)...); });
        return *this;
    }

    TypeInfo& info() { return info_; }

private:
    template <class C, class... A, class F>
    void AddMethod(std::string name, F call) {
        static_assert(sizeof...(A) <= 1, "methods called by name take at most one parameter");
        static_assert(std::is_base_of_v<C, T>, "method of an unrelated type");
        MethodInfo m;
        m.name = std::move(name);
        m.arity = static_cast<int>(sizeof...(A));
        if constexpr (sizeof...(A) == 0) {
            m.call = [call](void* self, const EventArg&, std::string&) {
                call(static_cast<C*>(static_cast<T*>(self)));
                return true;
            };
        } else {
            using P = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<A...>>>;
            m.argTypeOf = &detail::ValueTypeName<std::remove_cv_t<std::remove_pointer_t<P>>>;
            m.call = [call](void* self, const EventArg& arg, std::string& why) {
                P p{};
                if (!detail::ConvertArg<P>(arg, p, why)) return false;
                call(static_cast<C*>(static_cast<T*>(self)), p);
                return true;
            };
        }
        info_.methods.push_back(std::move(m));
    }

    TypeInfo& info_;
};

namespace detail {

template <class T>
struct Registrar {
    Registrar(const char* name, TypeKind kind) {
        TypeBuilder<T> b(name, kind);
        Reflector<T>::Fill(b);
    }
};

template <class E>
struct EnumRegistrar {
    EnumRegistrar(const char* name, std::initializer_list<std::pair<const char*, long long>> values) {
        EnumInfo info;
        std::string n = name;
        auto pos = n.rfind("::");
        info.name = pos == std::string::npos ? n : n.substr(pos + 2);
        for (auto& [k, v] : values) info.values.emplace_back(k, v);
        TypeRegistry::AddEnum(typeid(E), std::move(info));
    }
};

}  // namespace detail
}  // namespace engine

#define SHAMBLE_REFLECT_CAT2(a, b) a##b
#define SHAMBLE_REFLECT_CAT(a, b) SHAMBLE_REFLECT_CAT2(a, b)

// The registration body is the one member of engine::Reflector<T>, so that
// SHAMBLE_REFLECTABLE(T) can let it see private members. Write the
// registration blocks at file scope (outside any namespace).
#define SHAMBLE_REFLECT_IMPL(T, NAME, KIND, ID)                                                                   \
    template <>                                                                                                  \
    void ::engine::Reflector<T>::Fill(::engine::TypeBuilder<T>& t);                                              \
    static const ::engine::detail::Registrar<T> SHAMBLE_REFLECT_CAT(shamble_reflect_reg_, ID){NAME, KIND};       \
    template <>                                                                                                  \
    void ::engine::Reflector<T>::Fill([[maybe_unused]] ::engine::TypeBuilder<T>& t)

#define SHAMBLE_REFLECT_COMPONENT_AS(T, NAME) SHAMBLE_REFLECT_IMPL(T, NAME, ::engine::TypeKind::Component, __COUNTER__)
#define SHAMBLE_REFLECT_COMPONENT(T) SHAMBLE_REFLECT_COMPONENT_AS(T, #T)
#define SHAMBLE_REFLECT_RECORD_AS(T, NAME) SHAMBLE_REFLECT_IMPL(T, NAME, ::engine::TypeKind::Record, __COUNTER__)
#define SHAMBLE_REFLECT_RECORD(T) SHAMBLE_REFLECT_RECORD_AS(T, #T)
// SHAMBLE_REFLECT_ENUM(ZOMBIE_TYPE, {{"WALKER", 0}, {"RUNNER", 1}});
#define SHAMBLE_REFLECT_ENUM(E, ...) \
    static const ::engine::detail::EnumRegistrar<E> SHAMBLE_REFLECT_CAT(shamble_reflect_enum_, __COUNTER__)(#E, __VA_ARGS__)
// Inside a class whose private fields or methods are registered.
#define SHAMBLE_REFLECTABLE(T) friend struct ::engine::Reflector<T>
