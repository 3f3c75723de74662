/*
 * Turns JSON object trees into live game objects and back. Builder reads a document directly, with
 * nested templates and overrides; for a template whose first instance came out clean, PlanCompiler
 * makes a TemplatePlan that PlanReplay runs for later instances; Writer produces the JSON used for
 * both saving and cloning. A top-level object is made switched off, its references are filled in
 * once its tree exists, and only then is it activated, by Finish or, for a scene, by
 * ActivateTogether. TemplateCache holds the parsed files, the plans and the paths of oversized
 * templates.
 */
#include "engine/data/SceneFile.h"
#include "engine/data/Reflection.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>

namespace engine {
namespace {

// Compared with the size of the file stack, which starts with the outermost file itself: a scene
// plus 31 templates nested in one another is the most that passes.
constexpr int kMaxTemplateDepth = 32;
// Gives the number for a layer name, negative when unknown. While it is null, a layer given by
// name is an error in the builder and keeps a template from getting a plan.
SceneFile::LayerResolver gLayerResolver = nullptr;
// Deeper object trees are refused rather than risking the stack.
constexpr int kMaxObjectDepth = 256;
// The most objects one template instance may make, its nested templates
// included: the nesting limit does not bound a template that names the next
// one several times (twelve files naming the next four times each make
// millions). The largest bundled level has under a hundred.
constexpr long kMaxInstanceObjects = 10000;

// Objects made so far by one build, and the outermost template instance
// under way, shared by the builders of its nested templates.
struct InstanceBudget {
    // Runs on through the whole build, so the size of the current instance is made - start. If a
    // scene had made 500 objects when an instance began, that instance may bring the count up to
    // 10500.
    long made = 0;
    long start = 0;     // `made` when the outermost instance began
    int open = 0;       // template instances under way
    bool over = false;  // the outermost instance went over the limit: stop making objects
};

// A number written with a fraction, such as 3.0, is not an integer here, so it is refused as an id
// or a reference.
bool IsInteger(const Json& j) { return j.is_number_integer(); }

// ------------------------------------------------------------ template plans

// A template compiled once into the steps its builder takes, so that every
// further instance makes the same objects, components, field values and
// references in the same order without walking the JSON again: the type and
// field look-ups are done, plain values read once and copied, local ids
// turned into slots. Only a template whose first instance was built without
// an error gets one (a bad one is read, and reported, each time as before),
// and only one that names no other template.
struct FieldStep {
    // Copy writes a stored value, Clear empties a reference given as null, Ref waits until the
    // objects exist, Record goes on into nested fields, and Read parses the JSON value again for
    // each instance.
    enum class Kind : std::uint8_t { Copy, Clear, Ref, Record, Read };
    const FieldInfo* field = nullptr;
    // From the stepped object's own type to the type declaring the field.
    std::vector<void* (*)(void*)> ups;
    Kind kind = Kind::Read;
    std::shared_ptr<void> value;    // Copy: the value as read once
    long long id = 0;               // Ref: the local id, and its slot
    // Stays -1 until PlanCompiler::Link has seen all the ids of the file.
    int slot = -1;
    std::vector<FieldStep> fields;  // Record: the fields the file gives
    const Json* json = nullptr;     // Read: read as the builder reads it (values holding references)
};

struct ComponentStep {
    const TypeInfo* info = nullptr;
    // Marks an entry for the Transform the object already has, so replay fills that one in and
    // adds nothing.
    bool transform = false;
    int slot = -1;
    int enabled = -1;  // -1: not given
    std::vector<FieldStep> fields;
};

// The has flags and the -1 values keep "not given" apart from a given default. Replay calls a
// setter only for what the file gave, so an omitted scale leaves the new object's own.
struct ObjectStep {
    std::string name = "GameObject";
    bool active = true;
    int slot = -1;
    bool hasTag = false;
    std::string tag;
    int layer = -1;  // -1: not given
    bool hasPosition = false, hasRotation = false, hasScale = false;
    Vec3 position{0.0f};
    Quat rotation{1, 0, 0, 0};
    Vec3 scale{1.0f};
    std::vector<ComponentStep> components;
    std::vector<ObjectStep> children;
};

// Replay takes the plan by const reference and keeps what belongs to one instance in its own
// slots, so one plan can serve many instances.
struct TemplatePlan {
    std::shared_ptr<const Json> doc;  // Read steps point into it
    ObjectStep root;
    // Counts ids, not objects: three objects of which one carries an id need a single slot.
    int slots = 0;
    long objects = 0;
    int depth = 0;  // of the deepest object, the root at 0
    std::vector<std::pair<long long, int>> ids;  // local id, slot
    bool reads = false;  // some step reads its JSON value (references resolve by id then)
};

// Null when the document holds anything the plan does not cover; then every
// instance is built by the builder.
class PlanCompiler {
public:
    // The probe only finds out whether values can be read. It is quiet, and its resolver gives
    // null, because no instance exists yet for a reference to point to; the compiler goes by its
    // error and deferred counts.
    explicit PlanCompiler(TemplatePlan& plan) : plan_(plan) {
        probe_.SetQuiet(true);
        probe_.resolve = [](const Json&, std::string&) -> Object* { return nullptr; };
    }

    // A false result can leave the plan half filled; TemplateCache::Plan then throws it away, so
    // no partial plan is replayed.
    bool Compile() {
        if (!ObjectSteps(*plan_.doc, 0, plan_.root) || !Link(plan_.root)) return false;
        plan_.ids = ids_;
        return true;
    }

private:
    // An unknown key ends the compile, which leaves the template to the builder, where such a key
    // is reported.
    static bool OnlyKeys(const Json& e, std::initializer_list<const char*> keys) {
        for (auto it = e.begin(); it != e.end(); ++it)
            if (std::find_if(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; }) == keys.end()) return false;
        return true;
    }

    // A missing id is fine and leaves `slot` at -1, while a repeated or non-integer one ends the
    // compile. Slots are handed out in reading order: the first id gets 0, the next 1.
    bool Id(const Json& e, int& slot) {
        auto it = e.find("id");
        if (it == e.end()) return true;
        if (!IsInteger(*it)) return false;
        const long long id = it->get<long long>();
        for (auto& [known, s] : ids_)
            if (known == id) return false;
        slot = plan_.slots++;
        ids_.emplace_back(id, slot);
        return true;
    }

    // An absent key succeeds with `given` false and `out` untouched. A present one must be read
    // without raising the probe's error count, so a value that was accepted with a complaint also
    // ends the compile.
    template <class V>
    bool Read(const Json& e, const char* key, V& out, bool& given) {
        auto it = e.find(key);
        given = it != e.end();
        if (!given) return true;
        const int before = probe_.errors();
        return detail::ReadValue(out, *it, probe_) && probe_.errors() == before;
    }

