/*
 * Runs a controller's state machine for one object: parameters, one playback per layer, blends
 * between two states, behaviour callbacks and root motion. The controller asset is shared and
 * constant, while values_ and layers_ hold this animator's own state, indexed in step with the
 * asset's parameters, layers and states. Advance drives it all: it runs the layers in order, then
 * hands the motion of layer 0 to ApplyRoot. Callbacks may disable, rebind or re-equip the animator
 * in the middle of an update, so epoch_ and the false results passed up from CallEachBehaviour end
 * the pass as soon as that happens.
 */
#include "engine/anim/Animator.h"

#include "engine/anim/AnimService.h"
#include "engine/anim/AnimatorMoveHandler.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Prefetch.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include <algorithm>
#include <cmath>

namespace engine {

// The names are indexed by the enum's value, so the bone list must stay in the enum's order.
// LastBone itself and values outside the range give "?".
const char* ToString(HumanBodyBones bone) {
#define SHAMBLE_HUMAN_BONE_NAME(name) #name,
    static const char* const names[] = {SHAMBLE_HUMAN_BONES(SHAMBLE_HUMAN_BONE_NAME)};
#undef SHAMBLE_HUMAN_BONE_NAME
    const int i = static_cast<int>(bone);
    return i >= 0 && i < static_cast<int>(HumanBodyBones::LastBone) ? names[i] : "?";
}

Animator::Animator() = default;
Animator::~Animator() = default;

// ---------------------------------------------------------------- controller

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    // A behaviour may assign a controller from inside its own callback; its
    // instance must outlive that call.
    if (updating_ > 0 && !layers_.empty()) retired_.push_back(std::move(layers_));
    layers_.clear();
    controller_ = std::move(controller);
    // Keep the name field in step, so that a copy of this object loads the
    // same asset; a controller made in code has no name to copy.
    controllerName.clear();
    // The name is kept only if the cache holds this very controller under it. One made in code
    // that merely shares a name with a loaded asset must not be copied as that asset.
    if (controller_)
        if (auto* s = Engine::Get().FindService<AnimService>())
            if (auto it = s->controllers.find(controller_->name()); it != s->controllers.end() && it->second == controller_)
                controllerName = controller_->name();
    values_.clear();
    kindWarned_.clear();
    if (controller_) {
        // One slot per parameter, and one list of behaviours per state. The slots get their
        // defaults in the Rebind at the end, which must come after this sizing.
        values_.resize(controller_->parameters().size());
        kindWarned_.assign(values_.size(), false);
        layers_.resize(controller_->layers().size());
        for (std::size_t li = 0; li < layers_.size(); ++li) {
            const AnimatorLayer& layer = controller_->layers()[li];
            layers_[li].behaviours.resize(layer.states.size());
            for (std::size_t si = 0; si < layer.states.size(); ++si)
                controller_->MakeBehaviours(layer.states[si], layers_[li].behaviours[si]);
        }
    }
    Rebind();
}

// If the load gives null, the animator is left without a controller rather than keeping its former
// one.
bool Animator::SetController(std::string_view name) {
    auto c = AnimatorController::Load(name);
    SetController(c);
    return c != nullptr;
}

// Goes back to the default parameters and the entry states without calling OnStateExit; each layer
// enters its entry state afresh on its next update. The new epoch tells a callback loop in
// progress that its state is gone. The behaviour instances stay.
void Animator::Rebind() {
    ++epoch_;
    ResetParameters();
    ResetRuntime();
}

// The copy has no bounds check: the controller's defaults must not outnumber its parameters, by
// which values_ is sized.
void Animator::ResetParameters() {
    if (!controller_) return;
    const std::vector<Value>& defaults = controller_->defaults();
    std::copy(defaults.begin(), defaults.end(), values_.begin());
}

// Without a controller there are no layers, so controller_ is not dereferenced. The current state
// is set to the entry at once, so queries made before the first update already name it.
void Animator::ResetRuntime() {
    for (std::size_t li = 0; li < layers_.size(); ++li) {
        LayerRun& r = layers_[li];
        r.current = Playback{};
        r.current.state = controller_->layers()[li].entry;
        r.next = Playback{};
        r.started = false;
        r.inTransition = false;
        r.elapsed = r.duration = 0;
        r.pendingCrossFade = false;
    }
    deltaPosition_ = Vec3(0);
    deltaRotation_ = kIdentity;
}

