/*
 * Turns controller JSON into AnimatorController objects. Load checks the service's cache first,
 * then reads the file and hands it to FromJsonValue, which runs the parser over the root. The
 * order of parsing matters: parameters come before layers, and a layer's states before its
 * transitions, because names are resolved to indices as they are read. A bad piece is logged and
 * then dropped or given a default, so the rest of the controller still loads. Afterwards FindState
 * and the parameter table answer look-ups by hash, and MakeBehaviours creates instances from the
 * entries checked during parsing.
 */
#include "engine/anim/AnimatorController.h"

#include "engine/anim/AnimService.h"
#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/data/Reflection.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace engine {

using nlohmann::json;

// A behaviour as the asset describes it: its type and the field values that
// passed validation when the asset was loaded.
struct AnimatorBehaviourEntry {
    // ParseBehaviour stores only types that have a create function; MakeBehaviours calls it
    // without testing again.
    const TypeInfo* type = nullptr;
    json fields = json::object();
    // Labels the ReadContext when MakeBehaviours applies the fields.
    std::string source;
};

// Compares ids, not text, so it takes the same form of name that nameHash was made from.
bool AnimatorStateInfo::IsName(std::string_view stateName) const { return Animator::StringToHash(stateName) == nameHash; }

namespace {

// A JSON number as a float, when it is finite and fits one.
bool FloatOf(const json& j, float& out) {
    if (!j.is_number()) return false;
    const double v = j.get<double>();
    // The range is tested on the double, before the cast, because converting a value too large for
    // a float is undefined. 1e39 is a finite double but exceeds the float maximum of about 3.4e38,
    // so it is refused and out stays untouched.
    if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) return false;
    out = static_cast<float>(v);
    return true;
}

const char* KindName(const json& j) {
    // The article is part of the text because callers append it to "must be ..., not". The default
    // case covers nlohmann's signed, unsigned and floating number types.
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a bool";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "an array";
        case json::value_t::object: return "an object";
        default: return "a number";
    }
}

}  // namespace

// Fills one controller in place. Its methods append to the controller's lists, so it expects a
// fresh controller and a single Parse call.
class AnimatorControllerParser {
public:
    AnimatorControllerParser(AnimatorController& c, std::string_view source) : c_(c), source_(source) {}

    // Only logs; the caller decides what is dropped. The location is a path into the JSON, such as
    // layers[0].states[2].clip.
    void Error(const std::string& where, const std::string& what) {
        Log::Error("Animator controller \"{}\": {}: {}", source_, where, what);
    }

    // Optional typed members; a wrong type is one error and the default stays.
    bool Number(const json& obj, const char* key, float& out, const std::string& where) {
        // The result tells a given value from an absent or unusable one. ParseTransition relies on
        // this for hasExitTime, and ParseBlendTree for its fallback threshold.
        auto it = obj.find(key);
        if (it == obj.end()) return false;
        if (!it->is_number()) {
            Error(where, fmt::format("\"{}\" must be a number, not {}", key, KindName(*it)));
            return false;
        }
        // The value is known to be a number here, so a failure can only mean that it does not fit
        // a float.
        if (!FloatOf(*it, out)) {
            Error(where, fmt::format("\"{}\" is out of range", key));
            return false;
        }
        return true;
    }
    bool Bool(const json& obj, const char* key, bool& out, const std::string& where) {
        auto it = obj.find(key);
        if (it == obj.end()) return false;
        if (!it->is_boolean()) {
            Error(where, fmt::format("\"{}\" must be true or false, not {}", key, KindName(*it)));
            return false;
        }
        out = it->get<bool>();
        return true;
    }
    // An empty string counts as success, so callers that need a real name test for emptiness
    // themselves.
    bool String(const json& obj, const char* key, std::string& out, const std::string& where) {
        auto it = obj.find(key);
        if (it == obj.end()) return false;
        if (!it->is_string()) {
            Error(where, fmt::format("\"{}\" must be a string, not {}", key, KindName(*it)));
            return false;
        }
        out = it->get<std::string>();
        return true;
    }
    // The pointer refers into obj, so it is valid only while the parsed document lives unchanged.
    // Null stands for both an absent and a mistyped member; an empty array gives a non-null
    // pointer.
    const json* Array(const json& obj, const char* key, const std::string& where) {
        auto it = obj.find(key);
        if (it == obj.end()) return nullptr;
        if (!it->is_array()) {
            Error(where, fmt::format("\"{}\" must be an array, not {}", key, KindName(*it)));
            return nullptr;
        }
        return &*it;
    }

