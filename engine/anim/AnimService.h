#pragma once
// Per-engine animation state: the animators and clip animations to advance
// each frame, and the cache of loaded controller assets.
//
// Both run in the Animate phase: animators at order 100, clip animations at
// order 300 (navigation agents belong in between, particles and tweens after).
#include "engine/core/Engine.h"
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Animator;
class Animation;
class AnimatorController;

class AnimService : public EngineService {
public:

    explicit AnimService(Engine& e);
    ~AnimService() override;

    void Add(Animator* a);
    void Remove(Animator* a);
    void Add(Animation* a);
    void Remove(Animation* a);

    // Loaded controllers by name; a null entry remembers a name that failed.
    std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> controllers;

    // Advances every registered animator by dt (the Animate hook passes scaled time).
    void UpdateAnimators(float dt);
    void UpdateAnimations(float dt);

private:
    template <class T>
    struct List {
        std::vector<T*> items;
        bool dirty = false;
        void Compact();
    };
    template <class L, class T>
    static void AddTo(L& list, T* a);
    template <class L, class T>
    static void RemoveFrom(L& list, T* a);
    Engine& engine_;
    List<Animator> animators_;
    List<Animation> animations_;
    int hooks_[2] = {0, 0};
};

}  // namespace engine