// ---------------------------------------------------------------- parameters

int Animator::OtherKind(int idx, AnimatorParameterType type, AnimatorParameterType want, bool forRead) const {
    // A trigger reads like a bool.
    if (forRead && want == AnimatorParameterType::Bool && type == AnimatorParameterType::Trigger) return idx;
    // Code and asset disagree on the kind: as good as missing, but worth one
    // warning, since it silently switches a behaviour off.
    if (!kindWarned_[idx]) {
        kindWarned_[idx] = true;
        // Indexed by the parameter type's value, so the order must match the enum.
        static const char* const kinds[] = {"float", "int", "bool", "trigger"};
        Log::Warning("Animator on \"{}\": parameter \"{}\" of controller \"{}\" is a {}, used as a {}; ignored", name(),
                     controller_->parameters()[idx].name, controller_->name(), kinds[static_cast<int>(type)],
                     kinds[static_cast<int>(want)]);
    }
    // The setters and getters below take a negative index as no parameter: a set does nothing, a
    // get gives 0 or false.
    return -1;
}

// Out of line: one copy of each serves every caller, which keeps the code a
// spawn runs through small.
void Animator::SetBool(int id, bool v) {
    if (const int i = ParamIndex(id, AnimatorParameterType::Bool, false); i >= 0) values_[i].b = v;
}
bool Animator::GetBool(int id) const {
    const int i = ParamIndex(id, AnimatorParameterType::Bool, true);
    return i >= 0 && values_[i].b;
}
// A NaN or infinite value is stored as 0, since it would otherwise spread through blend weights
// and speeds into the playback time.
void Animator::SetFloat(int id, float v) {
    if (const int i = ParamIndex(id, AnimatorParameterType::Float, false); i >= 0) values_[i].f = std::isfinite(v) ? v : 0.0f;
}
float Animator::GetFloat(int id) const {
    const int i = ParamIndex(id, AnimatorParameterType::Float, true);
    return i >= 0 ? values_[i].f : 0.0f;
}
void Animator::SetInteger(int id, int v) {
    if (const int i = ParamIndex(id, AnimatorParameterType::Int, false); i >= 0) values_[i].i = v;
}
int Animator::GetInteger(int id) const {
    const int i = ParamIndex(id, AnimatorParameterType::Int, true);
    return i >= 0 ? values_[i].i : 0;
}
// The trigger stays set across frames until a transition that tests it fires, ResetTrigger clears
// it or a Rebind restores the defaults.
void Animator::SetTrigger(int id) {
    if (const int i = ParamIndex(id, AnimatorParameterType::Trigger, false); i >= 0) values_[i].b = true;
}
void Animator::ResetTrigger(int id) {
    if (const int i = ParamIndex(id, AnimatorParameterType::Trigger, false); i >= 0) values_[i].b = false;
}
// Tells only that the name exists, whatever its kind.
bool Animator::HasParameter(int id) const { return controller_ && controller_->FindParameter(id) >= 0; }

// ---------------------------------------------------------------- queries

int Animator::layerCount() const { return controller_ ? static_cast<int>(controller_->layers().size()) : 0; }

namespace {
struct Motion {
    float length = 1, forward = 0, turn = 0;
    bool loop = false;
};

// Gives the length, speeds and loop flag a state has right now. A blend tree mixes the two
// children around the blend value: with thresholds 0, 2 and 4 and a value of 3, a is 1, b is 2 and
// w is 0.5, so lengths 1 and 2 give 1.5. Values beyond either end use the end child alone.
Motion MotionOf(const AnimatorState& s, float blendValue) {
    Motion m;
    if (!s.isBlendTree) {
        m.length = s.clip.length;
        m.forward = s.clip.forwardSpeed;
        m.turn = s.clip.turnRate;
        m.loop = s.clip.loop;
        return m;
    }
    const auto& c = s.children;  // never empty for a blend tree, sorted by threshold
    std::size_t a = 0, b = 0;
    float w = 0;
    if (blendValue <= c.front().threshold) {
        a = b = 0;
    } else if (blendValue >= c.back().threshold) {
        a = b = c.size() - 1;
    } else {
        while (b + 1 < c.size() && c[b + 1].threshold <= blendValue) ++b;
        // The value is below the last threshold here, so the child after a exists.
        a = b;
        b = a + 1;
        const float span = c[b].threshold - c[a].threshold;
        w = span > 0 ? (blendValue - c[a].threshold) / span : 0.0f;
    }
    const AnimatorClip& ca = c[a].clip;
    const AnimatorClip& cb = c[b].clip;
    m.length = ca.length + (cb.length - ca.length) * w;
    m.forward = ca.forwardSpeed + (cb.forwardSpeed - ca.forwardSpeed) * w;
    m.turn = ca.turnRate + (cb.turnRate - ca.turnRate) * w;
    // A flag cannot be mixed, so the nearer child decides; at exactly 0.5 it is the upper one.
    m.loop = w < 0.5f ? ca.loop : cb.loop;
    return m;
}
}  // namespace