    // Returns the position in parameters_, which conditions, speed and blend settings store in
    // place of the name.
    int Param(const std::string& name) const {
        for (std::size_t i = 0; i < c_.parameters_.size(); ++i)
            if (c_.parameters_[i].name == name) return static_cast<int>(i);
        return -1;
    }

    // A float parameter named by `key`, or -1 (with an error when named but unusable).
    int FloatParam(const json& obj, const char* key, const std::string& where, const char* use) {
        // An absent key gives -1 without a message, since the setting is optional.
        std::string name;
        if (!String(obj, key, name, where)) return -1;
        int p = Param(name);
        if (p < 0) {
            Error(where, fmt::format("unknown parameter \"{}\" as {}; it is ignored", name, use));
            return -1;
        }
        if (c_.parameters_[p].type != AnimatorParameterType::Float) {
            Error(where, fmt::format("parameter \"{}\" used as {} must be a float", name, use));
            return -1;
        }
        return p;
    }

    // Parameters must be complete before any layer is read: ParseState and ParseCondition look
    // names up in them and would otherwise report every one as unknown.
    void Parse(const json& root) {
        if (const json* params = Array(root, "parameters", "parameters")) {
            for (std::size_t i = 0; i < params->size(); ++i) ParseParameter((*params)[i], fmt::format("parameters[{}]", i));
        }
        // Only the id index is sorted. parameters_ keeps file order, so the positions stored in
        // the index stay right.
        std::sort(c_.parameterIndex_.begin(), c_.parameterIndex_.end());
        // Has to follow the last added parameter, because the table and the defaults are copies of
        // the list. It runs before the layer check, so a controller without layers still answers
        // parameter look-ups.
        c_.BuildParameterTable();
        const json* layers = Array(root, "layers", "layers");
        if (!layers || layers->empty()) {
            Error("layers", "the controller has no layers; it plays nothing");
            return;
        }
        for (std::size_t i = 0; i < layers->size(); ++i) ParseLayer((*layers)[i], fmt::format("layers[{}]", i));
    }

