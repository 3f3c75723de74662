/*
 * Keeps the process-wide tables of registered types and enums, and uses them to turn objects into
 * JSON and back, to find, add and call components by name, and to run stored event calls. Reading
 * goes from an object's keys through ReadFields to ReadValueOf, which works from a ValueType,
 * recurses into vectors and records, and reports failures to the ReadContext under the current
 * JSON path. References are only queued while reading; RunDeferred has to run later, while the
 * context and the objects being filled are still in place. Writing takes the same route back
 * through WriteFields and WriteValueOf. Readers report a bad value and return false, so its
 * neighbours are still read.
 */
#include "engine/data/Reflection.h"

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include <cxxabi.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

namespace engine {

// ------------------------------------------------------------ ReadContext

std::string ReadContext::Path() const {
    // The root is "/"; below it each key gets a leading slash, so the keys "calls" and "2" give
    // "/calls/2".
    if (path_.empty()) return "/";
    std::string p;
    for (auto& k : path_) {
        p += '/';
        p += k;
    }
    return p;
}

void ReadContext::Error(std::string_view message) { ErrorAt(Path(), message); }

// Takes the path as an argument because deferred steps report after the scopes that built it are
// gone. The count goes up even when the context is quiet, so a silent read can still be judged by
// its errors.
void ReadContext::ErrorAt(const std::string& path, std::string_view message) {
    ++errors_;
    if (!quiet_) Log::Error("{}: {}: {}", file_, path, message);
}

void ReadContext::RunDeferred() {
    // A deferred step may defer more (records inside resolved values); run until none are left.
    while (!deferred_.empty()) {
        // The batch is moved out first: a step that calls Defer appends to deferred_, and
        // appending to the vector being walked would invalidate the loop.
        auto batch = std::move(deferred_);
        // A moved-from vector holds an unspecified state; clearing it makes sure no step of this
        // batch is run again.
        deferred_.clear();
        for (auto& fn : batch) fn();
    }
}

// ------------------------------------------------------------ registry

namespace {
struct RegistryState {
    // Held by pointer so that a TypeInfo keeps its address when the vector grows; both maps and
    // the references handed out by Add depend on that.
    std::vector<std::unique_ptr<TypeInfo>> types;
    // Keys are views of the types' own names, which live as long as they do.
    std::unordered_map<std::string_view, TypeInfo*> byName;
    // Duplicate registrations are detected here and not by name, since two different types may
    // claim one name.
    std::unordered_map<std::type_index, TypeInfo*> byType;
    // Stored by value: an unordered_map keeps its elements in place when it rehashes, so pointers
    // given out by FindEnum stay valid as enums are added.
    std::unordered_map<std::type_index, EnumInfo> enums;
    // The name now finds `t` (a later type of the same name wins); the key
    // is made again so that it views the name of the type it finds.
    void Name(TypeInfo* t) {
        // emplace leaves an existing entry alone, so without this erase the earlier type would
        // keep the name.
        byName.erase(t->name);
        byName.emplace(t->name, t);
    }
};
// A function-local static is built on first use, so registrations that run during static
// initialisation find the tables ready whatever order the source files are initialised in.
RegistryState& R() {
    // Never destroyed: registrations hold functions from every module, and
    // at exit their libraries may be finalised before this one.
    static RegistryState& r = [] () -> RegistryState& {
        auto* state = new RegistryState;
        // Room for the program's types (about 250), so that registering
        // them rehashes and moves nothing.
        state->types.reserve(512);
        state->byName.reserve(512);
        state->byType.reserve(512);
        state->enums.reserve(64);
        return *state;
    }();
    return r;
}
}  // namespace

// The methods below work on the tables of R(), not on members of this object.
TypeRegistry& TypeRegistry::Instance() {
    static TypeRegistry registry;
    return registry;
}

// Returns an entry with just its name, kind and type set, for the caller to fill in. The reference
// stays good as more types are added. Registering the same C++ type again empties and reuses its
// old entry, so pointers already held see the new contents.
TypeInfo& TypeRegistry::Add(std::string name, TypeKind kind, std::type_index type) {
    auto& r = R();
    // One lookup both tests for a duplicate and claims the slot; the null is replaced below once
    // the entry exists.
    auto [at, fresh] = r.byType.try_emplace(type, nullptr);
    if (!fresh) {
        // Logged before the entry is reset, while it still holds the name of the first
        // registration.
        Log::Error("Type \"{}\" is registered twice (also as \"{}\"); the second registration replaces the first", name,
                   at->second->name);
        TypeInfo* t = at->second;
        // Must come before the reset: the map's key is a view of t->name, and changing that string
        // under the map would leave an entry that can't be found by its hash.
        r.byName.erase(t->name);
        *t = TypeInfo{};
        t->name = std::move(name);
        t->kind = kind;
        t->type = type;
        r.Name(t);
        return *t;
    }
    auto t = std::make_unique<TypeInfo>();
    t->name = std::move(name);
    t->kind = kind;
    t->type = type;
    // Taken before the move into the vector, after which t is empty.
    TypeInfo* raw = t.get();
    r.types.push_back(std::move(t));
    at->second = raw;
    // Checked before Name() puts this type in the table itself. It is only reported: the new type
    // takes the name, and the earlier one can still be found by its type index.
    if (r.byName.count(raw->name))
        Log::Error("Two types are registered under the name \"{}\"; use SHAMBLE_COMPONENT_AS or SHAMBLE_RECORD_AS", raw->name);
    r.Name(raw);
    return *raw;
}

// Null for an unknown name. Where types share a name, this gives the one registered last.
const TypeInfo* TypeRegistry::Find(std::string_view name) {
    auto& r = R();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) {
    auto& r = R();
    auto it = r.byType.find(type);
    return it == r.byType.end() ? nullptr : it->second;
}

// typeid of a dereferenced polymorphic pointer gives the object's real class, so a Component*
// finds the entry of its most derived type. The result is null if that class has no entry, even
// when one of its bases has.
const TypeInfo* TypeRegistry::Of(const Component* c) {
    if (!c) return nullptr;
    return Find(std::type_index(typeid(*c)));
}

// A repeated registration silently replaces the earlier one in place.
void TypeRegistry::AddEnum(std::type_index type, EnumInfo info) { R().enums[type] = std::move(info); }

const EnumInfo* TypeRegistry::FindEnum(std::type_index type) {
    auto& r = R();
    auto it = r.enums.find(type);
    return it == r.enums.end() ? nullptr : &it->second;
}

// In order of first registration. Types whose name was taken over by a later one are included,
// since this walks the entries and not the name table.
std::vector<const TypeInfo*> TypeRegistry::All() {
    std::vector<const TypeInfo*> out;
    for (auto& t : R().types) out.push_back(t.get());
    return out;
}

// Of several names for one value the first listed wins. A combination of flags usually has no name
// of its own: with A = 1 and B = 2, the value 3 gives null and WriteValueOf then writes the
// number.
const char* EnumInfo::NameOf(long long v) const {
    for (auto& [n, val] : values)
        if (val == v) return n.c_str();
    return nullptr;
}

// Flags accept any mix of known bits: with values 1, 2 and 4 the mask is 7, so 5 passes, 8 fails,
// and 0 passes even if no name stands for it. Negative numbers are refused. Other enums accept
// just their listed values.
bool EnumInfo::Allows(long long v) const {
    if (kind == EnumKind::Flags) {
        long long all = 0;
        for (auto& [n, val] : values) all |= val;
        return v >= 0 && (v & ~all) == 0;
    }
    for (auto& [n, val] : values)
        if (val == v) return true;
    return false;
}

// ------------------------------------------------------------ TypeInfo

void TypeInfo::ForEachField(void* self, const std::function<void(const FieldInfo&, void*)>& fn) const {
    // Bases come before the type's own fields, so when both have a field of one name WriteFields
    // ends up with the derived value. up() turns the object's address into that of its base part,
    // which can differ under multiple inheritance. A base that isn't registered is passed over.
    for (auto& b : bases)
        if (const TypeInfo* bi = TypeRegistry::Find(b.type)) bi->ForEachField(b.up(self), fn);
    for (auto& f : fields) fn(f, self);
}

void TypeInfo::ForEachField(const void* self, const std::function<void(const FieldInfo&, const void*)>& fn) const {
    // The cast lets both overloads share one walk; the callback is still given a const pointer.
    ForEachField(const_cast<void*>(self), [&](const FieldInfo& f, void* p) { fn(f, p); });
}

// The reverse order of ForEachField: own fields first, then the bases depth first, so a derived
// field hides a base field of the same name. `owner` receives the address of the part that
// declares the field, which is what its read function must be given. A null self is allowed when
// only the description is wanted; if nothing is found, `owner` is left as it was.
const FieldInfo* TypeInfo::FindField(std::string_view n, void* self, void** owner) const {
    for (auto& f : fields)
        if (f.name == n) {
            if (owner) *owner = self;
            return &f;
        }
    for (auto& b : bases)
        if (const TypeInfo* bi = TypeRegistry::Find(b.type))
            if (const FieldInfo* f = bi->FindField(n, self ? b.up(self) : nullptr, owner)) return f;
    return nullptr;
}

// Follows the same hiding and owner rules as FindField. ReadEventList passes nulls for both
// pointers just to learn whether a method exists.
const MethodInfo* TypeInfo::FindMethod(std::string_view n, void* self, void** owner) const {
    for (auto& m : methods)
        if (m.name == n) {
            if (owner) *owner = self;
            return &m;
        }
    for (auto& b : bases)
        if (const TypeInfo* bi = TypeRegistry::Find(b.type))
            if (const MethodInfo* m = bi->FindMethod(n, self ? b.up(self) : nullptr, owner)) return m;
    return nullptr;
}

// Compares registered names, not C++ ones. A base without an entry ends that branch, so its name
// doesn't match either.
bool TypeInfo::IsOrDerivesFrom(std::string_view n) const {
    if (name == n) return true;
    for (auto& b : bases)
        if (const TypeInfo* bi = TypeRegistry::Find(b.type))
            if (bi->IsOrDerivesFrom(n)) return true;
    return false;
}

std::vector<std::string> TypeInfo::FieldNames() const {
    std::vector<std::string> out;
    // There is no object here, so the callback must use the field's description and leave the
    // pointer alone. Names from bases come first.
    ForEachField(static_cast<const void*>(nullptr), [&](const FieldInfo& f, const void*) { out.push_back(f.name); });
    return out;
}

// Walks the keys of the JSON, not the fields of the type, so a field that isn't mentioned keeps
// the value it has. An unknown key is an error, but the keys after it are still read.
bool TypeInfo::ReadFields(void* self, const Json& j, ReadContext& ctx) const {
    if (!j.is_object()) {
        ctx.Error(std::string("expected an object of fields of ") + name + ", got " + detail::JsonTypeName(j));
        return false;
    }
    bool ok = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        // Errors reported while this scope lives carry the key in their path.
        ReadContext::Scope s(ctx, it.key());
        void* owner = nullptr;
        const FieldInfo* f = FindField(it.key(), self, &owner);
        if (!f) {
            ctx.Error("unknown field \"" + it.key() + "\" of " + name);
            ok = false;
            continue;
        }
        // The read stands to the left of && so that it runs even after an earlier failure; the
        // other way round, the first bad field would stop the rest from being read.
        ok = f->read(owner, it.value(), ctx) && ok;
    }
    return ok;
}