// An index outside the layer, such as the negative entry of a layer without one, gives a default
// info. The speed covers the state and its speed parameter, not the animator's own speed.
AnimatorStateInfo Animator::Info(const AnimatorLayer& layer, const Playback& p) const {
    AnimatorStateInfo info;
    if (p.state < 0 || p.state >= static_cast<int>(layer.states.size())) return info;
    const AnimatorState& s = layer.states[p.state];
    Motion m = MotionOf(s, s.blendParameter >= 0 ? values_[s.blendParameter].f : 0.0f);
    info.nameHash = s.nameHash;
    info.fullPathHash = s.fullPathHash;
    info.normalizedTime = static_cast<float>(p.normalizedTime);
    info.length = m.length;
    info.speed = s.speed * (s.speedParameter >= 0 ? values_[s.speedParameter].f : 1.0f);
    info.loop = m.loop;
    return info;
}

// During a blend this is still the state being left; the target is reported by
// GetNextAnimatorStateInfo until the blend ends.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (!controller_ || layer < 0 || layer >= layerCount()) return {};
    return Info(controller_->layers()[layer], layers_[layer].current);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    if (!controller_ || layer < 0 || layer >= layerCount() || !layers_[layer].inTransition) return {};
    return Info(controller_->layers()[layer], layers_[layer].next);
}

bool Animator::IsInTransition(int layer) const {
    return controller_ && layer >= 0 && layer < layerCount() && layers_[layer].inTransition;
}

bool Animator::HasState(int layer, int stateHash) const { return controller_ && controller_->FindState(layer, stateHash) >= 0; }

// Only notes the request; AdvanceLayer starts it when it next reaches this layer. A second call
// before that replaces the first, and a Rebind drops it. A negative layer means layer 0, and a
// duration that is not a positive finite number means an immediate switch.
void Animator::CrossFade(int stateHash, float duration, int layer, float normalizedTime) {
    if (!controller_) return;
    if (layer < 0) layer = 0;
    if (layer >= layerCount()) {
        Log::Error("Animator on \"{}\": cross-fade on layer {}, but the controller has {} layers", name(), layer, layerCount());
        return;
    }
    int state = controller_->FindState(layer, stateHash);
    if (state < 0) {
        Log::Error("Animator on \"{}\": cross-fade to a state (id {}) that layer {} does not have", name(), stateHash, layer);
        return;
    }
    LayerRun& r = layers_[layer];
    r.pendingCrossFade = true;
    r.crossFadeState = state;
    r.crossFadeDuration = std::isfinite(duration) && duration > 0 ? duration : 0.0f;
    r.crossFadeTime = std::isfinite(normalizedTime) ? normalizedTime : 0.0f;
}

// The first binding for the bone decides, even when its path leads nowhere. A bone without a
// binding gives null silently. The path is searched anew on each call, so callers that need a bone
// often should keep the result.
Transform* Animator::GetBoneTransform(HumanBodyBones bone) const {
    for (const HumanBoneBinding& b : humanBones) {
        if (b.bone != bone) continue;
        Transform* t = transform().Find(b.path);
        if (!t) Log::Error("Animator on \"{}\": bone {} is declared at \"{}\", which is not below the object", name(), ToString(bone), b.path);
        return t;
    }
    return nullptr;
}

// ---------------------------------------------------------------- update

