#pragma once
// A particle system: a fixed buffer of live particles, fed by the emission
// settings while playing and by Emit calls at any time, and moved each frame
// in the Animate phase on scaled time. Nothing allocates per frame: the
// buffers are sized by main.maxParticles when the system first needs them
// and again only when that number changes.
//
// With the collision module on, each moving particle casts a ray along its
// step against the physics world. The collisions of a frame are delivered
// after the system's step to IParticleCollisionHandler components, once per
// object hit: on the system's own object (with the hit object as `other`)
// and on the hit object (with the system's object as `other`). The events
// themselves are read with GetCollisionEvents during that call.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/fx/ParticleModules.h"
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

class Collider;
class ParticleSystem;

struct ParticleCollisionEvent {
    Vec3 intersection{0};  // world space
    Vec3 normal{0};        // surface normal at the intersection
    Vec3 velocity{0};      // the particle's world velocity when it hit
    Ref<Collider> collider;
    Ref<GameObject> other;  // the object hit (the collider's object)
};

class IParticleCollisionHandler {
public:
    virtual ~IParticleCollisionHandler() = default;
    // `system` is the system whose particles collided. `other` is the object
    // on the far side: the hit object when this handler sits on the system's
    // object, the system's object when it sits on the hit object.
    virtual void OnParticleCollision(ParticleSystem& system, GameObject& other) = 0;
};

class ParticleSystem : public Component {
public:
    ParticleMainModule main;
    ParticleEmissionModule emission;
    ParticleShapeModule shape;
    ParticleCollisionModule collision;

    // Play, Stop and Clear reach the particle systems on child objects too
    // when withChildren is set (no allocation: the hierarchy is walked).
    void Play(bool withChildren = true);
    void Stop(bool withChildren = true, ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
    void Pause(bool withChildren = true);
    void Clear(bool withChildren = true);

    // Playing: started and not stopped. A run without loop ends by itself
    // once its duration has passed and its last particle has died.
    bool isPlaying() const { return playing_ && !paused_; }
    bool isEmitting() const { return playing_ && emitting_; }
    bool isPaused() const { return paused_; }
    bool isStopped() const { return !playing_ && !paused_ && count_ == 0; }
    // Seconds into the current cycle.
    float time() const { return time_; }
    int particleCount() const { return count_; }

    // Emits n particles now from the shape, playing or not. Particles beyond
    // maxParticles are not made.
    void Emit(int count);
    void Emit(const EmitParams& params, int count);

    // Copies up to out.size() live particles; returns how many.
    int GetParticles(std::span<Particle> out) const;
    std::span<const Particle> particles() const { return {buffer_.data(), static_cast<std::size_t>(count_)}; }
    // Writes particles back (count clamps to the buffer); particles with no
    // lifetime left die at the next step.
    void SetParticles(std::span<const Particle> in);

    // Advances this system alone by dt seconds (the engine does it each frame).
    void Simulate(float dt);

    // The collision events with `other` (the object that was hit) of the last
    // step, into `out`. Returns the count. The vector grows only when it lacks
    // room; the span form never allocates and truncates at its size.
    int GetCollisionEvents(const GameObject& other, std::vector<ParticleCollisionEvent>& out) const;
    int GetCollisionEvents(const GameObject& other, std::span<ParticleCollisionEvent> out) const;
    int collisionEventCount() const { return static_cast<int>(events_.size()); }

    // Particles that collided in the last step but found no room in the event
    // buffer (its room is maxParticles).
    int droppedCollisionEvents() const { return droppedEvents_; }

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;

private:
    friend class ParticleService;
    void EnsureBuffers();
    void EmitOne(const EmitParams* params);
    void SampleShape(Vec3& pos, Vec3& dir) const;
    void RunEmission(float dt);
    void FireBurst(const ParticleBurst& burst, std::int64_t& fired, float upTo);
    int ClampCount(float n) const;
    void StepParticles(float dt);
    void Collide(Particle& p, const Vec3& from, Vec3& to, bool& killed);
    void DeliverCollisions();
    void PlaySelf();
    void StopSelf(ParticleStopBehavior behavior);
    template <class F>
    void ForSelfAndChildren(bool withChildren, F&& fn);

    std::vector<Particle> buffer_;
    int count_ = 0;
    std::vector<ParticleCollisionEvent> events_;
    int droppedEvents_ = 0;
    // A burst fires at most this many cycles in one emission cycle.
    static constexpr std::int64_t kMaxBurstCycles = std::int64_t(1) << 40;
    std::vector<std::int64_t> burstCycles_;  // cycles fired per burst in this cycle
    bool playing_ = false;
    bool emitting_ = false;
    bool paused_ = false;
    float time_ = 0;
    float delayLeft_ = 0;
    float emitAccumulator_ = 0;
    bool registered_ = false;
    bool buffersMade_ = false;
};

}  // namespace engine