Json TypeInfo::DefaultValues() const {
    Json j = Json::object();
    // A type with no factory gives an empty object, not an error.
    if (!makeDefault) return j;
    // shared_ptr<void> remembers how to destroy the real type, so the temporary instance is
    // cleaned up correctly although its type isn't known here.
    std::shared_ptr<void> v = makeDefault();
    WriteContext w;  // references of a fresh instance are all empty
    WriteFields(v.get(), j, w);
    return j;
}

void TypeInfo::WriteFields(const void* self, Json& j, WriteContext& ctx) const {
    // An object that is passed in keeps its other keys, so a caller can add to the same JSON;
    // anything else is replaced by an empty object.
    if (!j.is_object()) j = Json::object();
    ForEachField(self, [&](const FieldInfo& f, const void* p) {
        Json v;
        f.write(p, v, ctx);
        j[f.name] = std::move(v);
    });
}

// ------------------------------------------------------------ components by name

Component* AddComponentByName(GameObject* go, std::string_view typeName) {
    const TypeInfo* t = TypeRegistry::Find(typeName);
    // Records share the name table with components, so a name that is found may still be of the
    // wrong kind.
    if (!t || t->kind != TypeKind::Component) {
        Log::Error("Unknown component type \"{}\"", typeName);
        return nullptr;
    }
    if (!t->addTo) {
        Log::Error("Component type \"{}\" cannot be made (it is abstract)", typeName);
        return nullptr;
    }
    return t->addTo(go);
}

