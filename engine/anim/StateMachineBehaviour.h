#pragma once
// Game code attached to the states of an animator controller. The animator
// calls a state's behaviours when the state is entered, once per animator
// update while it plays (also while it blends in or out of a transition), and
// when it is left. Each animator owns its own instances, made when its
// controller is assigned, so per-zombie counters never leak between zombies.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Animator;

struct AnimatorStateInfo {
    int nameHash = 0;            // Animator::StringToHash of the state name
    int fullPathHash = 0;        // hash of "Layer.State"
    float normalizedTime = 0;    // 0 at the start, 1 at the end of the first loop, 2 after the second...
    float length = 0;            // seconds of one loop at speed 1
    float speed = 0;             // state speed times its multiplier parameter
    bool loop = false;
    bool IsName(std::string_view stateName) const;
};

class StateMachineBehaviour {
public:
    virtual ~StateMachineBehaviour() = default;
    // Once per instance, after the asset's fields have been applied.
    virtual void OnCreate() {}
    virtual void OnStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*info*/, int /*layerIndex*/) {}
    virtual void OnStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*info*/, int /*layerIndex*/) {}
    virtual void OnStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*info*/, int /*layerIndex*/) {}
    // Registered type name, as written in controller files.
    const std::string& typeName() const { return typeName_; }

private:
    friend class AnimatorController;
    std::string typeName_;
};

}  // namespace engine
