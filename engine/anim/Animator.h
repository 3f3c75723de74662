#pragma once
// Animator: runs an animator controller's state machines on an object.
//
// Once per frame (Animate phase, only while enabled on an active object):
// per layer, transitions are evaluated; the current state (and, during a
// transition, the destination too) advances by scaled time; the states'
// behaviours get their calls; then layer 0's root displacement goes to the
// object's IAnimatorMoveHandler components, or moves the object when it has
// none (and applyRootMotion is set).
//
// Disabling the component pauses it. Deactivating the object resets it:
// parameters back to their defaults and every layer back to its entry state,
// entered afresh on the next update (unless keepAnimatorStateOnDisable).
#include "engine/anim/AnimatorController.h"
#include "engine/anim/HumanBodyBones.h"
#include "engine/anim/ParameterHash.h"
#include "engine/core/Component.h"
#include "engine/core/Types.h"
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class IAnimatorMoveHandler;

class Transform;

enum class AnimatorCullingMode { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };

class Animator : public Component {
public:
    Animator();
    ~Animator() override;

    // Editor fields.
    std::string controllerName;  // loaded from assets/animators/ when the animator is created
    bool applyRootMotion = true;
    bool keepAnimatorStateOnDisable = false;
    AnimatorCullingMode cullingMode = AnimatorCullingMode::AlwaysAnimate;
    float speed = 1;  // multiplies every layer's playback
    std::vector<HumanBoneBinding> humanBones;

    // The id that every *ById call takes (engine/anim/ParameterHash.h).
    static constexpr int StringToHash(std::string_view name) { return AnimatorHash(name); }

    // Assigning a controller (or none) resets the animator and makes fresh
    // behaviour instances.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    // Loads by name; an unknown name logs an error and leaves no controller.
    bool SetController(std::string_view name);
    const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }
    bool hasController() const { return controller_ != nullptr; }

    // Parameters. A parameter the controller lacks (or of another kind) is
    // ignored on write and reads as false / 0.
    void SetBool(std::string_view name, bool v) { SetBool(StringToHash(name), v); }
    void SetBool(int id, bool v);
    bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }
    bool GetBool(int id) const;
    void SetFloat(std::string_view name, float v) { SetFloat(StringToHash(name), v); }
    void SetFloat(int id, float v);
    float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
    float GetFloat(int id) const;
    void SetInteger(std::string_view name, int v) { SetInteger(StringToHash(name), v); }
    void SetInteger(int id, int v);
    int GetInteger(std::string_view name) const { return GetInteger(StringToHash(name)); }
    int GetInteger(int id) const;
    // A trigger stays set until a transition consumes it or it is reset.
    void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }
    void SetTrigger(int id);
    void ResetTrigger(std::string_view name) { ResetTrigger(StringToHash(name)); }
    void ResetTrigger(int id);
    bool HasParameter(int id) const;

    // State queries. During a transition the current state is the source and
    // the next state the destination.
    int layerCount() const;
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    bool IsInTransition(int layer) const;
    bool HasState(int layer, int stateHash) const;

    // Starts a transition of `duration` seconds to the state (by name or hash)
    // on the next update; the state starts at normalizedTime. Layer -1 is 0.
    // A transition already under way is completed first.
    void CrossFade(std::string_view state, float duration, int layer = -1, float normalizedTime = 0) {
        CrossFade(StringToHash(state), duration, layer, normalizedTime);
    }
    void CrossFade(int stateHash, float duration, int layer = -1, float normalizedTime = 0);
    void Play(std::string_view state, int layer = -1, float normalizedTime = 0) { CrossFade(state, 0, layer, normalizedTime); }

    // Parameters back to their defaults, every layer back to its entry state.
    void Rebind();

    // Root displacement of the last update, in world space.
    const Vec3& deltaPosition() const { return deltaPosition_; }
    const Quat& deltaRotation() const { return deltaRotation_; }
    // World velocity of the last update's root displacement.
    Vec3 velocity() const { return lastDt_ > 0 ? deltaPosition_ / lastDt_ : Vec3(0); }

    // The transform declared for the bone, or null.
    Transform* GetBoneTransform(HumanBodyBones bone) const;

    // The first behaviour instance of type T in any state of any layer, or null.
    template <class T>
    T* GetBehaviour() const {
        for (auto& l : layers_)
            for (auto& st : l.behaviours)
                for (auto& b : st)
                    if (T* t = dynamic_cast<T*>(b.get())) return t;
        return nullptr;
    }
    template <class T>
    void GetBehaviours(std::vector<T*>& out) const {
        for (auto& l : layers_)
            for (auto& st : l.behaviours)
                for (auto& b : st)
                    if (T* t = dynamic_cast<T*>(b.get())) out.push_back(t);
    }

    // One update by dt seconds (the engine calls it with scaled frame time).
    void Advance(float dt);

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;