    // Walks the tree parents first and gives up on the whole plan at the first false. An entry
    // that names a template is declined, because a plan covers one file only. The depth and object
    // limits are the builder's, so a finished plan needs no further check when it is replayed at
    // the top level.
    bool ObjectSteps(const Json& e, int depth, ObjectStep& o) {
        if (!e.is_object() || e.contains("template") || depth >= kMaxObjectDepth || ++plan_.objects > kMaxInstanceObjects) return false;
        if (!OnlyKeys(e, {"id", "name", "tag", "layer", "active", "transform", "components", "children"})) return false;
        plan_.depth = std::max(plan_.depth, depth);
        bool given = false;
        if (!Read(e, "name", o.name, given) || !Read(e, "active", o.active, given) || !Id(e, o.slot)) return false;
        if (!Read(e, "tag", o.tag, o.hasTag)) return false;
        if (auto it = e.find("layer"); it != e.end()) {
            if (it->is_string()) {
                // The number found here is stored in the plan; replays do not ask the resolver
                // again.
                o.layer = gLayerResolver ? gLayerResolver(it->get<std::string>()) : -1;
            } else {
                int layer = -1;
                if (!Read(e, "layer", layer, given)) return false;
                o.layer = layer;
            }
            // An unknown name and an absent resolver both arrive as -1, so they fail the same
            // range test as a number like 32.
            if (o.layer < 0 || o.layer > 31) return false;
        }
        if (auto it = e.find("transform"); it != e.end()) {
            if (!it->is_object() || !OnlyKeys(*it, {"position", "rotation", "scale"})) return false;
            if (!Read(*it, "position", o.position, o.hasPosition) || !Read(*it, "rotation", o.rotation, o.hasRotation) ||
                !Read(*it, "scale", o.scale, o.hasScale))
                return false;
        }
        if (auto it = e.find("components"); it != e.end()) {
            if (!it->is_array()) return false;
            for (const Json& c : *it)
                if (!ComponentSteps(c, o.components.emplace_back())) return false;
        }
        if (auto it = e.find("children"); it != e.end()) {
            if (!it->is_array()) return false;
            for (const Json& c : *it)
                if (!ObjectSteps(c, depth + 1, o.children.emplace_back())) return false;
        }
        return true;
    }

    // fromComponent is required because Apply works out field addresses from the pointer it
    // returns. A missing addTo is accepted, since a companion already on the object can stand in
    // for a component that cannot be made.
    bool ComponentSteps(const Json& c, ComponentStep& s) {
        if (!c.is_object() || !OnlyKeys(c, {"type", "id", "enabled", "fields"})) return false;
        auto ti = c.find("type");
        if (ti == c.end() || !ti->is_string()) return false;
        s.info = TypeRegistry::Find(ti->get<std::string>());
        if (!s.info || s.info->kind != TypeKind::Component || !s.info->fromComponent) return false;
        s.transform = ti->get<std::string>() == "Transform";
        if (!Id(c, s.slot)) return false;
        bool given = false, enabled = true;
        if (!Read(c, "enabled", enabled, given)) return false;
        // Replay calls SetEnabled for 0 and 1 and leaves the component alone for the initial -1.
        if (given) s.enabled = enabled ? 1 : 0;
        auto fi = c.find("fields");
        return fi == c.end() || Fields(*s.info, *fi, s.fields);
    }

    // The same search as TypeInfo::FindField: own fields, then each base's.
    static const FieldInfo* FindField(const TypeInfo& t, std::string_view name, std::vector<void* (*)(void*)>& ups) {
        for (auto& f : t.fields)
            if (f.name == name) return &f;
        for (auto& b : t.bases)
            if (const TypeInfo* bi = TypeRegistry::Find(b.type)) {
                // Pushed on the way down and popped again when that base lacks the field, so on
                // success `ups` holds just the path to the declaring type. A field declared two
                // levels up leaves two conversions, the nearest base first, which is the order
                // Apply runs them in.
                ups.push_back(b.up);
                if (const FieldInfo* f = FindField(*bi, name, ups)) return f;
                ups.pop_back();
            }
        return nullptr;
    }

    bool Fields(const TypeInfo& t, const Json& j, std::vector<FieldStep>& out) {
        if (!j.is_object()) return false;
        for (auto it = j.begin(); it != j.end(); ++it) {
            FieldStep& s = out.emplace_back();
            s.field = FindField(t, it.key(), s.ups);
            // Copy, Clear, Ref and Record steps write through the field's address, so a field
            // without addressFn keeps the template with the builder.
            if (!s.field || !s.field->addressFn || !Value(*it, s)) return false;
        }
        return true;
    }

    // Picks the kind of step for one value by the kind of its field. `s.field` must be set
    // beforehand.
    bool Value(const Json& v, FieldStep& s) {
        const ValueType& vt = *s.field->value;
        if (vt.kind == ValueKind::Ref) {
            if (v.is_null()) {
                s.kind = FieldStep::Kind::Clear;
                return true;
            }
            // A plan knows local ids only; a reference in another form ends the compile.
            if (!IsInteger(v)) return false;
            s.kind = FieldStep::Kind::Ref;
            s.id = v.get<long long>();
            return true;
        }
        if (vt.kind == ValueKind::Record) {
            // A record takes only the fields the file gives; the rest keep
            // what the component set.
            const TypeInfo* rt = TypeRegistry::Find(vt.type);
            s.kind = FieldStep::Kind::Record;
            return rt && Fields(*rt, v, s.fields);
        }
        // Every other kind is replaced whole by a read: read once, copied
        // after. A value holding references is read each time.
        if (vt.make && vt.copy) {
            std::shared_ptr<void> value = vt.make();
            const int errors = probe_.errors();
            const std::size_t deferred = probe_.deferredCount();
            if (!detail::ReadValueOf(vt, value.get(), v, probe_) || probe_.errors() != errors) return false;
            // An unchanged deferred count shows that the read put off no reference, so the value
            // is the same for each instance and can be shared. If the count grew, the value
            // depends on objects of the instance and falls through to a Read step.
            if (probe_.deferredCount() == deferred) {
                s.kind = FieldStep::Kind::Copy;
                s.value = std::move(value);
                return true;
            }
        }
        s.kind = FieldStep::Kind::Read;
        s.json = &v;
        // Tells PlanReplay to install its resolver, which these reads need for their references.
        plan_.reads = true;
        return true;
    }

    // References may name ids anywhere in the file: slots are known at the end.
    bool Link(std::vector<FieldStep>& steps) {
        for (auto& s : steps) {
            if (s.kind == FieldStep::Kind::Ref) {
                auto it = std::find_if(ids_.begin(), ids_.end(), [&](const auto& p) { return p.first == s.id; });
                // An id that nothing in the file carries ends the compile, and the builder goes on
                // reporting it as dangling.
                if (it == ids_.end()) return false;
                s.slot = it->second;
            }
            // Records can hold references at any depth. For the other kinds `fields` is empty and
            // the call returns at once.
            if (!Link(s.fields)) return false;
        }
        return true;
    }
    bool Link(ObjectStep& o) {
        for (auto& c : o.components)
            if (!Link(c.fields)) return false;
        for (auto& ch : o.children)
            if (!Link(ch)) return false;
        return true;
    }

