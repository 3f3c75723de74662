/*
 * Plays a JSON script of timed inputs into the InputState. FromJson hands the elements of "inputs"
 * to a Parser, which turns them into entries and logs and drops the bad ones. Poll then releases
 * the previous frame's taps, applies the entries that have come due and finally steps the current
 * aim. An aim outlasts its entry: StartAim stores it, and StepAim keeps turning the active
 * controller toward a target and works the trigger through HoldTrigger. Clicks go to one handler
 * that the backends share.
 */
#include "engine/xr/ScriptedInputBackend.h"

#include "engine/core/Log.h"
#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/data/Reflection.h"
#include "engine/xr/XRCameraRig.h"
#include <nlohmann/json.hpp>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace engine {

namespace {

using Json = nlohmann::json;

// Reads one script entry at a time. FromJson sets `index` before calling Read, so that messages
// can name the entry, as in "inputs[3]". `source` is only a view, so its text has to outlive the
// parser.
struct Parser {
    std::string_view source;
    std::size_t index = 0;
    int errors = 0;

    void Error(const std::string& what) {
        ++errors;
        Log::Error("{}: inputs[{}]: {}", source, index, what);
    }

    // Turns a control name into a kind and an index: "key:W" gives Control::Key with the value of
    // KeyCode::W, and "mouse:1" gives Control::MouseButton with 1. The index must be in range when
    // this returns true, because Target uses it on the state arrays without checking.
    bool Control(const Json& j, ScriptedInputBackend::Entry& e) {
        if (!j.is_string()) {
            Error("a control name must be a string, like \"trigger\", \"key:W\" or \"mouse:0\"");
            return false;
        }
        const std::string n = j.get<std::string>();
        using C = ScriptedInputBackend::Control;
        // The comma expression sets both fields and then yields its last operand, true, as the
        // return value.
        if (n == "trigger" || n == "IndexTrigger") return e.control = C::XRButton, e.index = static_cast<int>(XRButton::IndexTrigger), true;
        if (n == "touchpad" || n == "Touchpad") return e.control = C::XRButton, e.index = static_cast<int>(XRButton::Touchpad), true;
        if (n == "back" || n == "Back") return e.control = C::XRButton, e.index = static_cast<int>(XRButton::Back), true;
        // A search from the back that may start only at position 0 is a prefix test: it finds
        // "key:" at the front or nowhere.
        if (n.rfind("key:", 0) == 0) {
            KeyCode k;
            if (!ParseKeyCode(std::string_view(n).substr(4), k) || k == KeyCode::None) {
                Error("unknown key \"" + n.substr(4) + "\"");
                return false;
            }
            e.control = C::Key;
            e.index = static_cast<int>(k);
            return true;
        }
        if (n.rfind("mouse:", 0) == 0) {
            const std::string b = n.substr(6);
            // With three mouse buttons the upper bound is the character '3', so "0", "1" and "2"
            // pass, while "3", "10" and an empty text are refused.
            if (b.size() != 1 || b[0] < '0' || b[0] >= '0' + kMouseButtonCount) {
                Error("unknown mouse button \"" + b + "\" (0, 1 or 2)");
                return false;
            }
            e.control = C::MouseButton;
            e.index = b[0] - '0';
            return true;
        }
        Error("unknown control \"" + n + "\"");
        return false;
    }

    // Fills the first n components of `out`; with n = 2 the z component keeps its value. After a
    // failure the earlier components may already be written, which does no harm because Read then
    // rejects the whole entry.
    bool Floats(const Json& j, int n, Vec3& out, const char* what) {
        if (!j.is_array() || static_cast<int>(j.size()) != n) {
            Error(std::string(what) + " must be an array of " + std::to_string(n) + " numbers");
            return false;
        }
        for (int i = 0; i < n; ++i) {
            if (!j[static_cast<std::size_t>(i)].is_number()) {
                Error(std::string(what) + " must be an array of " + std::to_string(n) + " numbers");
                return false;
            }
            const double v = j[static_cast<std::size_t>(i)].get<double>();
            // The range is checked on the double, since converting a value beyond float's range is
            // undefined behaviour.
            if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) {
                Error(std::string(what) + " holds a number too large for a float");
                return false;
            }
            out[i] = static_cast<float>(v);
        }
        return true;
    }

