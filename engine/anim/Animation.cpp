/*
 * Runs a component's named clips as a set of states, each with its own time, weight and fade. Play
 * and CrossFade only set up these states; Advance, called by AnimService while the component is
 * active, moves time and weights and stops what has ended. States are built from the declared
 * clips on first use, so calls that look up a clip by name go through EnsureStates first.
 */
#include "engine/anim/Animation.h"

#include "engine/anim/AnimService.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/data/Registration.h"
#include <cmath>

namespace engine {

Animation::Animation() = default;
Animation::~Animation() = default;

void Animation::EnsureStates() {
    // Clips declared in the fields (scene file or code) join lazily, so the
    // list may be filled before or after the component is created.
    while (builtFrom_ < clips.size()) AddClip(clips[builtFrom_++]);
}

// Does not build the declared clips first, so a clip added from code before that takes its name,
// and the declared one is then the duplicate. States are held by pointer, so an AnimationState*
// stays valid when the list grows.
AnimationState* Animation::AddClip(const AnimationClipInfo& info) {
    for (auto& s : states_)
        if (s->name_ == info.name) {
            Log::Error("Animation on \"{}\": clip \"{}\" is declared twice; the second is ignored", name(), info.name);
            return nullptr;
        }
    auto s = std::make_unique<AnimationState>();
    s->name_ = info.name;
    s->length_ = info.length;
    // Written as a negated test so that a NaN length is caught as well.
    if (!(info.length > 0) || !std::isfinite(info.length)) {
        Log::Error("Animation on \"{}\": clip \"{}\" has length {}; a clip must be longer than 0 s, so it ends as soon as it plays",
                   name(), info.name, info.length);
        s->length_ = 0;
    }
    s->wrapMode = info.wrapMode;
    s->speed = std::isfinite(info.speed) ? info.speed : 1.0f;
    s->layer = info.layer;
    states_.push_back(std::move(s));
    return states_.back().get();
}

int Animation::clipCount() {
    EnsureStates();
    return static_cast<int>(states_.size());
}

AnimationState* Animation::GetState(std::string_view n) {
    EnsureStates();
    for (auto& s : states_)
        if (s->name_ == n) return s.get();
    return nullptr;
}

AnimationState* Animation::Find(std::string_view n, const char* operation) {
    AnimationState* s = GetState(n);
    if (!s) Log::Error("Animation on \"{}\": cannot {} clip \"{}\": there is no such clip", name(), operation, n);
    return s;
}

void Animation::StopState(AnimationState& s) {
    s.enabled = false;
    s.time = 0;
    s.weight = 0;
    s.fading_ = false;
}

// The clip's time is left alone: a clip already running goes on from where it is, and only a
// stopped or rewound one starts at 0. Call Rewind first to restart a running clip.
bool Animation::Play(std::string_view n) {
    AnimationState* s = Find(n, "play");
    if (!s) return false;
    for (auto& o : states_)
        if (o.get() != s && o->layer == s->layer) StopState(*o);
    s->enabled = true;
    s->weight = 1;
    s->fading_ = false;
    return true;
}

bool Animation::Play() {
    if (clip.empty()) {
        Log::Error("Animation on \"{}\": no default clip to play", name());
        return false;
    }
    return Play(std::string_view(clip));
}

bool Animation::CrossFade(std::string_view n, float fadeLength) {
    if (!(fadeLength > 0) || !std::isfinite(fadeLength)) return Play(n);
    AnimationState* s = Find(n, "cross-fade to");
    if (!s) return false;
    for (auto& o : states_) {
        if (o.get() == s || o->layer != s->layer || !o->enabled) continue;
        o->fading_ = true;
        o->fadeTarget_ = 0;
        // A clip at weight 1 faded over 0.5 s loses 2 per second. The floor keeps the rate above
        // zero for a clip whose weight is already 0.
        o->fadeRate_ = std::max(o->weight, 1e-6f) / fadeLength;
    }
    // A stopped clip fades in from 0, while one still fading out turns round at its present
    // weight. From 0.4 over 0.3 s the rate is 0.6 / 0.3 = 2 per second, so it too arrives after
    // 0.3 s.
    if (!s->enabled) s->weight = 0;
    s->enabled = true;
    if (s->weight < 1) {
        s->fading_ = true;
        s->fadeTarget_ = 1;
        s->fadeRate_ = (1 - s->weight) / fadeLength;
    } else {
        s->fading_ = false;
    }
    return true;
}

void Animation::Stop() {
    for (auto& s : states_) StopState(*s);
}

void Animation::Stop(std::string_view n) {
    if (AnimationState* s = Find(n, "stop")) StopState(*s);
}

void Animation::Rewind() {
    for (auto& s : states_) s->time = 0;
}

void Animation::Rewind(std::string_view n) {
    if (AnimationState* s = Find(n, "rewind")) s->time = 0;
}

// Needs no EnsureStates: a clip without a state yet cannot be enabled.
bool Animation::isPlaying() {
    for (auto& s : states_)
        if (s->enabled) return true;
    return false;
}

bool Animation::IsPlaying(std::string_view n) {
    AnimationState* s = GetState(n);
    return s && s->enabled;
}

// Clips are joined before the dt test, so newly declared ones get their states even while the
// clock is stopped.
void Animation::Advance(float dt) {
    EnsureStates();
    if (!(dt > 0) || !std::isfinite(dt)) return;  // a stopped clock moves nothing
    for (auto& p : states_) {
        AnimationState& s = *p;
        if (!s.enabled) continue;
        const float d = dt * s.speed;
        if (!std::isfinite(d)) {
            // A speed computed from a zero duration: a clip that plays once
            // is over at once; a loop keeps its time rather than turn it NaN.
            if (s.wrapMode == WrapMode::Once) StopState(s);
            continue;
        }
        s.time += d;
        // The end is judged by the direction of the step. Since Play keeps the time, a clip with
        // negative speed must first have its time set towards its end; from time 0 the first step
        // would already stop it.
        if (s.wrapMode == WrapMode::Once && ((d > 0 && s.time >= s.length_) || (d < 0 && s.time <= 0) || s.length_ <= 0)) {
            StopState(s);
            continue;
        }
        if (s.fading_) {
            // Fades run on dt, not on the clip's own speed, so a clip at speed 2 still fades in
            // the length asked for.
            s.weight = math::MoveTowards(s.weight, s.fadeTarget_, s.fadeRate_ * dt);
            if (s.weight == s.fadeTarget_) {
                s.fading_ = false;
                if (s.fadeTarget_ <= 0) StopState(s);
            }
        }
    }
}

// The clip is started after joining the service; with no default clip the component just waits for
// a Play call.
void Animation::OnActivate() {
    Engine::Get().Service<AnimService>().Add(this);
    if (playAutomatically && !clip.empty()) Play(std::string_view(clip));
}

void Animation::OnDeactivate() {
    if (auto* s = Engine::Get().FindService<AnimService>()) s->Remove(this);
}

}  // namespace engine