    TemplatePlan& plan_;
    ReadContext probe_{"<plan>"};
    std::vector<std::pair<long long, int>> ids_;
};

// Makes one instance of a plan, in the builder's order. Reference fields are
// filled in once every object exists, as the builder's deferred reads are.
class PlanReplay {
public:
    // One replay makes one instance. The resolver captures `this`, so the context's RunDeferred
    // has to be called while the replay is still in scope, as both callers do.
    PlanReplay(const TemplatePlan& plan, ReadContext& ctx, Scene* scene)
        : plan_(plan), ctx_(ctx), scene_(scene), slots_(static_cast<std::size_t>(plan.slots), nullptr) {
        if (plan.reads) ctx_.resolve = [this](const Json& v, std::string& why) -> Object* { return Resolve(v, why); };
    }

    // Works in two passes: Make creates the tree and queues the reference fields, then the loop
    // assigns each queued address the object in its slot. The queued addresses are raw, so the
    // components must stay in place between the passes.
    GameObject* Build(Transform* parent, bool* topActive) {
        GameObject* go = Make(plan_.root, parent, topActive);
        for (auto& [at, step] : refs_) step->field->value->assign(at, slots_[static_cast<std::size_t>(step->slot)]);
        return go;
    }

private:
    // As the builder resolves a template's references (it has no externals).
    Object* Resolve(const Json& v, std::string& why) {
        if (IsInteger(v)) {
            const long long id = v.get<long long>();
            // Goes from the id to its slot through the plan: if the plan pairs id 7 with slot 2,
            // the answer is slots_[2].
            for (auto& [known, slot] : plan_.ids)
                if (known == id) return slots_[static_cast<std::size_t>(slot)];
            why = "dangling reference: no object or component has id " + detail::ShortDump(v) + " in this file";
            return nullptr;
        }
        why = "expected a reference (a local id or null), got " + detail::ShortDump(v);
        return nullptr;
    }

    // Keeps the step order of Builder::Build: creation, parent and active flag, id, tag, layer,
    // transform, components, children. A change to the order in one belongs in the other too, or a
    // second instance could differ from the first.
    GameObject* Make(const ObjectStep& o, Transform* parent, bool* topActive) {
        GameObject* go = GameObject::Create(o.name, scene_);
        if (parent) {
            go->transform().SetParent(parent, false);
            go->SetActive(o.active);  // the parent chain is off: no callbacks yet
        } else {
            // The root stays off and its own flag goes out through `topActive`, so nothing in the
            // tree wakes before the references are assigned.
            go->SetActive(false);
            if (topActive) *topActive = o.active;
        }
        if (o.slot >= 0) slots_[static_cast<std::size_t>(o.slot)] = go;
        if (o.hasTag) go->SetTag(o.tag);
        if (o.layer >= 0) go->SetLayer(o.layer);
        Transform& t = go->transform();
        if (o.hasPosition) t.SetLocalPosition(o.position);
        if (o.hasRotation) t.SetLocalRotation(o.rotation);
        if (o.hasScale) t.SetLocalScale(o.scale);
        // One list serves the whole recursion. That works because it is cleared for each object
        // and the children are made only after the loop over the components has ended.
        fromFile_.clear();
        for (const ComponentStep& cs : o.components) {
            // The order matters: a companion must be looked for before adding, or the object would
            // end up with two components of the same type.
            Component* comp = cs.transform ? &t : Companion(*go, *cs.info);
            if (!comp && cs.info->addTo) comp = cs.info->addTo(go);
            // With no companion and nothing added the entry is skipped; if it had an id, its slot
            // stays null.
            if (!comp) continue;
            fromFile_.push_back(comp);
            if (cs.slot >= 0) slots_[static_cast<std::size_t>(cs.slot)] = comp;
            if (cs.enabled >= 0) comp->SetEnabled(cs.enabled != 0);
            Apply(cs.fields, cs.info->fromComponent(comp));
        }
        for (const ObjectStep& ch : o.children) Make(ch, &t, nullptr);
        return go;
    }

    // A companion added by another component's attach step, as the builder finds it.
    Component* Companion(const GameObject& go, const TypeInfo& info) const {
        // The exact run-time type has to match, so a component of a derived type is no companion.
        // Those already claimed by a file entry are passed over: with one companion and two
        // entries of its type, the first reuses it and the second is added.
        for (auto& existing : go.components()) {
            Component* c = existing.get();
            if (c != &go.transform() && std::type_index(typeid(*c)) == info.type &&
                std::find(fromFile_.begin(), fromFile_.end(), c) == fromFile_.end())
                return c;
        }
        return nullptr;
    }

    void Apply(const std::vector<FieldStep>& steps, void* self) {
        for (const FieldStep& s : steps) {
            void* owner = self;
            // Each conversion moves the pointer to the next base on the way to the type that
            // declares the field. Skipping one would give a wrong address where a base does not
            // start at the object's own address.
            for (auto up : s.ups) owner = up(owner);
            switch (s.kind) {
                case FieldStep::Kind::Copy: s.field->value->copy(s.field->address(owner), s.value.get()); break;
                case FieldStep::Kind::Clear: s.field->value->clear(s.field->address(owner)); break;
                // Only the address and the step are kept here, because the target may be an object
                // that has not been made yet. The step lies in the plan, which therefore has to
                // outlive the replay.
                case FieldStep::Kind::Ref: refs_.emplace_back(s.field->address(owner), &s); break;
                case FieldStep::Kind::Record: Apply(s.fields, s.field->address(owner)); break;
                case FieldStep::Kind::Read: s.field->read(owner, *s.json, ctx_); break;
            }
        }
    }