    // A value that is not a string is treated as an empty name, so it ends in the same error as an
    // unknown hand. `out` is written only on success.
    bool Hand(const Json& j, XRController& out) {
        const std::string n = j.is_string() ? j.get<std::string>() : "";
        if (n == "left" || n == "LTrackedRemote") return out = XRController::LTrackedRemote, true;
        if (n == "right" || n == "RTrackedRemote") return out = XRController::RTrackedRemote, true;
        if (n == "none" || n == "None") return out = XRController::None, true;
        Error("a hand must be \"left\", \"right\" or \"none\"");
        return false;
    }

    // A positive number that fits a float.
    bool Positive(const Json& v, const std::string& key, float& out) {
        // The type test has to come first: get<double>() throws on a value that is not a number.
        if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() <= 0 ||
            v.get<double>() > std::numeric_limits<float>::max()) {
            Error("\"" + key + "\" must be a number above 0 that fits a float");
            return false;
        }
        out = static_cast<float>(v.get<double>());
        return true;
    }

    // A name or a non-empty list of names.
    bool Names(const Json& v, const std::string& key, std::vector<std::string>& out) {
        const auto one = [&](const Json& n) {
            if (!n.is_string() || n.get<std::string>().empty()) return false;
            out.push_back(n.get<std::string>());
            return true;
        };
        // A single string becomes a list of one. In an array the first bad element stops the
        // collecting: ["a", 3, "b"] adds "a", fails at 3 and does not look at "b". An empty array
        // is refused too.
        bool good = v.is_string() ? one(v) : v.is_array() && !v.empty();
        if (v.is_array())
            for (const Json& n : v) good = good && one(n);
        if (!good) Error("\"" + key + "\" must be a name or a list of names");
        return good;
    }

    // Applies the qualifying fields after Read has found the action, because the action decides
    // which of them are allowed. "optional" needs a click and the others need an aim; among those,
    // "tag", "type", "part" and "range" need the nearest mode and "name" needs the object mode.
    bool Modifiers(const std::vector<std::pair<std::string, const Json*>>& mods, ScriptedInputBackend::Entry& e) {
        using A = ScriptedInputBackend::Action;
        using M = ScriptedInputBackend::AimMode;
        ScriptedInputBackend::Aim& a = e.aim;
        bool fireGiven = false, withinGiven = false;
        for (const auto& [key, vp] : mods) {
            const Json& v = *vp;
            if (key == "optional") {
                // Error returns nothing, so the comma with false lets one statement both log and
                // fail.
                if (e.action != A::Click) return Error("\"optional\" belongs to a \"click\" input"), false;
                if (!v.is_boolean()) return Error("\"optional\" must be true or false"), false;
                e.optional = v.get<bool>();
                continue;
            }
            if (e.action != A::Aim) return Error("\"" + key + "\" belongs to an \"aim\" input"), false;
            if (a.mode == M::None) return Error("\"aim\": \"none\" takes no \"" + key + "\""), false;
            const bool nearestOnly = key == "tag" || key == "type" || key == "part" || key == "range";
            if (nearestOnly && a.mode != M::Nearest)
                return Error("\"" + key + "\" belongs to \"aim\": \"nearest\""), false;
            if (key == "name" && a.mode != M::Object) return Error("\"name\" belongs to \"aim\": \"object\""), false;
            if (key == "tag") {
                if (!Names(v, key, a.tags)) return false;
            } else if (key == "type") {
                if (!Names(v, key, a.types)) return false;
                for (const std::string& t : a.types) {
                    // Types are looked up while the script loads, so a wrong name is reported at
                    // once instead of giving an aim that finds nothing. It also means that the
                    // component types must be registered before the script is read.
                    const TypeInfo* info = TypeRegistry::Find(t);
                    if (!info || info->kind != TypeKind::Component) return Error("unknown component type \"" + t + "\""), false;
                }
            } else if (key == "part" || key == "name") {
                if (!v.is_string() || v.get<std::string>().empty())
                    return Error("\"" + key + "\" must name an object"), false;
                (key == "part" ? a.part : a.name) = v.get<std::string>();
            } else if (key == "range") {
                if (!Positive(v, key, a.range)) return false;
            } else if (key == "turnRate") {
                if (!Positive(v, key, a.turnRate)) return false;
            } else if (key == "within") {
                if (!Positive(v, key, a.within)) return false;
                withinGiven = true;
            } else if (key == "fire") {
                if (v.is_string() && v.get<std::string>() == "tap") {
                    // Tapping is a form of firing, so both flags are set: StepAim returns before
                    // it looks at `tap` when `fire` is off.
                    a.fire = a.tap = true;
                } else if (v.is_boolean()) {
                    a.fire = v.get<bool>();
                } else {
                    return Error("\"fire\" must be true, false or \"tap\""), false;
                }
                fireGiven = true;
            }
        }
        // These checks wait until the loop is done because they depend on several fields together,
        // whatever order those came in.
        if (e.action == A::Aim && a.mode == M::Nearest && a.tags.empty() && a.types.empty())
            return Error("\"aim\": \"nearest\" needs a \"tag\" or a \"type\" to look for"), false;
        if (e.action == A::Aim && a.mode == M::Object && a.name.empty())
            return Error("\"aim\": \"object\" needs the object's \"name\""), false;
        if (withinGiven && !(fireGiven && a.fire)) return Error("\"within\" belongs to a firing aim (\"fire\": true)"), false;
        return true;
    }

    // Returns true only for a complete, consistent entry. The loop reads the time and the action
    // but sets "hand" and the modifiers aside, since their meaning depends on the action. When it
    // returns false, `e` may be half filled and must not be used.
    bool Read(const Json& j, ScriptedInputBackend::Entry& e) {
        if (!j.is_object()) {
            Error("an input must be an object like {\"at\": 0.5, \"press\": \"trigger\"}");
            return false;
        }
        using A = ScriptedInputBackend::Action;
        // A bad action value clears `ok` instead of returning, so that the loop can still report a
        // problem in a later field of the same entry.
        bool hasWhen = false, hasAction = false, ok = true;
        const Json* hand = nullptr;
        // Fields that qualify the action rather than being one.
        static constexpr const char* kModifiers[] = {"tag", "type", "part", "name", "range",
                                                     "turnRate", "fire", "within", "optional"};
        // The pointers refer to values inside `j`, which outlives this call.
        std::vector<std::pair<std::string, const Json*>> modifiers;
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            const Json& v = it.value();
            if (key == "at" || key == "frame") {
                if (hasWhen) {
                    Error("give either \"at\" or \"frame\", once");
                    return false;
                }
                hasWhen = true;
                if (key == "at") {
                    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0) {
                        Error("\"at\" must be a number of seconds, 0 or more");
                        return false;
                    }
                    e.at = v.get<double>();
                } else {
                    if (!v.is_number_integer() || v.get<long long>() < 1) {
                        Error("\"frame\" must be a whole number, 1 or more");
                        return false;
                    }
                    // A frame given here is 1 or more, and Poll takes a frame of 0 or more as the
                    // sign that the frame number decides and not the time.
                    e.frame = static_cast<long>(v.get<long long>());
                }
                continue;
            }
            if (key == "hand") {
                // nlohmann::json goes through an object's keys in sorted order, so "hand" is met
                // before "rotation" and can only be judged after the loop.
                hand = &v;
                continue;
            }
            if (std::find_if(std::begin(kModifiers), std::end(kModifiers), [&](const char* m) { return key == m; }) !=
                std::end(kModifiers)) {
                modifiers.emplace_back(key, &v);
                continue;
            }
            static const std::pair<const char*, A> kActions[] = {
                {"press", A::Press},   {"release", A::Release},  {"tap", A::Tap},
                {"controller", A::Controller}, {"rotation", A::Rotation}, {"head", A::Head},
                {"touchpad", A::Touchpad}, {"mouseMove", A::MouseMove}, {"mousePosition", A::MousePosition},
                {"click", A::Click}, {"aim", A::Aim}};
            const auto* found = std::find_if(std::begin(kActions), std::end(kActions),
                                             [&](const auto& a) { return key == a.first; });
            if (found == std::end(kActions)) {
                Error("unknown field \"" + key + "\"");
                return false;
            }
            // An entry holds one action: {"at": 1, "press": "trigger", "release": "back"} is
            // refused at "release".
            if (hasAction) {
                Error("one input per entry: \"" + key + "\" comes after another action");
                return false;
            }
            hasAction = true;
            e.action = found->second;
            switch (e.action) {
                case A::Press:
                case A::Release:
                case A::Tap: ok = Control(v, e) && ok; break;
                case A::Controller: ok = Hand(v, e.controller) && ok; break;
                case A::Rotation:
                // The three numbers are kept as Euler angles; Apply turns them into a quaternion.
                case A::Head: ok = Floats(v, 3, e.vec, key == "head" ? "\"head\"" : "\"rotation\"") && ok; break;
                case A::Touchpad:
                case A::MouseMove:
                case A::MousePosition: ok = Floats(v, 2, e.vec, ("\"" + key + "\"").c_str()) && ok; break;
                case A::Click:
                    if (!v.is_string() || v.get<std::string>().empty()) {
                        Error("\"click\" names a button's object");
                        ok = false;
                    } else {
                        e.name = v.get<std::string>();
                    }
                    break;
                case A::Aim: {
                    const std::string m = v.is_string() ? v.get<std::string>() : "";
                    using M = ScriptedInputBackend::AimMode;
                    if (m == "nearest") e.aim.mode = M::Nearest;
                    else if (m == "object") e.aim.mode = M::Object;
                    else if (m == "none") e.aim.mode = M::None;
                    else {
                        Error("\"aim\" must be \"nearest\", \"object\" or \"none\"");
                        ok = false;
                    }
                    break;
                }
            }
        }
        if (!hasWhen) {
            Error("an input needs \"at\" (seconds) or \"frame\"");
            return false;
        }
        if (!hasAction) {
            Error("an input needs an action (press, release, tap, controller, rotation, head, touchpad, mouseMove, mousePosition, click, aim)");
            return false;
        }
        if (!ok) return false;
        if (!Modifiers(modifiers, e)) return false;
        if (hand) {
            if (e.action != A::Rotation) {
                Error("\"hand\" belongs to a \"rotation\" input");
                return false;
            }
            XRController h;
            if (!Hand(*hand, h)) return false;
            e.controller = h;
        } else if (e.action == A::Rotation) {
            // Without a "hand" the rotation goes to whichever controller is active when the entry
            // is applied, not when the script is loaded.
            e.controller = XRController::Active;
        }
        return ok;
    }
};

}  // namespace