bool Animator::Conditions(const AnimatorTransition& t) const {
    // All conditions must hold, and an empty list passes. Triggers are only read here: clearing
    // one before the rest are known would lose it when a later condition fails.
    for (const AnimatorCondition& c : t.conditions) {
        const Value& v = values_[c.parameter];
        const bool isInt = controller_->parameters()[c.parameter].type == AnimatorParameterType::Int;
        // Int parameters are compared as floats because the threshold is a float.
        const float x = isInt ? static_cast<float>(v.i) : v.f;
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If: ok = v.b; break;
            case AnimatorConditionMode::IfNot: ok = !v.b; break;
            case AnimatorConditionMode::Trigger: ok = v.b; break;
            case AnimatorConditionMode::Greater: ok = x > c.threshold; break;
            case AnimatorConditionMode::Less: ok = x < c.threshold; break;
            case AnimatorConditionMode::Equals: ok = x == c.threshold; break;
            case AnimatorConditionMode::NotEqual: ok = x != c.threshold; break;
        }
        if (!ok) return false;
    }
    return true;
}

// Runs before this update's Step, so p still holds the last update's move. In a state that does
// not loop, or with an exit time of 1 or more, the test stays true once the time has been passed.
bool Animator::ExitTimeReached(const AnimatorLayer& layer, const AnimatorTransition& t, const Playback& p) const {
    if (!t.hasExitTime) return true;
    const double now = p.normalizedTime, e = t.exitTime;
    if (now < e) return false;
    const AnimatorState& s = layer.states[p.state];
    const bool loop = MotionOf(s, s.blendParameter >= 0 ? values_[s.blendParameter].f : 0.0f).loop;
    if (!loop || e >= 1) return true;
    // A looping state leaves at the exit point of any loop: while the loop's
    // fraction is past it, or when the last step jumped over it.
    if (now - std::floor(now) >= e) return true;
    // Counts how many exit points lie behind each time. With exit time 0.75, a step from 0.7 to
    // 1.2 gives floor(0.45) = 0 against floor(-0.05) = -1, so the point was jumped over. From 1.1
    // to 1.2 both give 0, and the state waits for 1.75.
    return std::floor(now - e) > std::floor(p.previousTime - e);
}

// Moves one playback by dt and notes the root motion of that step. With dt 0.5, speed 2 and length
// 4 the normalized time grows by 0.25, and a forward speed of 1.5 gives a delta of 1.5. Time is
// kept as a double so that small steps still count after many loops.
void Animator::Step(const AnimatorLayer& layer, Playback& p, float dt) {
    const AnimatorState& s = layer.states[p.state];
    const Motion m = MotionOf(s, s.blendParameter >= 0 ? values_[s.blendParameter].f : 0.0f);
    const float sp = s.speed * (s.speedParameter >= 0 ? values_[s.speedParameter].f : 1.0f);
    p.previousTime = p.normalizedTime;
    p.normalizedTime += static_cast<double>(dt) * sp / m.length;  // length > 0 by load
    // A clip that does not loop holds its last pose once played: no more root motion.
    const bool moving = m.loop || p.previousTime < 1.0;
    p.lastDelta = moving ? m.forward * dt * sp : 0.0f;
    p.lastTurn = moving ? m.turn * dt * sp : 0.0f;
}

// Calls fn on each behaviour of the playback's state. A false result means that the animator was
// rebound, destroyed or switched off by a callback; callers must then return at once without
// touching their layer references.
template <class Fn>
bool Animator::CallEachBehaviour(int layerIndex, const Playback& p, Fn fn) {
    const AnimatorLayer& layer = controller_->layers()[layerIndex];
    auto& list = layers_[layerIndex].behaviours[p.state];
    const AnimatorStateInfo info = Info(layer, p);
    const std::uint32_t epoch = epoch_;
    for (std::size_t i = 0; i < list.size(); ++i) {
        fn(*list[i], info, layerIndex);
        // The epoch also catches an object that was switched off and on again inside the callback:
        // it looks active, but its layers have been reset.
        if (epoch_ != epoch || !IsAlive() || !isActiveAndEnabled()) return false;
    }
    return true;
}

// Sets up the blend without calling anything; the caller sends the enter callbacks. The offset is
// in normalized time, and previousTime starts equal to it so that no step seems to have happened
// yet. The current state keeps running beside the new one.
void Animator::StartTransition(int layerIndex, int to, float duration, float offset) {
    LayerRun& r = layers_[layerIndex];
    r.next = Playback{};
    r.next.state = to;
    r.next.normalizedTime = r.next.previousTime = offset;
    r.inTransition = true;
    r.elapsed = 0;
    r.duration = duration;
}