    const TemplatePlan& plan_;
    ReadContext& ctx_;
    Scene* scene_;
    std::vector<Object*> slots_;
    std::vector<std::pair<void*, const FieldStep*>> refs_;
    std::vector<Component*> fromFile_;
};

// Parsed template files of this engine; a missing or malformed one is
// remembered too, so a pool asking every frame logs its error once.
class TemplateCache : public EngineService {
public:
    explicit TemplateCache(Engine&) {}
    // Null when missing (`missing` set; the caller says where it was named)
    // or malformed (logged here with the line and column).
    std::shared_ptr<const Json> Get(const std::string& path, bool& missing) {
        auto it = cache_.find(path);
        if (it != cache_.end()) {
            // The flag is stored beside the document so that a repeated call can still tell a
            // missing file from a malformed one; both have a null document.
            missing = it->second.missing;
            return it->second.doc;
        }
        missing = false;
        std::shared_ptr<const Json> doc;
        if (auto j = Assets::ReadJson(path, &missing)) doc = std::make_shared<const Json>(std::move(*j));
        // Stored whatever the outcome, so a path is read from disk at most once in the life of
        // this cache.
        cache_[path] = {doc, missing};
        return doc;
    }
    // A template whose instance went over the object limit: later instances
    // are refused without making its objects again.
    void MarkTooBig(const std::string& path) { tooBig_.insert(path); }
    bool IsTooBig(const std::string& path) const { return tooBig_.count(path) != 0; }
    // The plan of a template, compiled when its second instance is asked
    // for (most templates of a level are made once); null before that, and
    // for a template that cannot have one.
    const TemplatePlan* Plan(const std::string& path) {
        auto it = plans_.find(path);
        if (it == plans_.end()) return nullptr;
        Planned& p = it->second;
        // The document is moved out on the first attempt, so compiling is tried once. If it fails,
        // both pointers are null and later calls return null straight away.
        if (p.doc) {
            auto plan = std::make_unique<TemplatePlan>();
            plan->doc = std::move(p.doc);
            if (PlanCompiler(*plan).Compile()) p.plan = std::move(plan);
        }
        return p.plan.get();
    }
    // After the first instance, made by the builder: a clean one lets the
    // template have a plan; one with errors leaves it to the builder for good.
    void Built(const std::string& path, const std::shared_ptr<const Json>& doc, bool clean) {
        // The first report decides: try_emplace leaves an existing entry alone, so a clean
        // instance after a faulty one does not open the way to a plan.
        auto [it, fresh] = plans_.try_emplace(path);
        if (fresh && clean) it->second.doc = doc;
    }

private:
    struct Entry {
        std::shared_ptr<const Json> doc;
        bool missing = false;
    };
    std::unordered_map<std::string, Entry> cache_;
    std::unordered_set<std::string> tooBig_;
    struct Planned {
        std::shared_ptr<const Json> doc;  // clean, not compiled yet
        // Held by pointer, so a plan in use stays where it is when entries for other templates are
        // added.
        std::unique_ptr<TemplatePlan> plan;
    };
    std::unordered_map<std::string, Planned> plans_;
};

// One Builder reads one document and has its own id map, so a template's local ids and those of
// the file using it do not mix. A nested instance gets a Builder of its own that shares the file
// stack and the budget.
class Builder {
public:
    // Given no budget, the builder uses its own, with no instance open, so plain objects are not
    // limited. The resolver captures `this`: the context's deferred reads must run before the
    // builder goes out of scope.
    Builder(ReadContext& ctx, Scene* scene, std::vector<std::string>& stack, const std::vector<Ref<Object>>* externals = nullptr,
            InstanceBudget* budget = nullptr)
        : ctx_(ctx), scene_(scene), stack_(stack), externals_(externals), budget_(budget ? budget : &ownBudget_) {
        ctx_.resolve = [this](const Json& v, std::string& why) -> Object* { return Resolve(v, why); };
    }

    // Builds one object entry. With no parent the object is made at the top
    // level of the scene, switched off, and its own active flag is returned
    // in `topActive` for the caller to apply once everything is in place.
    GameObject* Build(const Json& e, Transform* parent, bool* topActive) {
        if (!e.is_object()) {
            ctx_.Error(std::string("expected an object entry, got ") + detail::JsonTypeName(e));
            return nullptr;
        }
        // Checked before the guard below raises the count, so the root is tested at 0 and 256
        // levels pass; the entry on level 257 is refused.
        if (depth_ >= kMaxObjectDepth) {
            ctx_.Error("objects are nested too deep (more than " + std::to_string(kMaxObjectDepth) + " levels)");
            return nullptr;
        }
        // Lowers the count again on each way out, the early returns and exceptions included.
        struct Depth {
            int& d;
            explicit Depth(int& x) : d(++x) {}
            ~Depth() { --d; }
        } depthGuard(depth_);
        if (e.contains("template")) return BuildInstance(e, parent, topActive);
        if (budget_->over) return nullptr;
        ++budget_->made;
        // Objects outside an instance are counted but not limited. With start at 40, the object
        // that brings the count to 10041 is the first one refused.
        if (budget_->open > 0 && budget_->made - budget_->start > kMaxInstanceObjects) {
            budget_->over = true;  // the outermost instance says so and takes back what it made
            return nullptr;
        }

        static const char* kKeys[] = {"id", "name", "tag", "layer", "active", "transform", "components", "children"};
        CheckKeys(e, kKeys, std::size(kKeys));

        std::string name = "GameObject";
        ReadKey(e, "name", name);
        GameObject* go = GameObject::Create(name, scene_);
        bool active = true;
        ReadKey(e, "active", active);
        if (parent) {
            go->transform().SetParent(parent, false);
            go->SetActive(active);  // the parent chain is off: no callbacks yet
        } else {
            go->SetActive(false);
            if (topActive) *topActive = active;
        }
        RegisterId(e, go);
        ReadCommon(e, go);
        if (auto it = e.find("components"); it != e.end()) {
            ReadContext::Scope s(ctx_, "components");
            if (!it->is_array()) {
                ctx_.Error(std::string("expected an array of components, got ") + detail::JsonTypeName(*it));
            } else {
                // Belongs to this one object: it records which components an entry has already
                // claimed, so BuildComponent does not match two entries to the same one.
                std::unordered_set<Component*> fromFile;
                for (std::size_t i = 0; i < it->size(); ++i) {
                    ReadContext::Scope c(ctx_, i);
                    BuildComponent((*it)[i], go, fromFile);
                }
            }
        }
        if (auto it = e.find("children"); it != e.end()) {
            ReadContext::Scope s(ctx_, "children");
            if (!it->is_array()) {
                ctx_.Error(std::string("expected an array of children, got ") + detail::JsonTypeName(*it));
            } else {
                for (std::size_t i = 0; i < it->size(); ++i) {
                    ReadContext::Scope c(ctx_, i);
                    // The result is not needed: a child that cannot be built has been reported and
                    // is left out, and its siblings are still made.
                    Build((*it)[i], &go->transform(), nullptr);
                }
            }
        }
        return go;
    }

    ReadContext& ctx() { return ctx_; }

private:
    // An integer is looked up among the ids of this document. The form {"external": n} works only
    // with a list of outside objects, which Clone supplies; in a file read from disk it ends in
    // the error at the bottom.
    Object* Resolve(const Json& v, std::string& why) {
        if (IsInteger(v)) {
            auto it = ids_.find(v.get<long long>());
            if (it == ids_.end()) {
                why = "dangling reference: no object or component has id " + detail::ShortDump(v) + " in this file";
                return nullptr;
            }
            return it->second;
        }
        if (v.is_object() && v.size() == 1 && v.contains("external") && IsInteger(v["external"]) && externals_) {
            long long n = v["external"].get<long long>();
            if (n >= 0 && n < static_cast<long long>(externals_->size())) {
                Object* o = (*externals_)[static_cast<std::size_t>(n)].Get();
                if (!o) why = "the referenced object is gone";
                return o;
            }
        }
        why = "expected a reference (a local id or null), got " + detail::ShortDump(v);
        return nullptr;
    }