namespace {
ScriptedInputBackend::ClickHandler& ClickHandlerRef() {
    // Built on first use, so the handler can already be set while other static objects are being
    // initialised.
    static ScriptedInputBackend::ClickHandler handler;
    return handler;
}
}  // namespace

void ScriptedInputBackend::SetClickHandler(ClickHandler handler) { ClickHandlerRef() = std::move(handler); }

// The path doubles as the source name in later messages. An empty file yields empty text, which
// FromJson refuses as malformed.
std::unique_ptr<ScriptedInputBackend> ScriptedInputBackend::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("Input script \"{}\" cannot be opened", path);
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return FromJson(ss.str(), path);
}

// Returns null only when the document as a whole cannot be used. An entry with an error is logged
// and left out, and the remaining ones still play.
std::unique_ptr<ScriptedInputBackend> ScriptedInputBackend::FromJson(std::string_view text, std::string_view source) {
    Json doc;
    try {
        doc = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {  // a syntax error, or a number beyond a double's range
        Log::Error("{}: malformed input script: {}", source, e.what());
        return nullptr;
    }
    if (!doc.is_object() || !doc.contains("inputs") || !doc["inputs"].is_array()) {
        Log::Error("{}: an input script is an object with an \"inputs\" array", source);
        return nullptr;
    }
    // An unknown field at the top level is logged but does not stop the script from loading.
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "inputs") Log::Error("{}: unknown field \"{}\" (only \"inputs\")", source, it.key());
    auto backend = std::make_unique<ScriptedInputBackend>();
    Parser p{source};
    const Json& list = doc["inputs"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        p.index = i;
        Entry e;
        e.order = i;
        if (p.Read(list[i], e)) backend->entries_.push_back(e);
    }
    return backend;
}