    // Nothing is added to the controller until the last two statements, so a dropped parameter
    // leaves no gap in the indices.
    void ParseParameter(const json& p, const std::string& where) {
        if (!p.is_object()) {
            Error(where, "a parameter must be an object");
            return;
        }
        AnimatorParameter out;
        if (!String(p, "name", out.name, where) || out.name.empty()) {
            Error(where, "a parameter needs a \"name\"; it is dropped");
            return;
        }
        // Stays empty when "type" is missing or not a string, which then ends in the error branch
        // below.
        std::string type;
        String(p, "type", type, where);
        if (type == "bool") out.type = AnimatorParameterType::Bool;
        else if (type == "float") out.type = AnimatorParameterType::Float;
        else if (type == "int") out.type = AnimatorParameterType::Int;
        else if (type == "trigger") out.type = AnimatorParameterType::Trigger;
        else {
            Error(where, fmt::format("parameter \"{}\" has type \"{}\"; expected bool, float, int or trigger; it is dropped",
                                     out.name, type));
            return;
        }
        // Tested before the id, since equal names also have equal ids and would otherwise get the
        // less precise message about a clash.
        if (Param(out.name) >= 0) {
            Error(where, fmt::format("parameter \"{}\" is declared twice; the second is dropped", out.name));
            return;
        }
        out.id = Animator::StringToHash(out.name);
        // Different names can hash to the same id. Look-ups use the id alone and could not tell
        // the two apart, so the later one is refused.
        for (auto& [id, idx] : c_.parameterIndex_)
            if (id == out.id) {
                Error(where, fmt::format("parameter \"{}\" has the same id as \"{}\"; rename one; it is dropped", out.name,
                                         c_.parameters_[idx].name));
                return;
            }
        auto d = p.find("default");
        if (d != p.end()) {
            bool ok = true;
            switch (out.type) {
                case AnimatorParameterType::Float:
                    ok = FloatOf(*d, out.defaultFloat);
                    break;
                case AnimatorParameterType::Int:
                    // An unsigned JSON value needs its own upper test. 18446744073709551615 read
                    // as long long becomes -1, which would pass both signed limits; compared as
                    // unsigned it exceeds 2147483647 and is refused. A default written as 3.0 is a
                    // floating number and is refused too.
                    ok = d->is_number_integer() && d->get<long long>() >= std::numeric_limits<int>::min() &&
                         (d->is_number_unsigned() ? d->get<unsigned long long>() <= static_cast<unsigned long long>(std::numeric_limits<int>::max())
                                                  : d->get<long long>() <= std::numeric_limits<int>::max());
                    if (ok) out.defaultInt = d->get<int>();
                    break;
                case AnimatorParameterType::Bool:
                // Triggers share the bool default, so a trigger may start out set.
                case AnimatorParameterType::Trigger:
                    ok = d->is_boolean();
                    if (ok) out.defaultBool = d->get<bool>();
                    break;
            }
            // Only the default is given up; the parameter itself is still added below.
            if (!ok) Error(where, fmt::format("default of parameter \"{}\" does not fit its type ({}); 0/false is used", out.name, type));
        }
        // The size before the push is the index the new parameter will get. Swapping these two
        // statements would record an index one too high.
        c_.parameterIndex_.emplace_back(out.id, static_cast<int>(c_.parameters_.size()));
        c_.parameters_.push_back(std::move(out));
    }

    // Members that are missing or unusable leave the clip's existing values, apart from length,
    // which falls back to 1.
    void ParseClip(const json& j, AnimatorClip& clip, const std::string& where) {
        if (!j.is_object()) {
            Error(where, "a clip must be an object; the state plays as an empty 1 s clip");
            return;
        }
        String(j, "name", clip.name, where);
        float length = 1;
        if (Number(j, "length", length, where)) {
            // Tests the float, not the JSON value: 1e-50 is positive in the file but becomes 0 as
            // a float, and is caught here as well.
            if (!(length > 0)) {
                Error(where, fmt::format("clip \"{}\" has length {}; a clip must be longer than 0 s; it plays as 1 s", clip.name, length));
                length = 1;
            }
        }
        clip.length = length;
        Bool(j, "loop", clip.loop, where);
        Number(j, "forwardSpeed", clip.forwardSpeed, where);
        Number(j, "turnRate", clip.turnRate, where);
    }

