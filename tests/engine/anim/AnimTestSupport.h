#pragma once
// Shared pieces of the animation tests: a behaviour that writes every call
// into a trace, and a helper that builds a controller from JSON text.
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include <string>
#include <vector>

namespace anim_test {

struct TraceEntry {
    std::string what;    // "Tag:enter", "Tag:update", "Tag:exit"
    float normalizedTime;
    bool inTransition;
};

inline std::vector<TraceEntry>* gTrace = nullptr;

// Records every call, tagged with its `tag` field.
class TraceBehaviour : public engine::StateMachineBehaviour {
public:
    std::string tag = "?";
    int calls = 0;
    void Rec(const char* what, engine::Animator& a, const engine::AnimatorStateInfo& info, int layer) {
        ++calls;
        if (gTrace) gTrace->push_back({tag + ":" + what, info.normalizedTime, a.IsInTransition(layer)});
    }
    void OnStateEnter(engine::Animator& a, const engine::AnimatorStateInfo& i, int l) override { Rec("enter", a, i, l); }
    void OnStateUpdate(engine::Animator& a, const engine::AnimatorStateInfo& i, int l) override { Rec("update", a, i, l); }
    void OnStateExit(engine::Animator& a, const engine::AnimatorStateInfo& i, int l) override { Rec("exit", a, i, l); }
};

inline std::shared_ptr<const engine::AnimatorController> Controller(const std::string& json, const char* source = "test") {
    return engine::AnimatorController::FromJson(json, source);
}

inline std::vector<std::string> Names(const std::vector<TraceEntry>& t) {
    std::vector<std::string> out;
    for (auto& e : t) out.push_back(e.what);
    return out;
}

}  // namespace anim_test