// The pointer refers into `s`, and the index must already be in range, which Parser::Control sees
// to.
ButtonState* ScriptedInputBackend::Target(InputState& s, Control c, int index) {
    switch (c) {
        case Control::XRButton: return &s.xrButtons[static_cast<std::size_t>(index)];
        case Control::Key: return &s.keys[static_cast<std::size_t>(index)];
        case Control::MouseButton: return &s.mouseButtons[static_cast<std::size_t>(index)];
    }
    return nullptr;
}

// Carries out one due entry on the state. Only a tap leaves work for later, as an item in
// `releases` that the next Poll handles.
void ScriptedInputBackend::Apply(const Entry& e, InputState& s, std::vector<PendingRelease>& releases) {
    switch (e.action) {
        case Action::Press: Target(s, e.control, e.index)->Press(); break;
        case Action::Release: Target(s, e.control, e.index)->Release(); break;
        case Action::Tap:
            // The control stays held until the next Poll. If an earlier press already holds it,
            // the tap adds no new press but still lets it go on that next Poll.
            Target(s, e.control, e.index)->Press();
            releases.push_back({e.control, e.index});
            break;
        case Action::Controller: s.activeController = e.controller; break;
        case Action::Rotation: {
            // Active must be resolved before it is used as an index: its value is 255 and the
            // array has three slots. With no controller active, the rotation lands in the slot for
            // None.
            const XRController c = e.controller == XRController::Active ? s.activeController : e.controller;
            s.controllerRotation[static_cast<std::size_t>(c)] = math::Euler(e.vec);
            break;
        }
        case Action::Head: s.headRotation = math::Euler(e.vec); break;
        // Keeps to the range that InputState promises: (2, -0.5) becomes (1, -0.5).
        case Action::Touchpad: s.touchpad = {math::Clamp(e.vec.x, -1.0f, 1.0f), math::Clamp(e.vec.y, -1.0f, 1.0f)}; break;
        // Adds instead of assigning, so that several moves due in one frame sum up. The numbers
        // are axis units, not pixels.
        case Action::MouseMove: s.mouseAxes += Vec2(e.vec.x, e.vec.y); break;
        case Action::MousePosition: s.mousePosition = {e.vec.x, e.vec.y}; break;
        case Action::Click:
            // Having no handler is an error even for an optional click; "optional" only silences
            // the warning for a click that was not taken.
            if (!ClickHandlerRef())
                Log::Error("Input script: no UI to click \"{}\" in", e.name);
            else if (!ClickHandlerRef()(e.name, e.optional) && !e.optional)
                Log::Warning("Input script: \"{}\" took no click", e.name);
            break;
        case Action::Aim: break;  // Poll starts aims: they outlast the frame
    }
}

