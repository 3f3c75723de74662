#pragma once
// An animator controller asset: parameters with defaults, and per layer a
// state machine of states (a clip or a 1-D blend tree), transitions and the
// state behaviours attached to the states. Assets are immutable once loaded
// and shared by every animator that uses them; the file format is described
// in docs/animator-format.md.
#include "engine/anim/StateMachineBehaviour.h"
#include <nlohmann/json_fwd.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    int id = 0;  // Animator::StringToHash(name)
    AnimatorParameterType type = AnimatorParameterType::Bool;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;  // bools and triggers
};

// A parameter's value in an animator (its kind says which field counts).
struct AnimatorValue {
    float f = 0;
    int i = 0;
    bool b = false;
};

// One animation clip as far as the state machine cares: its timing and the
// root velocity it carries (forward speed in m/s along the object's +Z, turn
// rate in degrees/s about +Y).
struct AnimatorClip {
    std::string name;
    float length = 1;
    bool loop = false;
    float forwardSpeed = 0;
    float turnRate = 0;
};

struct AnimatorBlendChild {
    float threshold = 0;
    AnimatorClip clip;
};

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual, Trigger };

struct AnimatorCondition {
    int parameter = -1;  // index into AnimatorController::parameters()
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0;  // float/int comparisons
};

struct AnimatorTransition {
    int from = -1;  // state index, -1 for "any state"
    int to = -1;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;      // normalized time of the source state
    float duration = 0;      // seconds
    float offset = 0;        // normalized start time in the destination
    bool canTransitionToSelf = false;  // any-state transitions only
};

struct AnimatorBehaviourEntry;

struct AnimatorState {
    std::string name;
    int nameHash = 0;
    int fullPathHash = 0;
    AnimatorClip clip;         // when not a blend tree
    bool isBlendTree = false;
    int blendParameter = -1;   // float parameter index
    std::vector<AnimatorBlendChild> children;  // sorted by threshold
    float speed = 1;
    int speedParameter = -1;   // float parameter index, or -1
    std::vector<int> transitions;  // indices into AnimatorLayer::transitions, in file order
    std::vector<std::shared_ptr<const AnimatorBehaviourEntry>> behaviours;
};

struct AnimatorLayer {
    std::string name;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
    std::vector<int> anyStateTransitions;  // indices into transitions
    int entry = -1;  // -1 only when the layer has no states
};

class AnimatorController {
public:
    // Parses a controller. Every problem is logged as one error naming
    // `source` and the place; what can be kept is kept (a bad transition or
    // behaviour is dropped, a bad clip length plays as 1 s). Null only when
    // the text is not a JSON object at all.
    static std::shared_ptr<const AnimatorController> FromJson(std::string_view text, std::string_view source);
    static std::shared_ptr<AnimatorController> FromJsonValue(const nlohmann::json& root, std::string_view source);
    // Loads assets/animators/NAME.json, cached per engine. Null (with one
    // error) when the name is unsafe, the file is missing or unreadable.
    static std::shared_ptr<const AnimatorController> Load(std::string_view name);

    const std::string& name() const { return name_; }
    const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
    const std::vector<AnimatorLayer>& layers() const { return layers_; }
    // Parameter index by id, or -1.
    int FindParameter(int id) const {
        AnimatorParameterType type;
        return FindParameter(id, type);
    }
    // The same, with the parameter's kind from the same table entry. Inline:
    // the zombies set parameters by id at every spawn and state change.
    int FindParameter(int id, AnimatorParameterType& type) const {
        if (parameterTable_.empty()) return -1;
        const std::size_t mask = parameterTable_.size() - 1;
        for (std::size_t i = ParameterSlot(id, mask);; i = (i + 1) & mask) {
            const ParameterEntry& e = parameterTable_[i];
            if (e.index < 0) return -1;
            if (e.id == id) {
                type = e.type;
                return e.index;
            }
        }
    }
    // Every parameter's default, in parameter order: an animator's reset copies it.
    const std::vector<AnimatorValue>& defaults() const { return defaults_; }
    // State index in the layer by name hash, or -1.
    int FindState(int layer, int nameHash) const;
    // Makes the behaviours of one state for one animator, fields applied and
    // OnCreate called. Behaviour types are reflection records derived from
    // StateMachineBehaviour:
    //   SHAMBLE_RECORD(AttackStateNotifier) {
    //       t.Base<engine::StateMachineBehaviour>();
    //       SHAMBLE_FIELD(playbackTimeMark);
    //   }
    void MakeBehaviours(const AnimatorState& state, std::vector<std::shared_ptr<StateMachineBehaviour>>& out) const;

private:
    std::string name_;
    std::vector<AnimatorParameter> parameters_;
    std::vector<std::pair<int, int>> parameterIndex_;  // (id, index), sorted by id
    // The same pairs, with each parameter's kind, in an open-addressed table
    // at most half full (empty slots hold index -1): the controllers set
    // parameters at every spawn and every frame, so the look-up is one probe
    // as a rule and reads one entry.
    struct ParameterEntry {
        int id = 0;
        int index = -1;
        AnimatorParameterType type = AnimatorParameterType::Bool;
    };
    std::vector<ParameterEntry> parameterTable_;
    std::vector<AnimatorValue> defaults_;
    static std::size_t ParameterSlot(int id, std::size_t mask) {
        // The ids are FNV hashes already; folding the high half in spreads
        // ids that differ only there.
        const auto h = static_cast<std::uint32_t>(id);
        return static_cast<std::size_t>(h ^ (h >> 16)) & mask;
    }
    // The table and the defaults, once the parameters are read.
    void BuildParameterTable();
    std::vector<AnimatorLayer> layers_;
    friend class AnimatorControllerParser;
};

}  // namespace engine