    void ParseState(const json& s, AnimatorLayer& layer, const std::string& where) {
        if (!s.is_object()) {
            Error(where, "a state must be an object; it is dropped");
            return;
        }
        AnimatorState st;
        if (!String(s, "name", st.name, where) || st.name.empty()) {
            Error(where, "a state needs a \"name\"; it is dropped");
            return;
        }
        // ParseTransition reads this word in "from" as any state, so a state with that name could
        // never be a source of its own.
        if (st.name == "AnyState") {
            Error(where, "\"AnyState\" names the any-state source and cannot name a state; it is dropped");
            return;
        }
        st.nameHash = Animator::StringToHash(st.name);
        // For a state Run in the layer Base Layer this hashes "Base Layer.Run". The layer's name
        // must therefore be set before its states are parsed.
        st.fullPathHash = Animator::StringToHash(layer.name + "." + st.name);
        // Comparing hashes catches both a repeated name and two names that share an id; FindState
        // could reach only the first of them.
        for (auto& other : layer.states)
            if (other.nameHash == st.nameHash) {
                Error(where, fmt::format("state \"{}\" is declared twice (or shares its id with \"{}\"); the second is dropped",
                                         st.name, other.name));
                return;
            }
        Number(s, "speed", st.speed, where);
        // Holds -1 when no usable parameter is named.
        st.speedParameter = FloatParam(s, "speedParameter", where, "speed multiplier");
        auto clip = s.find("clip");
        auto tree = s.find("blendTree");
        if (clip != s.end() && tree != s.end()) Error(where, fmt::format("state \"{}\" has both a clip and a blend tree; the clip is used", st.name));
        if (clip != s.end()) {
            ParseClip(*clip, st.clip, where + ".clip");
        } else if (tree != s.end()) {
            ParseBlendTree(*tree, st, where + ".blendTree");
        }
        if (const json* bs = Array(s, "behaviours", where)) {
            for (std::size_t i = 0; i < bs->size(); ++i) ParseBehaviour((*bs)[i], st, fmt::format("{}.behaviours[{}]", where, i));
        }
        // The position in this list is the state's index, used by transitions and by the layer's
        // entry. Dropped states take no index.
        layer.states.push_back(std::move(st));
    }

    // isBlendTree is set only at the very end, so each early return leaves the state playing its
    // default clip.
    void ParseBlendTree(const json& t, AnimatorState& st, const std::string& where) {
        if (!t.is_object()) {
            Error(where, "a blend tree must be an object; the state plays as an empty 1 s clip");
            return;
        }
        st.blendParameter = FloatParam(t, "parameter", where, "blend parameter");
        const json* children = Array(t, "children", where);
        if (children) {
            for (std::size_t i = 0; i < children->size(); ++i) {
                const json& c = (*children)[i];
                std::string cw = fmt::format("{}.children[{}]", where, i);
                if (!c.is_object()) {
                    Error(cw, "a blend tree child must be an object; it is dropped");
                    continue;
                }
                AnimatorBlendChild child;
                // The fallback is the child's position among those kept so far. Three children
                // without thresholds get 0, 1 and 2; if the second is not an object, the third
                // gets 1.
                if (!Number(c, "threshold", child.threshold, cw)) child.threshold = static_cast<float>(st.children.size());
                auto cl = c.find("clip");
                if (cl != c.end()) ParseClip(*cl, child.clip, cw + ".clip");
                st.children.push_back(std::move(child));
            }
        }
        if (st.children.empty()) {
            Error(where, fmt::format("blend tree of state \"{}\" has no children; the state plays as an empty 1 s clip", st.name));
            return;
        }
        // Puts thresholds in ascending order whatever the file's order: 2, 0, 1 becomes 0, 1, 2.
        // The stable sort keeps children with equal thresholds in file order.
        std::stable_sort(st.children.begin(), st.children.end(),
                         [](const AnimatorBlendChild& a, const AnimatorBlendChild& b) { return a.threshold < b.threshold; });
        st.isBlendTree = true;
    }

