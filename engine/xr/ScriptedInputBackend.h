#pragma once
// Plays a timed list of inputs from a JSON file (docs/input-script.md): for
// tests and for `shamble play --input FILE`. Times are real seconds since
// the script began (the first poll counts as that frame's time) or frame
// numbers (1 = the first polled frame). An entry is applied in the first
// frame whose time has reached it; entries of the same moment apply in file
// order.
#include "engine/xr/InputBackend.h"
#include "engine/xr/InputState.h"
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class ScriptedInputBackend : public InputBackend {
public:
    enum class Control : std::uint8_t { XRButton, Key, MouseButton };
    enum class Action : std::uint8_t { Press, Release, Tap, Controller, Rotation, Head, Touchpad, MouseMove, MousePosition, Click, Aim };
    enum class AimMode : std::uint8_t { None, Nearest, Object };

    // What an "aim" entry holds on to until the next aim entry replaces it.
    struct Aim {
        AimMode mode = AimMode::None;
        std::vector<std::string> tags;   // Nearest: objects with one of these tags...
        std::vector<std::string> types;  // ...or a component of one of these registered types
        std::string part;                // Nearest: the descendant aimed at ("" = the object itself)
        std::string name;                // Object: the object's name or path
        float range = 0;                 // Nearest: farthest distance from the hand; 0 = any
        float turnRate = 360;            // degrees a second the hand turns at most
        bool fire = false;               // hold the trigger while the target is under the aim
        bool tap = false;                // fire by pressing and letting go in turn (one-shot weapons)
        float within = 0.1f;             // how near the ray must pass the target to fire
    };

    struct Entry {
        double at = 0;    // seconds, when frame < 0
        long frame = -1;  // frame number, when >= 0
        Action action = Action::Press;
        Control control = Control::XRButton;
        int index = 0;  // button, key or mouse button
        XRController controller = XRController::None;  // Controller; Rotation's hand (None: active)
        Vec3 vec{0, 0, 0};
        std::string name;       // Click: the button's object name
        bool optional = false;  // Click: a button that is not up is skipped quietly
        Aim aim;
        std::size_t order = 0;  // place in the file
        bool applied = false;
    };

    // Reads a script file. Null after an error that leaves nothing to play
    // (missing or malformed file); entries with errors are logged and
    // skipped, the rest are played.
    static std::unique_ptr<ScriptedInputBackend> LoadFile(const std::string& path);
    // The same from text; `source` names it in messages.
    ScriptedInputBackend() { releases_.reserve(8); }
    static std::unique_ptr<ScriptedInputBackend> FromJson(std::string_view text, std::string_view source = "<script>");

    void Poll(InputState& state, float realDt) override;

    // What a "click" entry does: the UI layer, above this one, installs a
    // function that clicks a button by the name of its object (headless play
    // has no pointer to aim at menus). Without one, clicks are reported.
    // `ifShown`: a button that is not up is no fault (an optional click).
    using ClickHandler = std::function<bool(std::string_view name, bool ifShown)>;
    static void SetClickHandler(ClickHandler handler);

    bool finished() const { return next_ >= entries_.size() && releases_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }
    double clock() const { return clock_; }
    // The aim that holds now (mode None when nothing is aimed at).
    const Aim& aim() const { return aim_; }
    // Whether the aim has a target in this frame, and where it is.
    bool hasAimTarget() const { return hasTarget_; }
    Vec3 aimTarget() const { return target_; }
    long frame() const { return frame_; }

private:
    struct PendingRelease {
        Control control;
        int index;
    };
    static void Apply(const Entry& e, InputState& state, std::vector<PendingRelease>& releases);
    static ButtonState* Target(InputState& state, Control c, int index);
    void StartAim(const Aim& aim, InputState& state);
    void StepAim(InputState& state, float realDt);
    bool FindTarget(const Vec3& origin, Vec3& out) const;
    void HoldTrigger(InputState& state, bool hold);

    std::vector<Entry> entries_;
    std::vector<PendingRelease> releases_;  // taps, released on the next frame
    std::size_t next_ = 0;
    double clock_ = 0;
    long frame_ = 0;
    Aim aim_;
    bool hasTarget_ = false;
    Vec3 target_{0, 0, 0};
    bool aimHoldsTrigger_ = false;  // the trigger is down because the aim fires
};

}  // namespace engine