namespace {

// The layer that rays pass through: an object there cannot be shot.
constexpr int kIgnoreRaycastLayer = 2;

bool Live(const GameObject& g) { return g.activeInHierarchy() && g.layer() != kIgnoreRaycastLayer; }

// The first active descendant of that name, depth first.
const GameObject* FindPart(const GameObject& g, std::string_view name) {
    // An inactive child is skipped with everything below it, and a child's own name is tested
    // before its descendants. The starting object itself is not tested.
    for (const Transform* c : g.transform().children()) {
        const GameObject& child = c->gameObject();
        if (!child.activeInHierarchy()) continue;
        if (child.name() == name) return &child;
        if (const GameObject* found = FindPart(child, name)) return found;
    }
    return nullptr;
}

// One matching tag or one matching component type is enough. A type also matches components
// derived from it, and components without type information are passed over.
bool Matches(const GameObject& g, const ScriptedInputBackend::Aim& aim) {
    for (const std::string& t : aim.tags)
        if (g.CompareTag(t)) return true;
    if (aim.types.empty()) return false;
    for (const auto& c : g.components()) {
        const TypeInfo* info = TypeRegistry::Of(c.get());
        if (!info) continue;
        for (const std::string& t : aim.types)
            if (info->IsOrDerivesFrom(t)) return true;
    }
    return false;
}

}  // namespace