    void ParseBehaviour(const json& b, AnimatorState& st, const std::string& where) {
        if (!b.is_object()) {
            Error(where, "a behaviour must be an object; it is dropped");
            return;
        }
        std::string type;
        if (!String(b, "type", type, where) || type.empty()) {
            Error(where, "a behaviour needs a \"type\"; it is dropped");
            return;
        }
        const TypeInfo* t = TypeRegistry::Find(type);
        // The type must derive from the behaviour base, because MakeBehaviours converts the
        // created object to that base before using it.
        if (!t || t->kind != TypeKind::Record || !t->IsOrDerivesFrom("StateMachineBehaviour")) {
            Error(where, t ? fmt::format("type \"{}\" is not a state machine behaviour; it is dropped", type)
                           : fmt::format("unknown behaviour type \"{}\"; it is dropped", type));
            return;
        }
        if (!t->create) {
            Error(where, fmt::format("behaviour type \"{}\" cannot be made; it is dropped", type));
            return;
        }
        auto entry = std::make_shared<AnimatorBehaviourEntry>();
        entry->type = t;
        entry->source = source_;
        auto fields = b.find("fields");
        if (fields != b.end()) {
            if (!fields->is_object()) {
                Error(where, "\"fields\" must be an object; the behaviour keeps its defaults");
            } else {
                // Read into a probe instance, so that a bad value is reported
                // once, here; only the fields that read cleanly are kept.
                std::shared_ptr<void> probe = t->create();
                // Each field is read alone, with a context of its own, so the error count belongs
                // to that field. One bad value then does not discard the good ones beside it.
                for (auto it = fields->begin(); it != fields->end(); ++it) {
                    ReadContext ctx(fmt::format("Animator controller \"{}\": {}.fields", source_, where));
                    json one = json::object();
                    one[it.key()] = it.value();
                    t->ReadFields(probe.get(), one, ctx);
                    if (ctx.errors() == 0) entry->fields[it.key()] = it.value();
                }
            }
        }
        st.behaviours.push_back(std::move(entry));
    }

    // Returns false to drop the whole transition. Leaving out only the condition would give a
    // transition with fewer tests than the file asks for.
    bool ParseCondition(const json& c, AnimatorCondition& out, const std::string& where) {
        if (!c.is_object()) {
            Error(where, "a condition must be an object; the transition is dropped");
            return false;
        }
        std::string name;
        if (!String(c, "parameter", name, where)) {
            Error(where, "a condition needs a \"parameter\"; the transition is dropped");
            return false;
        }
        // An empty name ends up here as unknown, since parameters without a name were never added.
        int p = Param(name);
        if (p < 0) {
            Error(where, fmt::format("unknown parameter \"{}\" in a condition; the transition is dropped", name));
            return false;
        }
        out.parameter = p;
        const AnimatorParameterType type = c_.parameters_[p].type;
        std::string mode;
        String(c, "mode", mode, where);
        auto value = c.find("value");
        // Writes the threshold as a side effect, so a true result means the condition is complete
        // once its mode is set.
        auto needNumber = [&]() {
            if (value == c.end() || !FloatOf(*value, out.threshold)) {
                Error(where, fmt::format("condition \"{}\" on \"{}\" needs a numeric \"value\"; the transition is dropped", mode, name));
                return false;
            }
            return true;
        };
        // Leaving the switch by break means the mode does not suit the parameter's type, and leads
        // to the shared error at the end. Paths that return have either succeeded or logged their
        // own error.
        switch (type) {
            case AnimatorParameterType::Trigger:
                // The mode may be omitted for a trigger; a "value" is ignored.
                if (!mode.empty() && mode != "trigger") break;
                out.mode = AnimatorConditionMode::Trigger;
                return true;
            case AnimatorParameterType::Bool:
                // Naming just the parameter is shorthand for "is true".
                if (mode == "if" || (mode.empty() && value == c.end())) {
                    out.mode = AnimatorConditionMode::If;
                    return true;
                }
                if (mode == "ifNot") {
                    out.mode = AnimatorConditionMode::IfNot;
                    return true;
                }
                // A value without a mode is read as equals, so "value": false alone gives IfNot.
                if (mode == "equals" || mode.empty()) {
                    if (value == c.end() || !value->is_boolean()) {
                        Error(where, fmt::format("condition on bool \"{}\" needs \"value\": true or false; the transition is dropped", name));
                        return false;
                    }
                    out.mode = value->get<bool>() ? AnimatorConditionMode::If : AnimatorConditionMode::IfNot;
                    return true;
                }
                break;
            case AnimatorParameterType::Float:
                if (mode == "greater") out.mode = AnimatorConditionMode::Greater;
                else if (mode == "less") out.mode = AnimatorConditionMode::Less;
                else break;
                // Float parameters have no default mode: an omitted one takes the break above and
                // is reported.
                return needNumber();
            case AnimatorParameterType::Int:
                if (mode == "greater") out.mode = AnimatorConditionMode::Greater;
                else if (mode == "less") out.mode = AnimatorConditionMode::Less;
                else if (mode == "equals") out.mode = AnimatorConditionMode::Equals;
                else if (mode == "notEqual") out.mode = AnimatorConditionMode::NotEqual;
                else break;
                // Int conditions use the same float threshold, so "value": 2.5 is accepted here.
                return needNumber();
        }
        Error(where, fmt::format("mode \"{}\" does not apply to parameter \"{}\"; the transition is dropped", mode, name));
        return false;
    }