    // Reports and carries on, so a misspelt key does not stop the object from being made. The
    // error still counts, though, and a template with one gets no plan.
    void CheckKeys(const Json& e, const char* const* keys, std::size_t n) {
        for (auto it = e.begin(); it != e.end(); ++it) {
            if (std::find_if(keys, keys + n, [&](const char* k) { return it.key() == k; }) != keys + n) continue;
            ReadContext::Scope s(ctx_, it.key());
            ctx_.Error("unknown key \"" + it.key() + "\"");
        }
    }

    // False means either that the key is absent or that its value could not be read. Most setters
    // are called only on true, so they leave the present setting alone in both cases. The scope
    // adds the key to the place named in an error.
    template <class V>
    bool ReadKey(const Json& e, const char* key, V& out) {
        auto it = e.find(key);
        if (it == e.end()) return false;
        ReadContext::Scope s(ctx_, key);
        return detail::ReadValue(out, *it, ctx_);
    }

    void RegisterId(const Json& e, Object* o) {
        auto it = e.find("id");
        if (it == e.end()) return;
        ReadContext::Scope s(ctx_, "id");
        if (!IsInteger(*it)) {
            ctx_.Error(std::string("expected an integer id, got ") + detail::JsonTypeName(*it));
            return;
        }
        long long id = it->get<long long>();
        if (!ids_.emplace(id, o).second) ctx_.Error("id " + std::to_string(id) + " is used twice in this file; the first keeps it");
    }

    // Shared by plain objects and template instances. For an instance it runs after the template
    // has been built, so the keys given in the entry win and absent ones keep what the template
    // set.
    void ReadCommon(const Json& e, GameObject* go) {
        std::string tag;
        if (ReadKey(e, "tag", tag)) go->SetTag(tag);
        if (auto it = e.find("layer"); it != e.end()) {
            ReadContext::Scope s(ctx_, "layer");
            int layer = 0;
            if (it->is_string()) {
                std::string name = it->get<std::string>();
                int l = gLayerResolver ? gLayerResolver(name) : -1;
                if (l < 0)
                    ctx_.Error(gLayerResolver ? "unknown layer \"" + name + "\"" : "layer names are not known here; give the layer number");
                else
                    go->SetLayer(l);
            } else if (detail::ReadValue(layer, *it, ctx_)) {
                if (layer < 0 || layer > 31)
                    ctx_.Error("layer " + std::to_string(layer) + " is outside 0 to 31");
                else
                    go->SetLayer(layer);
            }
        }
        if (auto it = e.find("transform"); it != e.end()) {
            ReadContext::Scope s(ctx_, "transform");
            if (!it->is_object()) {
                ctx_.Error(std::string("expected a transform {position, rotation, scale}, got ") + detail::JsonTypeName(*it));
                return;
            }
            static const char* kKeys[] = {"position", "rotation", "scale"};
            CheckKeys(*it, kKeys, std::size(kKeys));
            Transform& t = go->transform();
            Vec3 p = t.localPosition(), sc = t.localScale();
            Quat r = t.localRotation();
            if (ReadKey(*it, "position", p)) t.SetLocalPosition(p);
            if (ReadKey(*it, "rotation", r)) t.SetLocalRotation(r);
            if (ReadKey(*it, "scale", sc)) t.SetLocalScale(sc);
        }
    }

    // A faulty entry is reported and costs only this component; the object and its other
    // components are still built.
    void BuildComponent(const Json& c, GameObject* go, std::unordered_set<Component*>& fromFile) {
        if (!c.is_object()) {
            ctx_.Error(std::string("expected a component {type, fields}, got ") + detail::JsonTypeName(c));
            return;
        }
        static const char* kKeys[] = {"type", "id", "enabled", "fields"};
        CheckKeys(c, kKeys, std::size(kKeys));
        auto ti = c.find("type");
        if (ti == c.end() || !ti->is_string()) {
            ctx_.Error("a component needs a \"type\" name");
            return;
        }
        std::string type = ti->get<std::string>();
        const TypeInfo* info = TypeRegistry::Find(type);
        if (!info || info->kind != TypeKind::Component) {
            ReadContext::Scope s(ctx_, "type");
            ctx_.Error("unknown component type \"" + type + "\"");
            return;
        }
        Component* comp = nullptr;
        if (type == "Transform") {
            comp = &go->transform();
        } else {
            // A companion added by another component's attach step is reused,
            // so that listing it in the file does not make a second one.
            for (auto& existing : go->components())
                if (existing.get() != &go->transform() && !fromFile.count(existing.get()) && TypeRegistry::Of(existing.get()) == info) {
                    comp = existing.get();
                    break;
                }
            if (!comp) {
                if (!info->addTo) {
                    ReadContext::Scope s(ctx_, "type");
                    ctx_.Error("component type \"" + type + "\" cannot be made (it is abstract)");
                    return;
                }
                comp = info->addTo(go);
            }
        }
        if (!comp) return;
        // Claimed right away, so that a second entry of the same type gets a component of its own.
        fromFile.insert(comp);
        RegisterId(c, comp);
        bool enabled = true;
        if (ReadKey(c, "enabled", enabled)) comp->SetEnabled(enabled);
        if (auto fi = c.find("fields"); fi != c.end()) {
            ReadContext::Scope s(ctx_, "fields");
            // fromComponent turns the Component pointer into the one that the field table of
            // `info` works on.
            info->ReadFields(info->fromComponent(comp), *fi, ctx_);
        }
    }