// Presses or lets up the trigger for the aim. Letting up acts only when aimHoldsTrigger_ is set,
// so an aim that has not been on target leaves a trigger pressed by another entry alone. An aim
// that gets on target while the trigger is already down takes it over, and lets it up when it
// loses the target.
void ScriptedInputBackend::HoldTrigger(InputState& state, bool hold) {
    ButtonState& trigger = state.xrButtons[static_cast<std::size_t>(XRButton::IndexTrigger)];
    if (hold && !trigger.held) trigger.Press();
    if (!hold && aimHoldsTrigger_) trigger.Release();
    aimHoldsTrigger_ = hold;
}

// Replaces the current aim as a whole. The turning itself starts in StepAim, which Poll calls
// later in the same frame unless the new mode is None.
void ScriptedInputBackend::StartAim(const Aim& aim, InputState& state) {
    // The trigger the last aim held comes up unless the new one fires too.
    if (aimHoldsTrigger_ && !aim.fire) HoldTrigger(state, false);
    aim_ = aim;
    hasTarget_ = false;
}

// Finds the world position to aim at. Object mode takes the named object wherever it is, without a
// range or layer test; the other branch searches for the nearest match. `out` counts only when
// this returns true, since a failed search sets it to zero.
bool ScriptedInputBackend::FindTarget(const Vec3& origin, Vec3& out) const {
    if (aim_.mode == AimMode::Object) {
        const GameObject* g = Engine::Get().Find(aim_.name);
        if (!g) return false;
        out = g->transform().position();
        return true;
    }
    struct Search {
        const Aim* aim;
        Vec3 origin;
        // A squared distance, which avoids square roots. With a range of 10 it starts at 100; a
        // match at squared distance 60 lowers it to 60, and farther ones then drop out.
        float best;
        Vec3 point;
        bool found;
    } s{&aim_, origin, aim_.range > 0 ? aim_.range * aim_.range : std::numeric_limits<float>::max(), {0, 0, 0}, false};
    // One pointer captured: the callback fits the function's own buffer, so
    // the search allocates nothing.
    Search* sp = &s;
    Engine::Get().ForEachObject(
        [sp](GameObject* g) {
            if (!Matches(*g, *sp->aim)) return;
            const GameObject* at = sp->aim->part.empty() ? g : FindPart(*g, sp->aim->part);
            if (!at) at = g;  // a candidate without the part is aimed at itself
            // Both the matched object and the part aimed at must be active and on a layer that
            // rays can hit.
            if (!Live(*g) || !Live(*at)) return;
            const Vec3 p = at->transform().position();
            const Vec3 d = p - sp->origin;
            const float d2 = glm::dot(d, d);
            // An equal distance passes, so an object exactly at the range counts, and of two
            // equally near ones the later visited wins.
            if (d2 > sp->best) return;
            sp->best = d2;
            sp->point = p;
            sp->found = true;
        },
        false);
    out = s.point;
    return s.found;
}