    void ParseTransition(const json& t, AnimatorLayer& layer, const std::string& where) {
        if (!t.is_object()) {
            Error(where, "a transition must be an object; it is dropped");
            return;
        }
        AnimatorTransition tr;
        std::string from, to;
        if (!String(t, "from", from, where) || !String(t, "to", to, where)) {
            Error(where, "a transition needs \"from\" and \"to\"; it is dropped");
            return;
        }
        // Matches the bare state name by text; the form with the layer's name in front is not
        // recognised.
        auto find = [&](const std::string& n) {
            for (std::size_t i = 0; i < layer.states.size(); ++i)
                if (layer.states[i].name == n) return static_cast<int>(i);
            return -1;
        };
        // Has to be tested before the search, because -1 marks any state here but a missing state
        // when it comes from find.
        if (from == "AnyState") {
            tr.from = -1;
        } else if ((tr.from = find(from)) < 0) {
            Error(where, fmt::format("transition from missing state \"{}\"; it is dropped", from));
            return;
        }
        // "AnyState" as a destination always fails here, since no state can have that name.
        if ((tr.to = find(to)) < 0) {
            Error(where, fmt::format("transition to missing state \"{}\"; it is dropped", to));
            return;
        }
        if (const json* conds = Array(t, "conditions", where)) {
            for (std::size_t i = 0; i < conds->size(); ++i) {
                AnimatorCondition c;
                // Returning midway leaves nothing behind: the transition joins the layer only at
                // the end.
                if (!ParseCondition((*conds)[i], c, fmt::format("{}.conditions[{}]", where, i))) return;
                tr.conditions.push_back(c);
            }
        }
        // The flag separates "no exit time" from an exit time of 0. A value of -0.5 is reported,
        // and the transition keeps an exit time of 0.
        if (Number(t, "exitTime", tr.exitTime, where)) {
            tr.hasExitTime = true;
            if (tr.exitTime < 0) {
                Error(where, "\"exitTime\" must not be negative; 0 is used");
                tr.exitTime = 0;
            }
        }
        if (Number(t, "duration", tr.duration, where) && tr.duration < 0) {
            Error(where, "\"duration\" must not be negative; 0 is used");
            tr.duration = 0;
        }
        Number(t, "offset", tr.offset, where);
        Bool(t, "canTransitionToSelf", tr.canTransitionToSelf, where);
        // The source lists hold indices into layer.transitions, which stay valid when that vector
        // grows. Being appended in turn, they keep file order.
        const int index = static_cast<int>(layer.transitions.size());
        if (tr.from < 0)
            layer.anyStateTransitions.push_back(index);
        else
            layer.states[tr.from].transitions.push_back(index);
        layer.transitions.push_back(std::move(tr));
    }