// These numbers are written out by hand and must be kept in step with the WrapMode enum.
SHAMBLE_ENUM(engine::WrapMode, {{"Once", 0}, {"Loop", 1}});

SHAMBLE_RECORD_AS(engine::AnimationClipInfo, "AnimationClip") {
    SHAMBLE_FIELD(name);
    SHAMBLE_FIELD(length);
    SHAMBLE_FIELD(wrapMode);
    SHAMBLE_FIELD(speed);
    SHAMBLE_FIELD(layer);
}

SHAMBLE_COMPONENT_AS(engine::Animation, "Animation") {
    SHAMBLE_FIELD(clips);
    SHAMBLE_FIELD(clip);
    SHAMBLE_FIELD(playAutomatically);
    // The cast picks the overload without arguments, since Stop and Rewind also exist with a clip
    // name.
    t.Method("Stop", static_cast<void (engine::Animation::*)()>(&engine::Animation::Stop));
    t.Method("Rewind", static_cast<void (engine::Animation::*)()>(&engine::Animation::Rewind));
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineAnimAnimationTypes(engine::TypeRegistry& types) {
    types.Register<engine::WrapMode>();
    types.Register<engine::AnimationClipInfo>();
    types.Register<engine::Animation>();
}
// registered types (convert_registration.py): end