// Turns the active controller toward the target by at most one frame's share and, for a firing
// aim, sets the trigger by how close the ray passes. Without a rig, a tracked controller, its
// anchor or a target, it lets go of a trigger it was holding and leaves the rotation as it is.
void ScriptedInputBackend::StepAim(InputState& state, float realDt) {
    hasTarget_ = false;
    XRCameraRig* rig = XRCameraRig::instance();
    const XRController hand = state.activeController;
    Transform* anchor = nullptr;
    if (rig && hand == XRController::LTrackedRemote) anchor = rig->leftHandAnchor.Get();
    if (rig && hand == XRController::RTrackedRemote) anchor = rig->rightHandAnchor.Get();
    if (!anchor) {
        if (aimHoldsTrigger_) HoldTrigger(state, false);
        return;
    }
    // InputSystem moves the rig after the backends have run, so this position does not yet include
    // this frame's poses.
    const Vec3 origin = anchor->position();
    Vec3 point;
    if (!FindTarget(origin, point)) {
        if (aimHoldsTrigger_) HoldTrigger(state, false);
        return;
    }
    hasTarget_ = true;
    target_ = point;
    // The controller's rotation is local to the tracking space the anchor hangs in.
    const Quat space = anchor->parent() ? anchor->parent()->rotation() : kIdentity;
    const Vec3 to = point - origin;
    Quat& rot = state.controllerRotation[static_cast<std::size_t>(hand)];
    // A target at the hand itself gives no direction to look in. The test is on the squared
    // length, so 1e-12 stands for a distance of 0.000001.
    if (glm::dot(to, to) > 1e-12f) {
        // LookRotation works on a world direction, so the inverse of the parent's rotation brings
        // the result into the space that the controller rotation is stored in.
        const Quat wanted = math::Inverse(space) * math::LookRotation(to);
        // Limits the turn per frame: a turn rate of 90 and a frame of 0.02 seconds allow a step of
        // 1.8.
        rot = math::RotateTowards(rot, wanted, aim_.turnRate * realDt);
    }
    if (!aim_.fire) return;
    // Under the aim: in front of the hand and no farther from the ray than `within`.
    const Vec3 ray = space * rot * kForward;
    // Pythagoras gives the squared distance between target and ray. For a point 10 ahead and 1 to
    // the side the squared length is 101 and `along` is 10, so off2 is 1; a `within` of 1.5
    // accepts it, since 1 is at most 2.25.
    const float along = glm::dot(to, ray);
    const float off2 = glm::dot(to, to) - along * along;
    // A target behind the hand can also lie close to the ray's line, so `along` must be positive.
    const bool onTarget = along > 0 && off2 <= aim_.within * aim_.within;
    // Tapping lets the trigger up every other frame, so that a weapon that
    // fires once per press fires again.
    HoldTrigger(state, onTarget && !(aim_.tap && aimHoldsTrigger_));
}

// The order matters: releasing old taps first lets a control be tapped again in this frame, with a
// fresh press. The aim goes last, so it already uses a controller or rotation that an entry set in
// this frame.
void ScriptedInputBackend::Poll(InputState& state, float realDt) {
    ++frame_;
    clock_ += realDt;
    // Taps of the previous frame come up now.
    for (auto& r : releases_) Target(state, r.control, r.index)->Release();
    releases_.clear();
    // Entries stay in file order; each frame applies every entry that has
    // come due, also when an earlier one in the file waits for later.
    for (std::size_t i = next_; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.applied) continue;
        // The small margin lets an entry run when the summed frame times fall a rounding error
        // short of its time. After a long frame several entries can be due together, and they are
        // applied in file order even if their times are not sorted.
        const bool due = e.frame >= 0 ? e.frame <= frame_ : e.at <= clock_ + 1e-9;
        if (!due) continue;
        if (e.action == Action::Aim)
            StartAim(e.aim, state);
        else
            Apply(e, state, releases_);
        // Marks the entry so that it runs once. next_ then skips the finished ones at the front:
        // with entries 0 and 2 done and 1 waiting it stays at 1, and moves on to 3 once 1 is done.
        e.applied = true;
    }
    while (next_ < entries_.size() && entries_[next_].applied) ++next_;
    // Runs on each frame while an aim is set, not only on the frame that started it, so a moving
    // target is followed.
    if (aim_.mode != AimMode::None) StepAim(state, realDt);
}

}  // namespace engine
