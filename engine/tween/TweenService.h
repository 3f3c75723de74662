#pragma once
// Owns the tweens of one engine and advances them in the Animate phase.
// Game code uses the Tween handle; this header is for tests and benchmarks.
#include "engine/core/Engine.h"
#include "engine/tween/Tween.h"
#include <memory>
#include <vector>

namespace engine {

class TweenService : public EngineService {
public:

    explicit TweenService(Engine& engine);
    ~TweenService() override;

    int liveCount() const;  // tweens not killed
    int slotCount() const { return static_cast<int>(slots_.size()); }
    void KillAll();

private:
    friend class Tween;
    struct Data {
        std::uint32_t generation = 1;
        bool live = false;
        bool playing = false;
        bool complete = false;
        bool autoKill = true;
        bool unscaled = false;
        bool hasOwner = false;
        Ease ease = kDefaultEase;
        float from = 0, to = 0, duration = 0, delay = 0;
        float delayLeft = 0, elapsed = 0, value = 0;
        std::uint64_t skipFrame = 0;
        Ref<Object> owner;
        std::function<void(float)> onUpdate;
        std::function<void()> onComplete;
    };

    Data* Resolve(const Tween& t);
    Tween Create(float from, float to, float duration);
    void Update();
    // Moves to `elapsed_` and runs the callbacks; handles kills and restarts
    // made from inside them.
    void Apply(std::uint32_t index);
    void KillSlot(std::uint32_t index);
    void FreePending();

    Engine& engine_;
    int hook_ = 0;
    std::vector<std::unique_ptr<Data>> slots_;
    std::vector<std::uint32_t> free_;
    std::vector<std::uint32_t> pendingFree_;
    int updating_ = 0;
};

}  // namespace engine