    // Checks the path, makes the template's tree by plan or by a nested Builder, and then lays
    // this entry's own keys and overrides over it. Children and components cannot be added here,
    // as neither key is in the list.
    GameObject* BuildInstance(const Json& e, Transform* parent, bool* topActive) {
        static const char* kKeys[] = {"template", "id", "name", "tag", "layer", "active", "transform", "overrides"};
        CheckKeys(e, kKeys, std::size(kKeys));
        std::string path;
        {
            ReadContext::Scope s(ctx_, "template");
            const Json& t = e["template"];
            if (!t.is_string()) {
                ctx_.Error(std::string("expected a template path, got ") + detail::JsonTypeName(t));
                return nullptr;
            }
            std::string why;
            path = SceneFile::TemplatePath(t.get<std::string>(), why);
            if (path.empty()) {
                ctx_.Error("template \"" + t.get<std::string>() + "\" is refused: " + why);
                return nullptr;
            }
            // The stack holds the files being built at this moment, so the same template twice
            // side by side is fine and only a cycle is refused. TemplatePath has already added a
            // missing extension, so "a" and "a.json" compare equal.
            if (std::find(stack_.begin(), stack_.end(), path) != stack_.end()) {
                ctx_.Error("template \"" + path + "\" contains itself");
                return nullptr;
            }
            if (static_cast<int>(stack_.size()) >= kMaxTemplateDepth) {
                ctx_.Error("templates are nested too deep");
                return nullptr;
            }
        }
        bool missing = false;
        auto doc = Engine::Get().Service<TemplateCache>().Get(path, missing);
        if (!doc) {
            ReadContext::Scope s(ctx_, "template");
            ctx_.Error((missing ? "missing template \"" : "unreadable template \"") + path + "\"");
            return nullptr;
        }
        // The outermost instance sets the start of the count and takes back what was made when the
        // limit is crossed; nested ones just add to the count. When BuildTopLevel builds a
        // template, it counts as the outermost itself.
        const bool outermost = budget_->open == 0;
        auto tooBig = [&] {
            ReadContext::Scope s(ctx_, "template");
            ctx_.Error("template \"" + path + "\" makes more than " + std::to_string(kMaxInstanceObjects) +
                       " objects (its nested templates included); it is left out");
            return nullptr;
        };
        // Asked only for the outermost instance; a nested template is held by the shared count
        // instead.
        if (outermost && Engine::Get().Service<TemplateCache>().IsTooBig(path)) return tooBig();
        GameObject* go = nullptr;
        if (outermost) budget_->start = budget_->made;
        {
            // The template has a context of its own, so errors name its file and its references
            // resolve among its own ids. Its deferred reads have to run inside this block, while
            // the replay or the nested builder still exists.
            ReadContext inner(path);
            stack_.push_back(path);
            ++budget_->open;
            auto& cache = Engine::Get().Service<TemplateCache>();
            // depth_ - 1 is the depth of this entry, which the template's root takes over. With
            // depth_ at 250, a plan of depth 6 reaches 249 + 6 = 255 and is replayed; one of depth
            // 7 would reach 256 and goes to the builder.
            const TemplatePlan* plan = cache.Plan(path);
            // The depth limit spans templates (the entry and the template's
            // root are one object): a deep tree risks the stack however it is
            // cut. A plan that would cross it or the object limit here is left
            // to the builder, which cuts where it always has.
            if (plan && !budget_->over && depth_ - 1 + plan->depth < kMaxObjectDepth &&
                budget_->made + plan->objects - budget_->start <= kMaxInstanceObjects) {
                // Adds in one go what the builder would count object by object, so whatever
                // follows in the same instance meets the same limit.
                budget_->made += plan->objects;
                PlanReplay replay(*plan, inner, scene_);
                go = replay.Build(parent, topActive);
                inner.RunDeferred();
            } else {
                Builder sub(inner, scene_, stack_, nullptr, budget_);
                // Build raises the depth for the template's root, which is the same object as this
                // entry; starting one lower avoids counting it twice.
                sub.depth_ = depth_ - 1;
                go = sub.Build(*doc, parent, topActive);
                inner.RunDeferred();
                // Reported after RunDeferred, so that dangling references count as errors. A
                // template that has a plan but could not use it here is not reported again.
                if (!plan) cache.Built(path, doc, go && inner.errors() == 0 && !budget_->over);
            }
            --budget_->open;
            stack_.pop_back();
        }
        if (outermost && budget_->over) {
            // Reset so that the rest of the file can still be built; only this instance is lost.
            budget_->over = false;
            if (go) Engine::DestroyImmediate(go);
            Engine::Get().Service<TemplateCache>().MarkTooBig(path);
            return tooBig();
        }
        if (!go) return nullptr;
        // Enters the instance's root under the id of this entry, so references in this file can
        // point to it.
        RegisterId(e, go);
        std::string name;
        if (ReadKey(e, "name", name)) go->SetName(name);
        ReadCommon(e, go);
        bool active = true;
        // The entry's flag replaces the one from the template. With no parent it is passed out
        // instead of set, since the object must stay off until its references are filled in.
        if (ReadKey(e, "active", active)) {
            if (parent)
                go->SetActive(active);
            else if (topActive)
                *topActive = active;
        }
        // Overrides come last, after the template's own references were filled in, and run in file
        // order, so a later one writes over an earlier one.
        if (auto it = e.find("overrides"); it != e.end()) {
            ReadContext::Scope s(ctx_, "overrides");
            if (!it->is_array()) {
                ctx_.Error(std::string("expected an array of overrides, got ") + detail::JsonTypeName(*it));
            } else {
                for (std::size_t i = 0; i < it->size(); ++i) {
                    ReadContext::Scope o(ctx_, i);
                    ApplyOverride((*it)[i], go);
                }
            }
        }
        return go;
    }

    // {"path": "Child/Grandchild" (optional), "component": "Type", "fields": {...}}:
    // field values read in this file, so references use this file's ids.
    void ApplyOverride(const Json& o, GameObject* root) {
        if (!o.is_object()) {
            ctx_.Error(std::string("expected an override {path, component, fields}, got ") + detail::JsonTypeName(o));
            return;
        }
        static const char* kKeys[] = {"path", "component", "fields"};
        CheckKeys(o, kKeys, std::size(kKeys));
        GameObject* target = root;
        std::string path;
        // An absent or empty path leaves the instance's root as the target.
        if (ReadKey(o, "path", path) && !path.empty()) {
            Transform* t = root->transform().Find(path);
            if (!t) {
                ReadContext::Scope s(ctx_, "path");
                ctx_.Error("the template has no child \"" + path + "\"");
                return;
            }
            target = &t->gameObject();
        }
        std::string type;
        if (!ReadKey(o, "component", type) || type.empty()) {
            ctx_.Error("an override needs a \"component\" type name");
            return;
        }
        Component* c = FindComponentByName(target, type);
        if (!c) {
            ReadContext::Scope s(ctx_, "component");
            ctx_.Error("\"" + target->name() + "\" has no " + type + " component");
            return;
        }
        // Taken from the component that was found and not looked up by the name in the file, so
        // the field table and the pointer belong together.
        const TypeInfo* info = TypeRegistry::Of(c);
        auto fi = o.find("fields");
        if (!info || fi == o.end()) return;
        ReadContext::Scope s(ctx_, "fields");
        info->ReadFields(info->fromComponent(c), *fi, ctx_);
    }