// One update of a layer, in a fixed order: enter the entry state, start a cross-fade or a
// transition, step the playbacks, take the root motion, send the update callbacks, finish a
// completed blend. Returns false when a callback cut the pass short; a layer without an entry
// state is idle and returns true.
bool Animator::AdvanceLayer(int li, float dt, Vec3& rootForward, float& rootTurn) {
    const AnimatorLayer& layer = controller_->layers()[li];
    if (layer.entry < 0) return true;
    LayerRun& r = layers_[li];
    auto enter = [this](StateMachineBehaviour& b, const AnimatorStateInfo& info, int l) { b.OnStateEnter(*this, info, l); };
    auto update = [this](StateMachineBehaviour& b, const AnimatorStateInfo& info, int l) { b.OnStateUpdate(*this, info, l); };
    auto exit = [this](StateMachineBehaviour& b, const AnimatorStateInfo& info, int l) { b.OnStateExit(*this, info, l); };

    if (!r.started) {
        // Set before the callback: a Rebind made in there clears it again, and setting it
        // afterwards would undo that and skip the new entry.
        r.started = true;
        r.current = Playback{};
        r.current.state = layer.entry;
        if (!CallBehaviours(li, r.current, enter)) return false;
    }

    if (r.pendingCrossFade) {
        r.pendingCrossFade = false;
        if (r.inTransition) {
            // Finish the running blend so the cross-fade starts from one state.
            r.inTransition = false;
            // Copied because r.current is overwritten before the callback. If A is blending into B
            // when a cross-fade to C arrives, A exits, B becomes current, and C enters as the next
            // state.
            Playback from = r.current;
            r.current = r.next;
            if (!CallBehaviours(li, from, exit)) return false;
        }
        StartTransition(li, r.crossFadeState, r.crossFadeDuration, r.crossFadeTime);
        if (!CallBehaviours(li, r.next, enter)) return false;
    } else if (!r.inTransition) {
        // Tries one transition and starts it if it may fire. Transitions are considered only while
        // no blend is running, so just a cross-fade can break into one.
        auto consider = [&](int ti) {
            const AnimatorTransition& t = layer.transitions[ti];
            // A negative `from` marks a transition from any state.
            if (t.from < 0 && t.to == r.current.state && !t.canTransitionToSelf) return false;
            if (!ExitTimeReached(layer, t, r.current) || !Conditions(t)) return false;
            // Cleared only now that the transition fires. Parameters are shared by the layers, so
            // a trigger used by layer 0 is already gone when layer 1 looks at it in the same
            // update.
            for (const AnimatorCondition& c : t.conditions)
                if (c.mode == AnimatorConditionMode::Trigger) values_[c.parameter].b = false;  // consumed
            StartTransition(li, t.to, t.duration, t.offset);
            return true;
        };
        bool fired = false;
        // Any-state transitions come before the state's own, and within each list the first that
        // passes wins, so their order is their priority.
        for (int ti : layer.anyStateTransitions)
            if ((fired = consider(ti))) break;
        if (!fired)
            for (int ti : layer.states[r.current.state].transitions)
                if ((fired = consider(ti))) break;
        if (fired && !CallBehaviours(li, r.next, enter)) return false;
    }

    // Both states keep playing during a blend. The blend's clock counts the same dt, so its
    // duration is in seconds scaled by the animator's speed, not in normalized time.
    Step(layer, r.current, dt);
    if (r.inTransition) {
        Step(layer, r.next, dt);
        r.elapsed += dt;
    }
    // Only the first layer moves the object. At 0.1 s into a blend of 0.25 s, w is 0.4: deltas of
    // 0.05 and 0.02 give 0.03 + 0.008 = 0.038. A zero duration takes the next state's motion
    // whole.
    if (li == 0) {
        float w = 0;
        if (r.inTransition) w = r.duration > 0 ? math::Clamp01(r.elapsed / r.duration) : 1.0f;
        const float nextDelta = r.inTransition ? r.next.lastDelta : 0.0f;
        const float nextTurn = r.inTransition ? r.next.lastTurn : 0.0f;
        rootForward = Vec3(0, 0, r.current.lastDelta * (1 - w) + nextDelta * w);
        rootTurn = r.current.lastTurn * (1 - w) + nextTurn * w;
    }

    if (!CallBehaviours(li, r.current, update)) return false;
    if (r.inTransition && !CallBehaviours(li, r.next, update)) return false;

    // A zero duration ends here in the update that began it, after both states had their update
    // callback.
    if (r.inTransition && r.elapsed >= r.duration) {
        r.inTransition = false;
        // The swap comes before the exit callback, so a query made inside it already finds the new
        // state as current and no transition running.
        Playback from = r.current;
        r.current = r.next;
        r.next = Playback{};
        if (!CallBehaviours(li, from, exit)) return false;
    }
    return true;
}