// Gives the first match in the order of the object's component list, or null. A base type's name
// also matches a component derived from it.
Component* FindComponentByName(const GameObject* go, std::string_view typeName) {
    if (!go) return nullptr;
    for (auto& c : go->components()) {
        // A destroyed component can still be in the list, so it is passed over here.
        if (!c->IsAlive()) continue;
        const TypeInfo* t = TypeRegistry::Of(c.get());
        // Without an entry the bases aren't known, so an unregistered component matches only its
        // own exact TypeName().
        if (t ? t->IsOrDerivesFrom(typeName) : std::string_view(c->TypeName()) == typeName) return c.get();
    }
    return nullptr;
}

// Returns false with the reason in `why` and logs nothing itself, so the caller can add where the
// call came from. Exceptions thrown by the method pass through; EventList::Invoke catches those.
bool CallMethod(Component* c, std::string_view method, const EventArg& arg, std::string& why) {
    if (!c || !c->IsAlive()) {
        why = "the component is gone";
        return false;
    }
    const TypeInfo* t = TypeRegistry::Of(c);
    if (!t) {
        why = std::string("component type ") + c->TypeName() + " is not registered";
        return false;
    }
    void* owner = nullptr;
    // fromComponent gives the address of the concrete object, which the up() steps in FindMethod
    // start from. Using `c` itself as a void* could point at the wrong part of a class with
    // several bases. The method is then called on `owner`, the part that declares it.
    const MethodInfo* m = t->FindMethod(method, t->fromComponent(c), &owner);
    if (!m) {
        why = "no method \"" + std::string(method) + "\" is registered for " + t->name;
        return false;
    }
    return m->call(owner, arg, why);
}

// ------------------------------------------------------------ EventList

namespace {
// Event lists calling event lists, on this (the one component) thread.
int gEventNesting = 0;
// Set by the first refusal and cleared when the outermost Invoke ends, so a later runaway chain is
// reported again.
bool gEventNestingReported = false;
}  // namespace

// Runs the stored calls in order, then the listeners added from code. A call that can't be made is
// logged and the next one still runs, as it does after a std::exception from a component method or
// a listener.
void EventList::Invoke() const {
    // The outermost call sees 0 here, so exactly kMaxNesting levels can run. With a limit of 3,
    // depths 0, 1 and 2 run and the fourth call returns.
    if (gEventNesting >= kMaxNesting) {
        // A cycle (a button whose click clicks itself): refuse the innermost
        // call, say so once for the whole chain, and let the chain unwind.
        if (!gEventNestingReported) {
            gEventNestingReported = true;
            if (GameObject* go = calls.empty() ? nullptr : calls.front().target.Get())
                Log::Error("Event calls nest more than {} deep (does an event list call itself?); {}.{} on \"{}\" is skipped",
                           kMaxNesting, calls.front().component, calls.front().method, go->name());
            else
                Log::Error("Event calls nest more than {} deep (does an event list call itself?); the innermost is skipped", kMaxNesting);
        }
        return;
    }
    // A guard object, so that the count also drops when an exception leaves this function. It is
    // made after the check, so a refused call doesn't count.
    struct Nesting {
        Nesting() { ++gEventNesting; }
        ~Nesting() {
            if (--gEventNesting == 0) gEventNestingReported = false;
        }
    } nesting;
    // Copies: a call may change this list (remove a listener, destroy the owner).
    if (!calls.empty()) {
        // A call removed during this run still takes its turn, and one added waits for the next
        // Invoke. Targets are looked up at their turn, so an object destroyed by an earlier call
        // is skipped.
        auto copy = calls;
        for (auto& call : copy) {
            GameObject* go = call.target.Get();
            if (!go) continue;  // target destroyed or never set: nothing to call
            std::string why;
            // Handled before the component lookup because GameObject isn't a component and has no
            // entry to find. SetActive is the one method offered.
            if (call.component == "GameObject") {
                if (call.method == "SetActive") {
                    bool on = false;
                    // A failed conversion puts its reason in `why` and falls through to the log
                    // line below, which is why success has to leave with continue.
                    if (detail::ConvertArg<bool>(call.argument, on, why)) {
                        go->SetActive(on);
                        continue;
                    }
                } else {
                    why = "GameObject has no method \"" + call.method + "\"";
                }
                Log::Error("Event call {}.{} on \"{}\": {}", call.component, call.method, go->name(), why);
                continue;
            }
            Component* c = FindComponentByName(go, call.component);
            if (!c) {
                Log::Error("Event call {}.{}: \"{}\" has no {} component", call.component, call.method, go->name(), call.component);
                continue;
            }
            try {
                if (!CallMethod(c, call.method, call.argument, why))
                    Log::Error("Event call {}.{} on \"{}\": {}", call.component, call.method, go->name(), why);
            } catch (const std::exception& e) {
                Log::Exception(e);
            }
        }
    }
    if (!listeners_.empty()) {
        // Copied so that a listener may remove itself: erasing it from listeners_ would otherwise
        // destroy the function object while it runs.
        auto copy = listeners_;
        for (auto& [id, fn] : copy) {
            try {
                if (fn) fn();
            } catch (const std::exception& e) {
                Log::Exception(e);
            }
        }
    }
}