    ReadContext& ctx_;
    Scene* scene_;
    // Owned by the caller and shared with nested builders; BuildInstance removes its path again
    // once the template is built.
    std::vector<std::string>& stack_;
    const std::vector<Ref<Object>>* externals_;
    InstanceBudget ownBudget_;
    // Can point at ownBudget_ of the same object, so a Builder must not be copied or moved.
    InstanceBudget* budget_;
    std::unordered_map<long long, Object*> ids_;
    int depth_ = 0;
};

// Needs two passes: Number gives ids to the whole tree, then Write produces the JSON. Without the
// first pass, a reference to an object written later would be taken for one outside the tree.
class Writer {
public:
    explicit Writer(std::vector<Ref<Object>>* externals) : externals_(externals) {
        ctx_.refOf = [this](const Object* o) -> Json {
            auto it = ids_.find(o);
            if (it != ids_.end()) return it->second;
            if (!externals_) return nullptr;  // outside the written tree: cannot be named in a file
            // The index just added is written as the reference, 0 for the first. An outside object
            // that is referred to twice gets two entries.
            externals_->push_back(const_cast<Object*>(o));
            return Json{{"external", externals_->size() - 1}};
        };
    }

    void Number(const GameObject* g) {
        // The Transform shares the object's id because Write makes no component entry for it. An
        // object with two further components and one child gets 1, the components 2 and 3, and the
        // child 4.
        long long id = next_++;
        ids_[g] = id;
        ids_[&g->transform()] = id;
        // Dead components and objects being destroyed are passed over by the same tests as in
        // Write; the two methods have to agree on what belongs to the tree.
        for (auto& c : g->components())
            if (c.get() != &g->transform() && c->IsAlive()) ids_[c.get()] = next_++;
        for (Transform* t : g->transform().children())
            if (!t->gameObject().isDestroying()) Number(&t->gameObject());
    }

    Json Write(const GameObject* g) {
        Json e = Json::object();
        // Number must have seen this object: operator[] would otherwise add it with id 0.
        e["id"] = ids_[g];
        e["name"] = g->name();
        // The builder sets no tag or layer when the key is absent, so the values left out here
        // must be those of a new object.
        if (g->tag() != "Untagged") e["tag"] = g->tag();
        if (g->layer() != 0) e["layer"] = g->layer();
        if (!g->activeSelf()) e["active"] = false;
        const Transform& t = g->transform();
        Json tr = Json::object();
        detail::WriteValue(t.localPosition(), tr["position"], ctx_);
        detail::WriteValue(t.localRotation(), tr["rotation"], ctx_);
        detail::WriteValue(t.localScale(), tr["scale"], ctx_);
        e["transform"] = std::move(tr);
        Json comps = Json::array();
        for (auto& c : g->components()) {
            if (c.get() == &g->transform() || !c->IsAlive()) continue;
            const TypeInfo* info = TypeRegistry::Of(c.get());
            if (!info) {
                Log::Error("Component {} of \"{}\" is not a registered type and is left out of the copy", c->TypeName(), g->name());
                continue;
            }
            Json cj = Json::object();
            cj["type"] = info->name;
            cj["id"] = ids_[c.get()];
            if (!c->enabled()) cj["enabled"] = false;
            Json fields = Json::object();
            info->WriteFields(info->fromComponent(c.get()), fields, ctx_);
            if (!fields.empty()) cj["fields"] = std::move(fields);
            comps.push_back(std::move(cj));
        }
        if (!comps.empty()) e["components"] = std::move(comps);
        Json children = Json::array();
        for (Transform* ch : t.children())
            if (!ch->gameObject().isDestroying()) children.push_back(Write(&ch->gameObject()));
        if (!children.empty()) e["children"] = std::move(children);
        return e;
    }

private:
    WriteContext ctx_;
    std::unordered_map<const Object*, long long> ids_;
    long long next_ = 1;
    std::vector<Ref<Object>>* externals_;
};

// `asTemplate`: the whole build is one template instance, bounded in size.
GameObject* BuildTopLevel(const Json& doc, const std::string& file, const std::vector<Ref<Object>>* externals, bool* active,
                          bool asTemplate, int* errors = nullptr) {
    ReadContext ctx(file);
    // Starts with the file itself, so a template that names itself directly is caught as well.
    std::vector<std::string> stack{file};
    InstanceBudget budget;
    // At 1 the whole build counts as an open instance: the limit holds from the first object on,
    // and nested instances leave the clean-up to this function. At 0, as for a copy, the tree has
    // no limit.
    budget.open = asTemplate ? 1 : 0;
    Builder b(ctx, Engine::Get().activeScene(), stack, externals, &budget);
    GameObject* go = nullptr;
    // If Build throws, `go` is still null and the caller gets nothing. If a deferred read throws,
    // the object has already been made and is returned, with the error counted.
    try {
        go = b.Build(doc, nullptr, active);
        ctx.RunDeferred();
    } catch (const std::exception& e) {
        ctx.Error(std::string("could not be built: ") + e.what());
    }
    // Read after the deferred references, so a dangling one also keeps the template from getting a
    // plan.
    if (errors) *errors = ctx.errors();
    // The partial tree is destroyed and the path remembered, so InstantiateTemplate refuses the
    // next request before making anything.
    if (budget.over) {
        if (go) Engine::DestroyImmediate(go);
        Engine::Get().Service<TemplateCache>().MarkTooBig(file);
        Log::Error("Template \"{}\" makes more than {} objects (its nested templates included); it is refused", file,
                   kMaxInstanceObjects);
        return nullptr;
    }
    return go;
}

// The order counts. Parenting keeps the local values, so a placement set before it would be
// shifted by the parent; activation comes last, so that components wake with their final parent
// and place.
GameObject* Finish(GameObject* go, Transform* parent, const Vec3* position, const Quat* rotation, bool active) {
    if (!go) return nullptr;
    // With a parent that is no longer alive the object stays at the top level of the scene.
    if (parent && parent->IsAlive()) go->transform().SetParent(parent, false);
    if (position && rotation) go->transform().SetPositionAndRotation(*position, *rotation);
    go->SetActive(active);
    return go;
}

GameObject* InstantiateTemplate(const TemplateRef& t, Transform* parent, const Vec3* position, const Quat* rotation) {
    std::string why;
    std::string path = SceneFile::TemplatePath(t.path, why);
    if (path.empty()) {
        Log::Error("Template \"{}\" is refused: {}", t.path, why);
        return nullptr;
    }
    bool missing = false;
    auto& cache = Engine::Get().Service<TemplateCache>();
    auto doc = cache.Get(path, missing);
    if (!doc) {
        if (missing) Log::Error("Template \"{}\" not found (no file {})", path, Assets::PathOf(path));
        return nullptr;
    }
    if (cache.IsTooBig(path)) return nullptr;  // said when it was first refused, like a malformed file
    bool active = true;
    GameObject* go = nullptr;
    // The first request finds no plan, goes through the builder and reports the result to Built.
    // If that was clean, the second request compiles the plan here and replays it, as do the later
    // ones.
    if (const TemplatePlan* plan = cache.Plan(path)) {
        ReadContext ctx(path);
        try {
            // No budget is needed, because PlanCompiler accepts no template beyond the object or
            // depth limit.
            PlanReplay replay(*plan, ctx, Engine::Get().activeScene());
            go = replay.Build(nullptr, &active);
            ctx.RunDeferred();
        } catch (const std::exception& e) {
            ctx.Error(std::string("could not be built: ") + e.what());
        }
    } else {
        int errors = 0;
        go = BuildTopLevel(*doc, path, nullptr, &active, true, &errors);
        cache.Built(path, doc, go && errors == 0);
    }
    if (go) go->SetName(go->name() + "(Clone)");
    return Finish(go, parent, position, rotation, active);
}

// Copies by way of JSON: the original is written out and built again like a file. References
// inside the tree get new ids and so point to the copies, while those leading out of it go through
// `externals` and keep pointing to the same objects.
GameObject* Clone(const GameObject* original, Transform* parent, const Vec3* position, const Quat* rotation) {
    if (!original || !original->IsAlive()) {
        Log::Error("Instantiate: the original object is gone");
        return nullptr;
    }
    std::vector<Ref<Object>> externals;
    Writer w(&externals);
    // Has to come before Write, which looks up the ids given here.
    w.Number(original);
    Json doc = w.Write(original);
    bool active = true;
    GameObject* go = BuildTopLevel(doc, "copy of \"" + original->name() + "\"", &externals, &active, false);
    if (!go) return nullptr;
    go->SetName(original->name() + "(Clone)");
    // Without a placement and a parent the copy keeps the original's world
    // pose; under a parent it keeps the original's local pose.
    Vec3 p = original->transform().position();
    Quat r = original->transform().rotation();
    if (!position && !parent) {
        position = &p;
        rotation = &r;
    }
    return Finish(go, parent, position, rotation, active);
}

}  // namespace