// Rebuilds the list only when the object's component version has changed, so the call is cheap in
// the ordinary frame.
void Animator::FindMoveHandlers() {
    GameObject& go = gameObject();
    if (go.componentsVersion() == moveHandlersVersion_) return;
    moveHandlersVersion_ = go.componentsVersion();
    // Nothing here calls out, so one list serves every animator.
    static thread_local std::vector<GameObject::Part<IAnimatorMoveHandler>> found;
    found.clear();
    go.GetParts(found);
    moveHandlers_.clear();
    // The Ref beside the raw handler pointer is what tells that the component has gone; check it
    // before using the pointer.
    for (const auto& f : found) moveHandlers_.push_back({Ref<Component>(f.component), f.part});
}

// Turns the layer's local step into a world delta and applies it. The deltas are stored first so
// that they are current while the handlers run. One active handler is enough to take over the
// movement: the object is then not moved here, even with applyRootMotion set.
void Animator::ApplyRoot(const Vec3& localForward, float turnDegrees) {
    Transform& t = transform();
    const Quat rot = t.rotation();
    deltaPosition_ = rot * localForward;
    deltaRotation_ = turnDegrees != 0 ? math::AngleAxis(turnDegrees, kUp) : kIdentity;
    bool handled = false;
    FindMoveHandlers();
    // By index: a handler may add components, which only marks the list for the next frame.
    for (std::size_t i = 0; i < moveHandlers_.size(); ++i) {
        Component* c = moveHandlers_[i].component.Get();
        if (!c || !c->isActiveAndEnabled()) continue;
        handled = true;
        moveHandlers_[i].handler->OnAnimatorMove();
        // A handler may destroy the object, and its transform must not be touched after that.
        if (!IsAlive()) return;
    }
    if (handled || !applyRootMotion) return;
    if (localForward == Vec3(0) && turnDegrees == 0) return;
    // The turn is multiplied from the left, so it goes about the world's up axis even when the
    // object is tilted. Normalizing keeps rounding errors from building up over many frames.
    t.SetPositionAndRotation(t.position() + deltaPosition_, math::NormalizedSafe(deltaRotation_ * rot));
}

// Each level reads only what the levels before it asked for: the object, then its buffers, then
// what those point to. Called out of order it still gives the right result, but waits on the very
// memory it should fetch ahead.
void Animator::Prefetch(int level) const {
    switch (level) {
        case 0: engine::Prefetch(this, sizeof(Animator)); break;
        case 1:
            engine::Prefetch(values_.data(), values_.size() * sizeof(Value));
            engine::Prefetch(layers_.data(), layers_.size() * sizeof(LayerRun));
            engine::Prefetch(moveHandlers_.data(), moveHandlers_.size() * sizeof(MoveHandler));
            engine::Prefetch(&gameObject(), sizeof(GameObject));
            break;
        case 2:
            engine::Prefetch(&transform(), sizeof(Transform));
            for (const LayerRun& l : layers_) {
                const int s = l.current.state;
                if (s >= 0 && s < static_cast<int>(l.behaviours.size()))
                    engine::Prefetch(l.behaviours[s].data(), l.behaviours[s].size() * sizeof(l.behaviours[s][0]));
            }
            for (const MoveHandler& h : moveHandlers_) engine::Prefetch(h.handler, 128);
            break;
        default:
            if (const Transform* p = transform().parent()) engine::Prefetch(p, sizeof(Transform));
            for (const LayerRun& l : layers_) {
                const int s = l.current.state;
                if (s >= 0 && s < static_cast<int>(l.behaviours.size()))
                    for (const auto& b : l.behaviours[s]) engine::Prefetch(b.get(), 64);
            }
            break;
    }
}