// The id is the handle for RemoveListener. Removing a listener doesn't free its number, so an old
// id doesn't hit a listener added later.
int EventList::AddListener(std::function<void()> fn) {
    int id = nextId_++;
    listeners_.emplace_back(id, std::move(fn));
    return id;
}

// Keeps the order of the remaining listeners; an unknown id removes nothing.
void EventList::RemoveListener(int id) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [&](auto& p) { return p.first == id; }), listeners_.end());
}

// ------------------------------------------------------------ value helpers

namespace detail {

std::string ShortDump(const Json& j) {
    constexpr std::size_t kShown = 80;
    // By default dump throws on invalid UTF-8. Bad bytes are replaced instead, because this text
    // goes into error messages about input that may well be broken.
    std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (s.size() <= kShown) return s;
    // s[cut] is the first byte to be dropped. If a two-byte character sits at 79 and 80, s[80] is
    // a continuation byte, so the cut moves back to 79 and the whole character goes.
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 sequence
    s.resize(cut);
    return s + "...";
}

// The texts carry their article because they are placed after "got" in error messages.
const char* JsonTypeName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a bool";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "an integer";
        case Json::value_t::number_float: return "a number";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        default: return "an unknown value";
    }
}

// Reads exactly n numbers from an array, or named axes from an object. `out` is filled as it goes,
// so after a failure it may be partly written; callers read into a local array and assign only on
// success.
bool ReadFloats(const Json& j, float* out, int n, const char* what, ReadContext& ctx) {
    if (j.is_array()) {
        if (static_cast<int>(j.size()) != n) {
            ctx.Error(std::string("expected ") + what + ", got an array of " + std::to_string(j.size()));
            return false;
        }
        for (int i = 0; i < n; ++i) {
            if (!j[i].is_number()) {
                ctx.Error(std::string("expected ") + what + ", element " + std::to_string(i) + " is " + JsonTypeName(j[i]));
                return false;
            }
            double d = j[i].get<double>();
            // Written as a negated <= so that NaN, for which every comparison is false, is refused
            // too. The check must precede the cast: 1e39 fits a double but not a float, and
            // converting it would be undefined.
            if (!(std::abs(d) <= std::numeric_limits<float>::max())) {
                ctx.Error(std::string("expected ") + what + ", element " + std::to_string(i) + " is out of range");
                return false;
            }
            out[i] = static_cast<float>(d);
        }
        return true;
    }
    if (j.is_object()) {
        static const char* keys[4] = {"x", "y", "z", "w"};
        for (int i = 0; i < n; ++i) {
            auto it = j.find(keys[i]);
            if (it == j.end()) continue;  // a missing axis reads as 0
            if (!it->is_number() || !(std::abs(it->get<double>()) <= std::numeric_limits<float>::max())) {
                ctx.Error(std::string("expected ") + what + ", \"" + keys[i] + "\" is " +
                          (it->is_number() ? "out of range" : JsonTypeName(*it)));
                return false;
            }
            out[i] = static_cast<float>(it->get<double>());
        }
        // Only the first n names are known, so a "z" given for a two-part vector is an error and
        // isn't silently dropped.
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (int i = 0; i < n; ++i) known |= it.key() == keys[i];
            if (!known) {
                ctx.Error(std::string("expected ") + what + ", unknown key \"" + it.key() + "\"");
                return false;
            }
        }
        return true;
    }
    ctx.Error(std::string("expected ") + what + ", got " + JsonTypeName(j));
    return false;
}

bool ReadQuat(const Json& j, Quat& q, ReadContext& ctx) {
    // [w, x, y, z] as stored, or Euler angles in degrees as [x, y, z] / {"euler": [x, y, z]}.
    float f[4];
    // The length tells the two array forms apart: three numbers are Euler angles, four are a
    // quaternion.
    if (j.is_array() && j.size() == 3) {
        if (!ReadFloats(j, f, 3, "Euler angles [x, y, z]", ctx)) return false;
        q = math::Euler(Vec3(f[0], f[1], f[2]));
        return true;
    }
    if (j.is_object() && j.contains("euler")) {
        ReadContext::Scope s(ctx, "euler");
        if (j.size() != 1) {
            ctx.Error("a rotation given by \"euler\" takes no other keys");
            return false;
        }
        Json e = j["euler"];
        // Checked before the recursive call, so that four numbers under "euler" aren't taken for a
        // quaternion and the call ends in the three-number branch above.
        if (!(e.is_array() && e.size() == 3)) {
            ctx.Error(std::string("expected Euler angles [x, y, z], got ") + JsonTypeName(e));
            return false;
        }
        return ReadQuat(e, q, ctx);
    }
    if (!ReadFloats(j, f, 4, "a quaternion [w, x, y, z] or Euler angles [x, y, z]", ctx)) return false;
    Quat r(f[0], f[1], f[2], f[3]);
    float len = glm::length(r);
    // Guards the division below, and the negated form refuses NaN as well. For example, [2, 0, 0,
    // 0] has length 2 and becomes [1, 0, 0, 0], while a length of 1.00005 is within the tolerance
    // and stays untouched.
    if (!(len > 1e-6f)) {
        ctx.Error("a quaternion of zero length is not a rotation");
        return false;
    }
    // Written values read back exactly; only clearly unnormalised input is scaled.
    q = std::abs(len - 1.0f) < 1e-4f ? r : r / len;
    return true;
}