bool SceneFile::CheckShape(const Json& doc, const std::string& file) {
    if (!doc.is_object()) {
        Log::Error("{}: /: expected a scene object {{\"objects\": [...]}}, got {}", file, detail::JsonTypeName(doc));
        return false;
    }
    auto it = doc.find("objects");
    if (it == doc.end() || !it->is_array()) {
        Log::Error("{}: /objects: a scene needs an \"objects\" array", file);
        return false;
    }
    return true;
}

// Returns false only for a document of the wrong shape. Other errors are logged and counted in
// `result`, and what could be built stays in the scene.
bool SceneFile::Build(const Json& doc, const std::string& file, Scene* scene, BuildResult* result) {
    if (!CheckShape(doc, file)) return false;
    ReadContext ctx(file);
    std::vector<std::string> stack{file};
    // No budget is passed, so each template instance placed in the scene is an outermost one with
    // a full allowance of objects.
    Builder b(ctx, scene, stack);
    // Each root with the active flag it asked for, kept aside because Build leaves the root
    // switched off.
    std::vector<std::pair<GameObject*, bool>> made;
    try {
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != "objects" && it.key() != "format") {
                ReadContext::Scope s(ctx, it.key());
                ctx.Error("unknown key \"" + it.key() + "\"");
            }
        // Indexing a const document requires the key to exist, which CheckShape has established.
        const Json& objects = doc["objects"];
        ReadContext::Scope s(ctx, "objects");
        for (std::size_t i = 0; i < objects.size(); ++i) {
            ReadContext::Scope o(ctx, i);
            bool active = true;
            // An entry that failed is left out, so positions in `made` and in result->roots can
            // differ from those in the file.
            if (GameObject* go = b.Build(objects[i], nullptr, &active)) made.emplace_back(go, active);
        }
    } catch (const std::exception& e) {
        ctx.Error(std::string("could not be built: ") + e.what());
    }
    // Runs after the last object, so a reference may name an id from a later root. After an
    // exception, too, the roots made so far are wired and woken.
    ctx.RunDeferred();
    // Everything exists and is wired: now the objects wake, in file order,
    // as one step, so that a component waking early finds the later objects
    // of the file already active (a look-up of a singleton, say).
    std::vector<GameObject*> wake;
    for (auto& [go, active] : made)
        if (active && go->IsAlive()) wake.push_back(go);
    Engine::Get().ActivateTogether(wake);
    if (result) {
        result->roots.clear();
        // Holds the inactive roots as well, in file order.
        for (auto& [go, active] : made) result->roots.push_back(go);
        result->errors = ctx.errors();
    }
    return true;
}

Json SceneFile::Save(const Scene& scene) {
    std::vector<GameObject*> roots;
    for (GameObject* g : scene.roots())
        if (!g->isDestroying()) roots.push_back(g);
    return SaveObjects(roots);
}

Json SceneFile::SaveObjects(const std::vector<GameObject*>& roots) {
    Writer w(nullptr);
    // All roots are numbered before the first is written, so references between them become ids.
    // With no externals list, a reference to anything outside these trees is written as null.
    for (GameObject* g : roots) w.Number(g);
    Json doc = Json::object();
    doc["objects"] = Json::array();
    for (GameObject* g : roots) doc["objects"].push_back(w.Write(g));
    return doc;
}

// Plans that are already compiled keep the layer numbers found by the earlier resolver.
void SceneFile::SetLayerResolver(LayerResolver fn) { gLayerResolver = fn; }

// The path serves as the cache key just as it is given and no extension is added, so pass one that
// came from TemplatePath.
std::shared_ptr<const Json> SceneFile::LoadTemplate(const std::string& path, bool* missing) {
    bool m = false;
    auto doc = Engine::Get().Service<TemplateCache>().Get(path, m);
    if (missing) *missing = m;
    return doc;
}

// An empty result means refused, with the reason in `why`.
std::string SceneFile::TemplatePath(const std::string& path, std::string& why) {
    if (!Assets::CheckRelativePath(path, why)) return {};
    std::string p = path;
    auto slash = p.rfind('/');
    // Looks for a dot in the file name only: "a.b/c" becomes "a.b/c.json", while "a/c.txt" stays
    // as it is.
    if (p.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) p += ".json";
    return p;
}

GameObject* Instantiate(const TemplateRef& t, const Vec3& position, const Quat& rotation, Transform* parent) {
    return InstantiateTemplate(t, parent, &position, &rotation);
}

// Null placements leave the root with the position and rotation the template gives it.
GameObject* Instantiate(const TemplateRef& t, Transform* parent) { return InstantiateTemplate(t, parent, nullptr, nullptr); }

// Clone fills in the original's world pose when there is no parent either.
GameObject* Instantiate(const GameObject* original, Transform* parent) { return Clone(original, parent, nullptr, nullptr); }

GameObject* Instantiate(const GameObject* original, const Vec3& position, const Quat& rotation, Transform* parent) {
    return Clone(original, parent, &position, &rotation);
}

}  // namespace engine