private:
    struct Playback {
        int state = -1;
        double normalizedTime = 0;
        double previousTime = 0;  // at the previous update, for exit-time crossings
        float lastDelta = 0;       // root values of this update
        float lastTurn = 0;
    };
    struct LayerRun {
        Playback current, next;
        bool started = false;
        bool inTransition = false;
        float elapsed = 0, duration = 0;
        bool pendingCrossFade = false;
        int crossFadeState = -1;
        float crossFadeDuration = 0, crossFadeTime = 0;
        // Behaviour instances per state of the layer.
        std::vector<std::vector<std::shared_ptr<StateMachineBehaviour>>> behaviours;
    };
    using Value = AnimatorValue;

    // The parameter's index when it has the wanted kind (a trigger also
    // reads as a bool), else -1.
    int ParamIndex(int id, AnimatorParameterType want, bool forRead) const {
        if (!controller_) return -1;
        AnimatorParameterType type;
        const int idx = controller_->FindParameter(id, type);
        if (idx < 0 || type == want) return idx;
        return OtherKind(idx, type, want, forRead);
    }
    int OtherKind(int idx, AnimatorParameterType type, AnimatorParameterType want, bool forRead) const;
    void ResetRuntime();
    void ResetParameters();
    bool AdvanceLayer(int layerIndex, float dt, Vec3& rootForward, float& rootTurn);
    bool Conditions(const AnimatorTransition& t) const;
    bool ExitTimeReached(const AnimatorLayer& layer, const AnimatorTransition& t, const Playback& p) const;
    void StartTransition(int layerIndex, int to, float duration, float offset);
    void Step(const AnimatorLayer& layer, Playback& p, float dt);
    AnimatorStateInfo Info(const AnimatorLayer& layer, const Playback& p) const;
    // Calls fn on every behaviour of the state; false when the animator was
    // reset, re-assigned, disabled or destroyed from inside a callback.
    template <class Fn>
    bool CallBehaviours(int layerIndex, const Playback& p, Fn fn) {
        // Most states have none: no call for them.
        return layers_[layerIndex].behaviours[p.state].empty() || CallEachBehaviour(layerIndex, p, fn);
    }
    template <class Fn>
    bool CallEachBehaviour(int layerIndex, const Playback& p, Fn fn);
    void ApplyRoot(const Vec3& localForward, float turnDegrees);
    // The object's root-motion handlers, looked up again only when its
    // components changed since the last look-up.
    void FindMoveHandlers();
    // One level of AnimService's prefetch ahead of the update: 0 the
    // animator, 1 its parameter and layer lists and its object, 2 its
    // transform, states' behaviour lists and root-motion handlers, 3 the
    // transform's parent and the current states' behaviours.
    static constexpr int kPrefetchLevels = 4;
    void Prefetch(int level) const;

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<Value> values_;
    // Parameters already reported as used with the wrong kind (one warning each).
    mutable std::vector<bool> kindWarned_;
    std::vector<LayerRun> layers_;
    // Behaviours replaced while a callback of theirs runs live until the update ends.
    std::vector<std::vector<LayerRun>> retired_;
    std::uint32_t epoch_ = 0;
    int updating_ = 0;
    Vec3 deltaPosition_{0};
    Quat deltaRotation_{1, 0, 0, 0};
    // The object's root-motion handlers, looked up again only when its
    // components change (the look-up is a cast of every component).
    struct MoveHandler {
        Ref<Component> component;
        IAnimatorMoveHandler* handler;
    };
    std::vector<MoveHandler> moveHandlers_;
    std::uint32_t moveHandlersVersion_ = ~0u;
    float lastDt_ = 0;
    int serviceIndex_ = -1;
    friend class AnimService;
};

}  // namespace engine