bool ReadColor(const Json& j, Color& c, ReadContext& ctx) {
    if (j.is_string()) {
        // "#RRGGBB" or "#RRGGBBAA"
        std::string s = j.get<std::string>();
        // The length test comes first, so s[0] and the digits after it are known to exist when
        // they are looked at.
        bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                  std::all_of(s.begin() + 1, s.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; });
        if (!ok) {
            ctx.Error("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got \"" + s + "\"");
            return false;
        }
        // Colour part i starts at character 1 + 2 * i. In "#FF8000", byte(1) takes "80", which is
        // 128, and gives 128 / 255, about 0.502. The digits were checked above, so strtol can't
        // fail here.
        auto byte = [&](int i) { return static_cast<float>(std::strtol(s.substr(1 + 2 * i, 2).c_str(), nullptr, 16)) / 255.0f; };
        c = Color(byte(0), byte(1), byte(2), s.size() == 9 ? byte(3) : 1.0f);
        return true;
    }
    // Alpha starts at 1, so a three-number array gives an opaque colour. Numbers given this way
    // aren't clamped: values above 1 are kept.
    float f[4] = {0, 0, 0, 1};
    // ReadFloats wants the exact number of elements, so the form without alpha needs a call of its
    // own.
    if (j.is_array() && j.size() == 3) {
        if (!ReadFloats(j, f, 3, "a colour [r, g, b] or [r, g, b, a]", ctx)) return false;
    } else if (!ReadFloats(j, f, 4, "a colour [r, g, b] or [r, g, b, a]", ctx)) {
        return false;
    }
    c = Color(f[0], f[1], f[2], f[3]);
    return true;
}

// `info` is null for an enum that isn't registered: its integers are then accepted without a check
// and every name is refused. `out` is written only on success.
bool ReadEnumValue(const EnumInfo* info, const char* cppName, const Json& j, long long& out, ReadContext& ctx) {
    std::string name = info ? info->name : DemangledName(cppName);
    if (j.is_number_integer()) {
        // Tested before the value is read as signed: 18446744073709551615 would turn into -1 and
        // could be taken for a valid number.
        const bool tooBig = j.is_number_unsigned() &&
                            j.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<long long>::max());
        if (tooBig || (info && !info->Allows(j.get<long long>()))) {
            std::string known;
            if (info)
                for (auto& [n, v] : info->values) known += (known.empty() ? "" : ", ") + n + " = " + std::to_string(v);
            // For an enum Mode with A = 0 and B = 1, the value 9 gives "9 is not a value of Mode
            // (A = 0, B = 1)".
            ctx.Error(ShortDump(j) + " is not a value of " + name +
                      (info && info->kind == EnumKind::Flags ? " (flags: " : " (") + known + ")");
            return false;
        }
        out = j.get<long long>();
        return true;
    }
    if (j.is_string()) {
        // One exact, case-sensitive name is expected; a combination of flags has to be given as a
        // number.
        std::string s = j.get<std::string>();
        if (info)
            for (auto& [n, v] : info->values)
                if (n == s) {
                    out = v;
                    return true;
                }
        std::string known;
        if (info)
            for (auto& [n, v] : info->values) known += (known.empty() ? "" : ", ") + n;
        ctx.Error("\"" + s + "\" is not a value of " + name + (known.empty() ? std::string(" (no names registered)") : " (" + known + ")"));
        return false;
    }
    ctx.Error("expected a value of " + name + " (a name or a number), got " + JsonTypeName(j));
    return false;
}

namespace {
// The JSON type alone decides which alternative is stored: 3 becomes an int and 3.0 a float. The
// parameter type of the method plays no part here.
bool ReadEventArg(EventArg& a, const Json& j, ReadContext& ctx) {
    switch (j.type()) {
        case Json::value_t::null: a = std::monostate{}; return true;
        case Json::value_t::boolean: a = j.get<bool>(); return true;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: {
            long long n = j.get<long long>();
            if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
                ctx.Error("integer argument is out of range");
                return false;
            }
            a = static_cast<int>(n);
            return true;
        }
        case Json::value_t::number_float: {
            double d = j.get<double>();
            if (!(std::abs(d) <= std::numeric_limits<float>::max())) {
                ctx.Error("number argument is out of range");
                return false;
            }
            a = static_cast<float>(d);
            return true;
        }
        case Json::value_t::string: a = j.get<std::string>(); return true;
        case Json::value_t::object:
            if (j.size() == 1 && j.contains("object")) {
                // The empty reference only marks the argument as an object. ReadEventList
                // recognises it by its type and reads the id once the call has its final place in
                // the list.
                a = Ref<Object>();
                ReadContext::Scope s(ctx, "object");
                return true;  // filled in by the caller's deferred step
            }
            [[fallthrough]];
        default: ctx.Error(std::string("expected an argument (null, bool, number, string or {\"object\": id}), got ") + JsonTypeName(j));
            return false;
    }
}
}  // namespace