    void ParseLayer(const json& l, const std::string& where) {
        AnimatorLayer layer;
        if (!l.is_object()) {
            Error(where, "a layer must be an object; it plays nothing");
            // The empty layer is still added so that the layers after it keep their numbers:
            // layers[2] in the file remains layer 2.
            c_.layers_.push_back(std::move(layer));
            return;
        }
        // The number is the count of layers already added, so an unnamed second layer becomes
        // "Layer 1".
        if (!String(l, "name", layer.name, where)) layer.name = c_.layers_.empty() ? "Base Layer" : fmt::format("Layer {}", c_.layers_.size());
        if (const json* states = Array(l, "states", where)) {
            for (std::size_t i = 0; i < states->size(); ++i) ParseState((*states)[i], layer, fmt::format("{}.states[{}]", where, i));
        }
        if (layer.states.empty()) {
            Error(where, fmt::format("layer \"{}\" has no states; it plays nothing", layer.name));
        } else {
            std::string entry;
            if (String(l, "entry", entry, where)) {
                for (std::size_t i = 0; i < layer.states.size(); ++i)
                    if (layer.states[i].name == entry) layer.entry = static_cast<int>(i);
                if (layer.entry < 0)
                    Error(where, fmt::format("entry state \"{}\" does not exist; \"{}\" is used", entry, layer.states[0].name));
            }
            // An omitted "entry" gets the first state without a message; a name that was not found
            // has been reported just above.
            if (layer.entry < 0) layer.entry = 0;
        }
        // Comes after the states, because ParseTransition looks up both ends and adds to the
        // source state's own list.
        if (const json* ts = Array(l, "transitions", where)) {
            for (std::size_t i = 0; i < ts->size(); ++i) ParseTransition((*ts)[i], layer, fmt::format("{}.transitions[{}]", where, i));
        }
        c_.layers_.push_back(std::move(layer));
    }

private:
    AnimatorController& c_;
    // An owned copy, because the constructor receives only a view.
    std::string source_;
};

// Returns null when the text does not parse or the root is not an object; other faults still give
// a controller.
std::shared_ptr<const AnimatorController> AnimatorController::FromJson(std::string_view text, std::string_view source) {
    std::optional<json> root = Assets::ParseJson(text, std::string(source));
    if (!root) return nullptr;
    return FromJsonValue(*root, source);
}

// Returns a non-const controller so that Load can still rename it before sharing it as const.
std::shared_ptr<AnimatorController> AnimatorController::FromJsonValue(const json& root, std::string_view source) {
    if (!root.is_object()) {
        Log::Error("Animator controller \"{}\": the file must hold a JSON object", source);
        return nullptr;
    }
    auto c = std::make_shared<AnimatorController>();
    c->name_ = std::string(source);
    // A "name" that is not a string is passed over without a message, leaving the source as the
    // name.
    if (auto n = root.find("name"); n != root.end() && n->is_string()) c->name_ = n->get<std::string>();
    AnimatorControllerParser parser(*c, source);
    parser.Parse(root);
    return c;
}

// Every outcome is cached, null included. A missing or broken file is therefore read and reported
// once, and later calls with that name return null without touching the disk.
std::shared_ptr<const AnimatorController> AnimatorController::Load(std::string_view name) {
    AnimService& service = Engine::Get().Service<AnimService>();
    if (auto it = service.controllers.find(name); it != service.controllers.end()) return it->second;
    std::shared_ptr<const AnimatorController> result;
    std::string why;
    // The name is checked before it is joined into a path or any file is opened.
    if (!Assets::CheckRelativePath(name, why)) {
        Log::Error("Animator controller name \"{}\" is not allowed: {}", name, why);
    } else {
        const std::string relative = "animators/" + std::string(name) + ".json";
        bool missing = false;
        std::optional<json> root = Assets::ReadJson(relative, &missing);
        if (missing) {
            Log::Error("Animator controller \"{}\" not found ({})", name, Assets::PathOf(relative));
        } else if (root) {
            auto c = FromJsonValue(*root, relative);
            if (c) {
                // Replaces any name given in the JSON, so a loaded controller carries the name it
                // was requested by.
                c->name_ = std::string(name);
                result = std::move(c);
            }
        }
    }
    service.controllers.emplace(std::string(name), result);
    return result;
}

