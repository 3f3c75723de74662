#pragma once
// Clip animation: a set of named clips (the weapons' "Fire", "Reload",
// "Ready"...) with their own time, speed and weight, advanced once per frame
// on scaled time (Animate phase). Playing a clip stops the other clips of its
// layer; a cross-fade fades them out instead. A clip that plays once and
// passes its end (or its start, when its speed is negative) stops with its
// time back at 0. A looping clip's time keeps growing; its normalized time
// counts the loops.
#include "engine/core/Component.h"
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class WrapMode { Once = 0, Loop = 1 };

// A clip as declared on the component.
struct AnimationClipInfo {
    std::string name;
    float length = 1;
    WrapMode wrapMode = WrapMode::Once;
    float speed = 1;
    int layer = 0;
};

class AnimationState {
public:
    const std::string& name() const { return name_; }
    float length() const { return length_; }
    WrapMode wrapMode = WrapMode::Once;
    float speed = 1;      // negative plays backwards
    float time = 0;       // seconds
    float weight = 0;
    int layer = 0;
    bool enabled = false;  // playing (fading clips included)

    float normalizedTime() const { return length_ > 0 ? time / length_ : 0.0f; }
    void SetNormalizedTime(float t) { time = length_ > 0 ? t * length_ : 0.0f; }
    bool fading() const { return fading_; }

private:
    friend class Animation;
    std::string name_;
    float length_ = 1;
    bool fading_ = false;
    float fadeTarget_ = 0;
    float fadeRate_ = 0;  // weight per second
};

class Animation : public Component {
public:
    Animation();
    ~Animation() override;

    // Editor fields.
    std::vector<AnimationClipInfo> clips;
    std::string clip;               // played when the component becomes active, with playAutomatically
    bool playAutomatically = true;

    // The clip's state, or null.
    AnimationState* GetState(std::string_view name);
    AnimationState* operator[](std::string_view name) { return GetState(name); }
    // Adds a clip from code; a name already taken logs an error and returns null.
    AnimationState* AddClip(const AnimationClipInfo& info);
    int clipCount();

    // False (with an error) when there is no such clip.
    bool Play(std::string_view name);
    bool Play();  // the default clip
    bool CrossFade(std::string_view name, float fadeLength = 0.3f);
    void Stop();
    void Stop(std::string_view name);
    void Rewind();
    void Rewind(std::string_view name);

    // Any clip running, fading ones included.
    bool isPlaying();
    bool IsPlaying(std::string_view name);

    // One frame of dt seconds; the engine calls it with scaled frame time.
    void Advance(float dt);

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    void EnsureStates();
    AnimationState* Find(std::string_view name, const char* operation);
    static void StopState(AnimationState& s);

    std::vector<std::unique_ptr<AnimationState>> states_;
    std::size_t builtFrom_ = 0;  // how many entries of `clips` have states
    int serviceIndex_ = -1;
    friend class AnimService;
};

}  // namespace engine