// Null gives an empty list, and anything but an array leaves the list as it was. A call that is
// malformed or names something unknown is left out while the good ones are kept, and the result is
// false. Listeners added from code aren't touched.
bool ReadEventList(EventList& list, const Json& j, ReadContext& ctx) {
    if (j.is_null()) {
        list.calls.clear();
        return true;
    }
    if (!j.is_array()) {
        ctx.Error(std::string("expected an event list (an array of calls), got ") + JsonTypeName(j));
        return false;
    }
    bool ok = true;
    list.calls.clear();
    // Needed for correctness, not just speed: deferred references hold the addresses of targets
    // and arguments inside this vector, and growing it later would move them.
    list.calls.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
        ReadContext::Scope s(ctx, i);
        const Json& e = j[i];
        if (!e.is_object()) {
            ctx.Error(std::string("expected a call {target, component, method, argument}, got ") + JsonTypeName(e));
            ok = false;
            continue;
        }
        bool good = true;
        for (auto it = e.begin(); it != e.end(); ++it)
            if (it.key() != "target" && it.key() != "component" && it.key() != "method" && it.key() != "argument") {
                ReadContext::Scope k(ctx, it.key());
                ctx.Error("unknown key \"" + it.key() + "\" in an event call");
                good = false;
            }
        EventCall call;
        // A missing key, a value that isn't a string and an empty string all give the same error.
        auto str = [&](const char* key, std::string& out) {
            ReadContext::Scope k(ctx, key);
            auto it = e.find(key);
            if (it == e.end() || !it->is_string() || it->get<std::string>().empty()) {
                ctx.Error(std::string("an event call needs a \"") + key + "\" name");
                return false;
            }
            out = it->get<std::string>();
            return true;
        };
        // str() runs before the && so that both missing names are reported in one pass.
        good = str("component", call.component) && good;
        good = str("method", call.method) && good;
        // Names are checked while loading, so a misspelt one is reported at once and not when the
        // event first fires. FindMethod also searches the bases, so inherited methods count.
        if (good && call.component != "GameObject") {
            const TypeInfo* t = TypeRegistry::Find(call.component);
            if (!t || t->kind != TypeKind::Component) {
                ReadContext::Scope k(ctx, "component");
                ctx.Error("unknown component type \"" + call.component + "\"");
                good = false;
            } else if (!t->FindMethod(call.method, nullptr, nullptr)) {
                ReadContext::Scope k(ctx, "method");
                ctx.Error("no method \"" + call.method + "\" is registered for " + call.component);
                good = false;
            }
        } else if (good && call.method != "SetActive") {
            ReadContext::Scope k(ctx, "method");
            ctx.Error("GameObject has no method \"" + call.method + "\" (only SetActive)");
            good = false;
        }
        if (auto it = e.find("argument"); it != e.end()) {
            ReadContext::Scope k(ctx, "argument");
            good = ReadEventArg(call.argument, *it, ctx) && good;
        }
        if (!good) {
            ok = false;
            continue;  // a call that cannot work is left out
        }
        list.calls.push_back(std::move(call));
        // References are read into the stored element, because `call` has been moved from and ends
        // with this pass. A missing or null target keeps the call, which Invoke then skips; a
        // malformed target makes the result false but the call also stays.
        EventCall& stored = list.calls.back();
        // Targets and object arguments are local ids, resolved with the other references.
        if (auto it = e.find("target"); it != e.end() && !it->is_null()) {
            ReadContext::Scope k(ctx, "target");
            ok = ReadValue(stored.target, *it, ctx) && ok;
        }
        // This alternative is set only when "argument" held an "object" key, so both lookups below
        // find their keys; operator[] on a const Json must not be given a missing one.
        if (std::holds_alternative<Ref<Object>>(stored.argument)) {
            ReadContext::Scope k(ctx, "argument");
            ReadContext::Scope o(ctx, "object");
            ok = ReadValue(std::get<Ref<Object>>(stored.argument), e["argument"]["object"], ctx) && ok;
        }
    }
    return ok;
}

// Writes the stored calls only; listeners are functions and have no form in JSON.
void WriteEventList(const EventList& list, Json& j, WriteContext& ctx) {
    j = Json::array();
    for (auto& call : list.calls) {
        Json e = Json::object();
        WriteValue(call.target, e["target"], ctx);
        e["component"] = call.component;
        e["method"] = call.method;
        // A call without an argument gets no "argument" key, a form ReadEventList accepts. An
        // object is wrapped as {"object": id}, so that its id isn't read back as a plain integer.
        std::visit(
            [&](auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::monostate>) {
                } else if constexpr (std::is_same_v<V, Ref<Object>>) {
                    Json r;
                    WriteValue(v, r, ctx);
                    e["argument"] = Json{{"object", r}};
                } else {
                    e["argument"] = v;
                }
            },
            call.argument);
        j.push_back(std::move(e));
    }
}

std::string DemangledName(const char* cppName) {
    int status = 0;
    // The result is allocated with malloc, hence the free below, which accepts null as well. If
    // the name can't be demangled, the raw one is returned.
    char* d = abi::__cxa_demangle(cppName, nullptr, nullptr, &status);
    std::string out = status == 0 && d ? d : cppName;
    std::free(d);
    return out;
}

// Prefers the registered name, which can differ from that of the C++ class.
std::string RecordName(std::type_index type, const char* cppName) {
    const TypeInfo* t = TypeRegistry::Find(type);
    return t ? t->name : DemangledName(cppName);
}

// An error here is reported at the path of the record itself; errors inside it get the path of
// their field.
bool ReadRecord(std::type_index type, const char* cppName, void* self, const Json& j, ReadContext& ctx) {
    const TypeInfo* t = TypeRegistry::Find(type);
    if (!t) {
        ctx.Error("type " + DemangledName(cppName) + " is not registered");
        return false;
    }
    return t->ReadFields(self, j, ctx);
}

void WriteRecord(std::type_index type, const void* self, Json& j, WriteContext& ctx) {
    const TypeInfo* t = TypeRegistry::Find(type);
    // Set first, so that a type without an entry or without fields still gives an object and not
    // null.
    j = Json::object();
    if (t) t->WriteFields(self, j, ctx);
}

}  // namespace detail

// ------------------------------------------------------------ codecs