// Builds an open-addressed hash table from id to index and type. Its size is a power of two, at
// least 8 and at least twice the number of parameters: 4 parameters use 8 slots, 5 use 16. At
// least half the slots stay empty, so probing always ends.
void AnimatorController::BuildParameterTable() {
    std::size_t size = 8;
    while (size < parameterIndex_.size() * 2) size *= 2;
    parameterTable_.assign(size, ParameterEntry{});
    for (const auto& [id, index] : parameterIndex_) {
        // On a collision the search moves to the next slot, and the mask wraps it round: from slot
        // 7 of 8, (7 + 1) & 7 is 0. The mask works only because the size is a power of two.
        std::size_t i = ParameterSlot(id, size - 1);
        while (parameterTable_[i].index >= 0) i = (i + 1) & (size - 1);
        parameterTable_[i] = {id, index, parameters_[static_cast<std::size_t>(index)].type};
    }
    // One record per parameter in the order of parameters_, so the same index serves both lists.
    defaults_.clear();
    defaults_.reserve(parameters_.size());
    for (const AnimatorParameter& p : parameters_) defaults_.push_back({p.defaultFloat, p.defaultInt, p.defaultBool});
}

// Accepts the hash of either the bare name or the full path; the first match in file order wins. A
// negative layer is out of range here and gives -1.
int AnimatorController::FindState(int layer, int nameHash) const {
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return -1;
    const auto& states = layers_[layer].states;
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].nameHash == nameHash || states[i].fullPathHash == nameHash) return static_cast<int>(i);
    return -1;
}

namespace {
// The pointer to the StateMachineBehaviour part of a registered record.
void* UpTo(const TypeInfo* t, void* p, std::type_index target) {
    // Walks the registered bases depth first, letting each step's up function adjust the pointer,
    // as a base part may lie at a different address from the whole object. p must point to an
    // object of type t. Null means no registered path leads to the target.
    if (t->type == target) return p;
    for (auto& b : t->bases)
        if (const TypeInfo* bi = TypeRegistry::Find(b.type))
            if (void* r = UpTo(bi, b.up(p), target)) return r;
    return nullptr;
}
}  // namespace

// Appends new instances on each call, so animators sharing one const controller do not share
// behaviour state.
void AnimatorController::MakeBehaviours(const AnimatorState& state, std::vector<std::shared_ptr<StateMachineBehaviour>>& out) const {
    for (const auto& entry : state.behaviours) {
        std::shared_ptr<void> owner = entry->type->create();
        auto* b = static_cast<StateMachineBehaviour*>(UpTo(entry->type, owner.get(), typeid(StateMachineBehaviour)));
        // With no path to the base the object is released and skipped, so out can gain fewer
        // entries than the state lists.
        if (!b) continue;
        b->typeName_ = entry->type->name;
        ReadContext ctx(entry->source);
        // Fields are applied before OnCreate, so that the callback already sees the asset's
        // values.
        entry->type->ReadFields(owner.get(), entry->fields, ctx);
        b->OnCreate();
        // This aliasing pointer shares ownership with owner but points at the base part, so the
        // last release destroys the whole record through its own deleter.
        out.push_back(std::shared_ptr<StateMachineBehaviour>(owner, b));
    }
}

}  // namespace engine

// Registers the base with no fields of its own. ParseBehaviour tests for this name, and UpTo
// reaches the base only if the registry can find it.
SHAMBLE_RECORD_AS(engine::StateMachineBehaviour, "StateMachineBehaviour") {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineAnimAnimatorControllerTypes(engine::TypeRegistry& types) {
    types.Register<engine::StateMachineBehaviour>();
}
// registered types (convert_registration.py): end
