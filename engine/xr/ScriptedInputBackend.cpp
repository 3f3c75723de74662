#include "engine/xr/ScriptedInputBackend.h"

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include <nlohmann/json.hpp>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace engine {

namespace {

using Json = nlohmann::json;

struct Parser {
    std::string_view source;
    std::size_t index = 0;
    int errors = 0;

    void Error(const std::string& what) {
        ++errors;
        Log::Error("{}: inputs[{}]: {}", source, index, what);
    }

    bool Control(const Json& j, ScriptedInputBackend::Entry& e) {
        if (!j.is_string()) {
            Error("a control name must be a string, like \"trigger\", \"key:W\" or \"mouse:0\"");
            return false;
        }
        const std::string n = j.get<std::string>();
        using C = ScriptedInputBackend::Control;
        if (n == "trigger" || n == "IndexTrigger") return e.control = C::XRButton, e.index = static_cast<int>(XRButton::IndexTrigger), true;
        if (n == "touchpad" || n == "Touchpad") return e.control = C::XRButton, e.index = static_cast<int>(XRButton::Touchpad), true;
        if (n == "back" || n == "Back") return e.control = C::XRButton, e.index = static_cast<int>(XRButton::Back), true;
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
            if (!std::isfinite(v)) {
                Error(std::string(what) + " holds a number that is not finite");
                return false;
            }
            out[i] = static_cast<float>(v);
        }
        return true;
    }

    bool Hand(const Json& j, XRController& out) {
        const std::string n = j.is_string() ? j.get<std::string>() : "";
        if (n == "left" || n == "LTrackedRemote") return out = XRController::LTrackedRemote, true;
        if (n == "right" || n == "RTrackedRemote") return out = XRController::RTrackedRemote, true;
        if (n == "none" || n == "None") return out = XRController::None, true;
        Error("a hand must be \"left\", \"right\" or \"none\"");
        return false;
    }

    bool Read(const Json& j, ScriptedInputBackend::Entry& e) {
        if (!j.is_object()) {
            Error("an input must be an object like {\"at\": 0.5, \"press\": \"trigger\"}");
            return false;
        }
        using A = ScriptedInputBackend::Action;
        bool hasWhen = false, hasAction = false, ok = true;
        const Json* hand = nullptr;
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
                    e.frame = static_cast<long>(v.get<long long>());
                }
                continue;
            }
            if (key == "hand") {
                hand = &v;
                continue;
            }
            static const std::pair<const char*, A> kActions[] = {
                {"press", A::Press},   {"release", A::Release},  {"tap", A::Tap},
                {"controller", A::Controller}, {"rotation", A::Rotation}, {"head", A::Head},
                {"touchpad", A::Touchpad}, {"mouseMove", A::MouseMove}, {"mousePosition", A::MousePosition},
                {"click", A::Click}};
            const auto* found = std::find_if(std::begin(kActions), std::end(kActions),
                                             [&](const auto& a) { return key == a.first; });
            if (found == std::end(kActions)) {
                Error("unknown field \"" + key + "\"");
                return false;
            }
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
            }
        }
        if (!hasWhen) {
            Error("an input needs \"at\" (seconds) or \"frame\"");
            return false;
        }
        if (!hasAction) {
            Error("an input needs an action (press, release, tap, controller, rotation, head, touchpad, mouseMove, mousePosition, click)");
            return false;
        }
        if (hand) {
            if (e.action != A::Rotation) {
                Error("\"hand\" belongs to a \"rotation\" input");
                return false;
            }
            XRController h;
            if (!Hand(*hand, h)) return false;
            e.controller = h;
        } else if (e.action == A::Rotation) {
            e.controller = XRController::Active;
        }
        return ok;
    }
};

}  // namespace

namespace {
ScriptedInputBackend::ClickHandler& ClickHandlerRef() {
    static ScriptedInputBackend::ClickHandler handler;
    return handler;
}
}  // namespace

void ScriptedInputBackend::SetClickHandler(ClickHandler handler) { ClickHandlerRef() = std::move(handler); }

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

std::unique_ptr<ScriptedInputBackend> ScriptedInputBackend::FromJson(std::string_view text, std::string_view source) {
    Json doc;
    try {
        doc = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        Log::Error("{}: malformed input script: {}", source, e.what());
        return nullptr;
    }
    if (!doc.is_object() || !doc.contains("inputs") || !doc["inputs"].is_array()) {
        Log::Error("{}: an input script is an object with an \"inputs\" array", source);
        return nullptr;
    }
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

ButtonState* ScriptedInputBackend::Target(InputState& s, Control c, int index) {
    switch (c) {
        case Control::XRButton: return &s.xrButtons[static_cast<std::size_t>(index)];
        case Control::Key: return &s.keys[static_cast<std::size_t>(index)];
        case Control::MouseButton: return &s.mouseButtons[static_cast<std::size_t>(index)];
    }
    return nullptr;
}

void ScriptedInputBackend::Apply(const Entry& e, InputState& s, std::vector<PendingRelease>& releases) {
    switch (e.action) {
        case Action::Press: Target(s, e.control, e.index)->Press(); break;
        case Action::Release: Target(s, e.control, e.index)->Release(); break;
        case Action::Tap:
            Target(s, e.control, e.index)->Press();
            releases.push_back({e.control, e.index});
            break;
        case Action::Controller: s.activeController = e.controller; break;
        case Action::Rotation: {
            const XRController c = e.controller == XRController::Active ? s.activeController : e.controller;
            s.controllerRotation[static_cast<std::size_t>(c)] = math::Euler(e.vec);
            break;
        }
        case Action::Head: s.headRotation = math::Euler(e.vec); break;
        case Action::Touchpad: s.touchpad = {math::Clamp(e.vec.x, -1.0f, 1.0f), math::Clamp(e.vec.y, -1.0f, 1.0f)}; break;
        case Action::MouseMove: s.mouseAxes += Vec2(e.vec.x, e.vec.y); break;
        case Action::MousePosition: s.mousePosition = {e.vec.x, e.vec.y}; break;
        case Action::Click:
            if (!ClickHandlerRef())
                Log::Error("Input script: no UI to click \"{}\" in", e.name);
            else if (!ClickHandlerRef()(e.name))
                Log::Warning("Input script: \"{}\" took no click", e.name);
            break;
    }
}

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
        const bool due = e.frame >= 0 ? e.frame <= frame_ : e.at <= clock_ + 1e-9;
        if (!due) continue;
        Apply(e, state, releases_);
        e.applied = true;
    }
    while (next_ < entries_.size() && entries_[next_].applied) ++next_;
}

}  // namespace engine