// One frame: scale the time, run the layers, then move the object. Unlike a clip animation, an
// animator with dt 0 still runs its transitions and callbacks; only the playback stands still.
void Animator::Advance(float dt) {
    if (!isActiveAndEnabled()) return;
    if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;
    // A negative or non-finite animator speed counts as 0; playing backwards is up to a state's
    // own speed. With dt 0.02 and speed 1.5 the layers see 0.03.
    dt *= speed > 0 && std::isfinite(speed) ? speed : 0.0f;
    lastDt_ = dt;
    if (!controller_) {
        deltaPosition_ = Vec3(0);
        deltaRotation_ = kIdentity;
        return;
    }
    // Keep the asset alive even if a behaviour swaps the controller.
    const std::shared_ptr<const AnimatorController> keep = controller_;
    Vec3 rootForward(0);
    float rootTurn = 0;
    // While this count is above zero, SetController sets the old layers aside in retired_ instead
    // of destroying them, as a behaviour in them may be the caller.
    ++updating_;
    bool completed = true;
    for (int li = 0; li < static_cast<int>(layers_.size()); ++li)
        if (!AdvanceLayer(li, dt, rootForward, rootTurn)) {
            completed = false;
            break;
        }
    // Lowered before the root motion: no reference into layers_ is held by then, so a move handler
    // that changes the controller can let the old layers go at once.
    --updating_;
    // A pass cut short by a callback does not move the object in this frame.
    if (completed && IsAlive() && isActiveAndEnabled()) ApplyRoot(rootForward, rootTurn);
    if (updating_ == 0) retired_.clear();
}

// ---------------------------------------------------------------- lifecycle

void Animator::OnCreate() {
    // A controller assigned from code before creation wins over the name in the field.
    if (!controller_ && !controllerName.empty()) SetController(std::string_view(controllerName));
}

void Animator::OnActivate() {
    Engine::Get().Service<AnimService>().Add(this);
    // Found ahead of the first update: a pooled object then makes its list
    // while it is preloaded, not in the frame it is handed out.
    FindMoveHandlers();
}

void Animator::OnDeactivate() {
    if (auto* s = Engine::Get().FindService<AnimService>()) s->Remove(this);
    // Leaving the active hierarchy forgets the pose and the parameters, as a
    // pooled zombie expects when it comes back; a disabled component only pauses.
    if (!gameObject().activeInHierarchy() && !keepAnimatorStateOnDisable) Rebind();
}

}  // namespace engine

// Builds name and value pairs from the same bone list as ToString, so a bone added there is known
// to both.
#define SHAMBLE_HUMAN_BONE_PAIR(name) {#name, static_cast<long long>(engine::HumanBodyBones::name)},
SHAMBLE_ENUM(engine::HumanBodyBones, {SHAMBLE_HUMAN_BONES(SHAMBLE_HUMAN_BONE_PAIR)});
#undef SHAMBLE_HUMAN_BONE_PAIR
SHAMBLE_ENUM(engine::AnimatorCullingMode, {{"AlwaysAnimate", 0}, {"CullUpdateTransforms", 1}, {"CullCompletely", 2}});

SHAMBLE_RECORD_AS(engine::HumanBoneBinding, "HumanBoneBinding") {
    SHAMBLE_FIELD(bone);
    SHAMBLE_FIELD(path);
}

SHAMBLE_COMPONENT_AS(engine::Animator, "Animator") {
    // Stored under "controller" in data, though the member holds only the asset's name; OnCreate
    // loads it.
    SHAMBLE_FIELD_AS("controller", controllerName);
    SHAMBLE_FIELD(applyRootMotion);
    SHAMBLE_FIELD(keepAnimatorStateOnDisable);
    SHAMBLE_FIELD(cullingMode);
    SHAMBLE_FIELD(speed);
    SHAMBLE_FIELD(humanBones);
    SHAMBLE_METHOD(Rebind);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineAnimAnimatorTypes(engine::TypeRegistry& types) {
    types.Register<engine::HumanBodyBones>();
    types.Register<engine::AnimatorCullingMode>();
    types.Register<engine::HumanBoneBinding>();
    types.Register<engine::Animator>();
}
// registered types (convert_registration.py): end