namespace detail {

EnumInfo MakeEnumInfo(const char* name, std::initializer_list<std::pair<const char*, long long>> values, EnumKind kind) {
    EnumInfo info;
    info.kind = kind;
    std::string n = name;
    // Keeps what follows the last "::", so "game::Mode" is registered as "Mode".
    auto pos = n.rfind("::");
    info.name = pos == std::string::npos ? n : n.substr(pos + 2);
    for (auto& [k, v] : values) info.values.emplace_back(k, v);
    return info;
}

// Builds names for messages recursively, so a vector of transform references reads
// "vector<Ref<Transform>>". Integers show their sign but not their width.
std::string TypeNameOf(const ValueType& v) {
    switch (v.kind) {
        case ValueKind::Bool: return "bool";
        case ValueKind::Enum: {
            const EnumInfo* e = TypeRegistry::FindEnum(v.type);
            return e ? e->name : DemangledName(v.cppName);
        }
        case ValueKind::Int: return v.isSigned ? "int" : "uint";
        case ValueKind::Float: return "float";
        case ValueKind::String: return "string";
        case ValueKind::Vec2: return "Vec2";
        case ValueKind::Vec3: return "Vec3";
        case ValueKind::Vec4: return "Vec4";
        case ValueKind::Quat: return "Quat";
        case ValueKind::Color: return "Color";
        case ValueKind::Template: return "Template";
        case ValueKind::Events: return "EventList";
        case ValueKind::Vector: return "vector<" + TypeNameOf(*v.element) + ">";
        // ReadValueOf cuts the target's name out of this text by position, so the "Ref<" in front
        // and the single ">" at the end must stay as they are.
        case ValueKind::Ref: {
            if (v.target == std::type_index(typeid(GameObject))) return "Ref<GameObject>";
            if (v.target == std::type_index(typeid(Transform))) return "Ref<Transform>";
            const TypeInfo* t = TypeRegistry::Find(v.target);
            return "Ref<" + (t ? t->name : DemangledName(v.targetCppName)) + ">";
        }
        case ValueKind::Record: break;
    }
    return RecordName(v.type, v.cppName);
}

// `v` must point at a live object of exactly the type `vt` describes: the casts below aren't
// checked. Scalars, strings and vectors of floats are assigned only after every check has passed,
// so a failed read leaves them unchanged.
bool ReadValueOf(const ValueType& vt, void* v, const Json& j, ReadContext& ctx) {
    auto wrong = [&](const char* expected) {
        ctx.Error(std::string("expected ") + expected + ", got " + JsonTypeName(j));
        return false;
    };
    switch (vt.kind) {
        case ValueKind::Bool:
            if (!j.is_boolean()) return wrong("a bool");
            *static_cast<bool*>(v) = j.get<bool>();
            return true;
        case ValueKind::Enum: {
            long long n = 0;
            if (!ReadEnumValue(TypeRegistry::FindEnum(vt.type), vt.cppName, j, n, ctx)) return false;
            vt.setInt(v, n);
            return true;
        }
        case ValueKind::Int: {
            long long n = 0;
            if (j.is_number_integer()) {
                if (j.is_number_unsigned() &&
                    j.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
                    return wrong("an integer in range");
                n = j.get<long long>();
            } else if (j.is_number_float()) {
                // Whole numbers written as floats are welcome: 3.0 reads as 3, while 3.5 is
                // refused. The bounds lie just inside the range of long long, which ends near
                // 9.223e18, and NaN fails them as well.
                double d = j.get<double>();
                // Range first: casting an out-of-range double is undefined.
                if (!(d > -9.2e18 && d < 9.2e18)) return wrong("an integer in range");
                if (d != static_cast<double>(static_cast<long long>(d))) return wrong("an integer");
                n = static_cast<long long>(d);
            } else {
                return wrong("an integer");
            }
            // maxInt is unsigned, so a negative n has to be kept out of the second comparison,
            // where -1 would become a huge number. For a field with limits 0 and 255, -1 fails the
            // first test and 300 the second.
            if (n < vt.minInt || (n > 0 && static_cast<unsigned long long>(n) > vt.maxInt)) {
                ctx.Error("integer " + std::to_string(n) + " is out of range for " + TypeNameOf(vt));
                return false;
            }
            vt.setInt(v, n);
            return true;
        }
        case ValueKind::Float: {
            if (!j.is_number()) return wrong("a number");
            double d = j.get<double>();
            // The limit is that of the field's own type, so a value too large for a float field is
            // refused although a double could hold it. NaN fails here too.
            if (!(std::abs(d) <= vt.maxFloat)) return wrong("a finite number in range");
            vt.setFloat(v, d);
            return true;
        }
        case ValueKind::String:
            if (!j.is_string()) return wrong("a string");
            *static_cast<std::string*>(v) = j.get<std::string>();
            return true;
        case ValueKind::Vec2:
        case ValueKind::Vec3:
        case ValueKind::Vec4: {
            // Zeros, so that an axis left out of the object form reads as 0: {"x": 1} gives a Vec3
            // of (1, 0, 0).
            float f[4] = {0, 0, 0, 0};
            const int n = vt.kind == ValueKind::Vec2 ? 2 : vt.kind == ValueKind::Vec3 ? 3 : 4;
            if (!ReadFloats(j, f, n, n == 2 ? "a Vec2 [x, y]" : n == 3 ? "a Vec3 [x, y, z]" : "a Vec4 [x, y, z, w]", ctx))
                return false;
            if (n == 2) *static_cast<Vec2*>(v) = Vec2(f[0], f[1]);
            else if (n == 3) *static_cast<Vec3*>(v) = Vec3(f[0], f[1], f[2]);
            else *static_cast<Vec4*>(v) = Vec4(f[0], f[1], f[2], f[3]);
            return true;
        }
        case ValueKind::Quat: return ReadQuat(j, *static_cast<Quat*>(v), ctx);
        case ValueKind::Color: return ReadColor(j, *static_cast<Color*>(v), ctx);
        case ValueKind::Template: {
            auto& t = *static_cast<TemplateRef*>(v);
            // An empty path stands for no template and is written as null, so the two forms match
            // in both directions. Whether a template exists at the path isn't checked here.
            if (j.is_null()) {
                t.path.clear();
                return true;
            }
            if (!j.is_string()) return wrong("a template path");
            t.path = j.get<std::string>();
            return true;
        }
        case ValueKind::Events: return ReadEventList(*static_cast<EventList*>(v), j, ctx);
        case ValueKind::Vector: {
            // The vector gets its full size before any element is read, because reference elements
            // queue their own address and a later growth would move them.
            if (!j.is_array()) return wrong("an array");
            // Elements that failed keep their defaults; the rest are kept.
            vt.resize(v, j.size());
            bool ok = true;
            for (std::size_t i = 0; i < j.size(); ++i) {
                ReadContext::Scope s(ctx, i);
                // `at` is empty where elements have no address of their own, as in vector<bool>,
                // which packs them as bits. Such an element is read into a local and stored with
                // setBit; a failed read stores false.
                if (!vt.at) {
                    bool b = false;
                    ok = ReadValueOf(*vt.element, &b, j[i], ctx) && ok;
                    vt.setBit(v, i, b);
                } else {
                    ok = ReadValueOf(*vt.element, vt.at(v, i), j[i], ctx) && ok;
                }
            }
            return ok;
        }
        case ValueKind::Ref: {
            if (j.is_null()) {
                vt.clear(v);
                return true;
            }
            // Checked after null, so an empty reference can be read even where there is no way to
            // look up objects.
            if (!ctx.resolve) {
                ctx.Error("references to objects are not allowed here");
                return false;
            }
            if (!j.is_number_integer() && !j.is_object()) return wrong("a reference (a local id or null)");
            // Filled in once every object of the file exists; `v` lives in a
            // component or record that does not move until then.
            std::string path = ctx.Path();
            Json copy = j;
            // The step holds this pointer, `v` and the context, which must all outlive it; the
            // path and the JSON are copied because both change or go away as reading continues.
            const ValueType* type = &vt;
            ctx.Defer([v, type, &ctx, path, copy] {
                std::string why;
                Object* o = ctx.resolve(copy, why);
                if (!o) {
                    ctx.ErrorAt(path, why.empty() ? "dangling reference " + ShortDump(copy) : why);
                    return;
                }
                if (!type->assign(v, o)) {
                    // Strips "Ref<" and ">": "Ref<Transform>" has 14 characters, so 9 are taken
                    // from position 4, giving "Transform".
                    std::string name = TypeNameOf(*type);
                    ctx.ErrorAt(path, "reference " + ShortDump(copy) + " does not point at a " + name.substr(4, name.size() - 5));
                }
            });
            // True means only that the reference was well formed and queued. A dangling one, or
            // one to an object of the wrong type, shows up in the context's error count when
            // RunDeferred runs, not in any return value.
            return true;
        }
        case ValueKind::Record: break;
    }
    return ReadRecord(vt.type, vt.cppName, v, j, ctx);
}

// The counterpart of ReadValueOf, with the same demands on `v`. It reports no errors: what has no
// better form is written as a number, null or an empty object.
void WriteValueOf(const ValueType& vt, const void* v, Json& j, WriteContext& ctx) {
    switch (vt.kind) {
        case ValueKind::Bool: j = *static_cast<const bool*>(v); return;
        // The name is preferred, so the text survives a renumbering of the enum. A value without a
        // name, such as a mix of flags, is written as its number.
        case ValueKind::Enum: {
            const EnumInfo* e = TypeRegistry::FindEnum(vt.type);
            long long n = vt.getInt(v);
            const char* name = e ? e->NameOf(n) : nullptr;
            if (name)
                j = name;
            else
                j = n;
            return;
        }
        // getInt returns a signed number, so an unsigned field is cast back; otherwise its largest
        // values would be written as negative.
        case ValueKind::Int:
            if (vt.isSigned)
                j = vt.getInt(v);
            else
                j = static_cast<unsigned long long>(vt.getInt(v));
            return;
        case ValueKind::Float:
            if (vt.maxFloat == static_cast<double>(std::numeric_limits<float>::max()))
                j = static_cast<float>(vt.getFloat(v));
            else
                j = vt.getFloat(v);
            return;
        case ValueKind::String: j = *static_cast<const std::string*>(v); return;
        case ValueKind::Vec2:
        case ValueKind::Vec3:
        case ValueKind::Vec4: {
            // The components lie next to each other in memory, so a pointer to the first one
            // serves all three sizes.
            const float* f = vt.kind == ValueKind::Vec2   ? &(*static_cast<const Vec2*>(v))[0]
                             : vt.kind == ValueKind::Vec3 ? &(*static_cast<const Vec3*>(v))[0]
                                                          : &(*static_cast<const Vec4*>(v))[0];
            const int n = vt.kind == ValueKind::Vec2 ? 2 : vt.kind == ValueKind::Vec3 ? 3 : 4;
            j = Json::array();
            for (int i = 0; i < n; ++i) j.push_back(f[i]);
            return;
        }
        case ValueKind::Quat: {
            const Quat& q = *static_cast<const Quat*>(v);
            // Named one by one to put w first, the order ReadQuat expects, whatever order the type
            // uses in memory.
            j = Json::array({q.w, q.x, q.y, q.z});
            return;
        }
        case ValueKind::Color: {
            const Color& c = *static_cast<const Color*>(v);
            j = Json::array({c.r, c.g, c.b, c.a});
            return;
        }
        case ValueKind::Template: {
            const auto& t = *static_cast<const TemplateRef*>(v);
            if (t.path.empty())
                j = nullptr;
            else
                j = t.path;
            return;
        }
        case ValueKind::Events: WriteEventList(*static_cast<const EventList*>(v), j, ctx); return;
        case ValueKind::Vector: {
            j = Json::array();
            const std::size_t n = vt.size(v);
            // The cast below is needed because `at` takes a non-const vector; the element is only
            // read. Packed bits go through getBit, as they have no address.
            for (std::size_t i = 0; i < n; ++i) {
                Json e;
                if (!vt.at)
                    e = vt.getBit(v, i);
                else
                    WriteValueOf(*vt.element, vt.at(const_cast<void*>(v), i), e, ctx);
                j.push_back(std::move(e));
            }
            return;
        }
        case ValueKind::Ref: {
            // An empty reference gives null, and so does a context without refOf, such as the one
            // DefaultValues uses.
            const Object* o = vt.get(v);
            j = o && ctx.refOf ? ctx.refOf(o) : Json(nullptr);
            return;
        }
        case ValueKind::Record: break;
    }
    WriteRecord(vt.type, v, j, ctx);
}

// Reads the number twice: once into a long long to test it against the limit, then into the field
// with the checks of its own type. With a limit of 100, 101 is refused here, while a negative
// count is left to the range of the field.
bool ReadCount(const ValueType& vt, void* v, const Json& j, ReadContext& ctx, long long limit) {
    // Read whole first, so that a refused count leaves the field as it was.
    long long n = 0;
    if (!ReadValueOf(ValueTypeOf<long long>(), &n, j, ctx)) return false;
    if (n > limit) {
        ctx.Error("count " + std::to_string(n) + " is above the limit of " + std::to_string(limit));
        return false;
    }
    return ReadValueOf(vt, v, j, ctx);
}

}  // namespace detail
}  // namespace engine
