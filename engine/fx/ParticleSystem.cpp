/*
 * Runs particle effects: it spawns particles from a rate, from timed bursts and from direct calls,
 * moves them, bounces them off the physics world and reports what they hit. A service hooked into
 * the Animate phase steps the systems that have been activated and not yet deactivated. One step
 * runs in a fixed order: size the buffers, drop the previous events, emit, move and collide, end a
 * finished run, then call the handlers. Live particles fill the first count_ slots of buffer_, so
 * a new one is appended and a dead one is overwritten by the last; their order is not stable. The
 * registrations at the end tie the settings to field names.
 */
#include "engine/fx/ParticleSystem.h"
#include "engine/data/Registration.h"
#include "engine/core/Engine.h"
#include "engine/core/HookOrder.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleWorld.h"
#include <algorithm>
#include <cmath>

namespace engine {

// ------------------------------------------------------------ modules

float MinMaxValue::Sample() const {
    if (constantMin == constantMax) return constantMax;
    // The bounds may be given in either order: MinMaxValue(5, 2) draws between 2 and 5.
    return Random::Range(std::min(constantMin, constantMax), std::max(constantMin, constantMax));
}

ParticleBurst ParticleEmissionModule::GetBurst(int index) const {
    // The count of 0 is spelled out because a default ParticleBurst emits 30 particles.
    if (index < 0 || index >= burstCount()) return ParticleBurst(0, MinMaxValue(0));
    return bursts[static_cast<std::size_t>(index)];
}

void ParticleEmissionModule::SetBurst(int index, const ParticleBurst& b) {
    if (index < 0) {
        Log::Error("ParticleSystem: burst index {} is negative; burst not set", index);
        return;
    }
    // Setting a burst past the end fills the gap with silent bursts: index 3 in an empty list
    // gives three bursts of 0 particles, then b.
    if (index >= burstCount()) bursts.resize(static_cast<std::size_t>(index) + 1, ParticleBurst(0, MinMaxValue(0)));
    bursts[static_cast<std::size_t>(index)] = b;
}

// ------------------------------------------------------------ the per-engine list

// Steps every active particle system once per frame in the Animate phase.
class ParticleService : public EngineService {
public:
    explicit ParticleService(Engine& e) : engine_(e) {
        hook_ = e.AddHook(Phase::Animate, HookOrder::Particles, [this] { Step(); });
    }
    // The hook's lambda holds this, so it must not outlive the service.
    ~ParticleService() override { engine_.RemoveHook(hook_); }

    // A system already listed is not added again, or it would be stepped twice a frame.
    void Add(ParticleSystem* s) {
        if (std::find(systems_.begin(), systems_.end(), s) == systems_.end()) systems_.push_back(s);
    }
    void Remove(ParticleSystem* s) {
        auto it = std::find(systems_.begin(), systems_.end(), s);
        if (it == systems_.end()) return;
        if (stepping_) {
            *it = nullptr;  // compacted after the step, so the walk keeps its place
            holes_ = true;
        } else {
            systems_.erase(it);
        }
    }

private:
    void Step() {
        const float dt = Time::deltaTime();
        stepping_ = true;
        // Systems made during the step (by collision handlers) join next frame.
        const std::size_t n = systems_.size();
        // Walks by index, not by iterator, because a handler run inside Simulate may call Add and
        // make the vector reallocate. Slots emptied by Remove during the walk are null and
        // skipped.
        for (std::size_t i = 0; i < n; ++i)
            if (ParticleSystem* s = systems_[i]) s->Simulate(dt);
        stepping_ = false;
        if (holes_) {
            std::erase(systems_, nullptr);
            holes_ = false;
        }
    }

    Engine& engine_;
    int hook_ = 0;
    // Not owned. A system takes itself out in OnDeactivate, which OnDestroy also calls, so no
    // entry outlives its system.
    std::vector<ParticleSystem*> systems_;
    bool stepping_ = false;
    // Set when Remove has left a null in systems_ that Step still has to erase.
    bool holes_ = false;
};

// ------------------------------------------------------------ lifecycle

void ParticleSystem::OnCreate() { EnsureBuffers(); }

void ParticleSystem::OnActivate() {
    Engine::Get().Service<ParticleService>().Add(this);
    registered_ = true;
    // Deactivation leaves playing_ set, so a system switched off in mid-run carries on from the
    // same time when it is switched on again, rather than starting over.
    if (main.playOnAwake && !playing_) PlaySelf();
}

void ParticleSystem::OnDeactivate() {
    // OnDestroy calls this method too, so a second call must do nothing.
    if (!registered_) return;
    registered_ = false;
    // At shutdown the engine or the service may already be gone; then there is no list left to
    // leave.
    if (Engine::Exists())
        if (auto* s = Engine::Get().FindService<ParticleService>()) s->Remove(this);
}

void ParticleSystem::OnDestroy() {
    OnDeactivate();
    count_ = 0;
    events_.clear();
}

// Brings the buffers in line with the current settings. Settings are public and can change at any
// moment, so each path that writes particles calls this first; when nothing changed it costs a few
// comparisons.
void ParticleSystem::EnsureBuffers() {
    if (main.maxParticles < 0) {
        Log::Error("ParticleSystem \"{}\": maxParticles {} is negative; using 0", name(), main.maxParticles);
        main.maxParticles = 0;
    }
    if (main.maxParticles > ParticleMainModule::kMaxParticles) {
        // The buffer in use stays (the default size before the first).
        const int keep = buffersMade_ ? static_cast<int>(buffer_.size()) : ParticleMainModule{}.maxParticles;
        Log::Error("ParticleSystem \"{}\": maxParticles {} is above the limit of {}; keeping {}", name(), main.maxParticles,
                   ParticleMainModule::kMaxParticles, keep);
        main.maxParticles = keep;
    }
    // Tells a buffer deliberately sized to 0 from one not made yet. After a refused count the
    // first keeps 0, while the second falls back to the default of 1000.
    buffersMade_ = true;
    const auto n = static_cast<std::size_t>(main.maxParticles);
    if (buffer_.size() != n) {
        buffer_.resize(n);
        buffer_.shrink_to_fit();
        // Shrinking drops the particles in the highest slots.
        count_ = std::min(count_, main.maxParticles);
        events_.clear();
        // Collide uses the capacity of events_ as its limit and does not grow it, so the old
        // storage is given back before reserving; otherwise a lower maxParticles would keep the
        // old, larger room.
        events_.shrink_to_fit();
        events_.reserve(n);
    }
    // RunEmission indexes burstCycles_ with the burst's index, so both lists must have the same
    // length before any burst fires. A change in length sets all the counts to zero.
    if (burstCycles_.size() != emission.bursts.size()) burstCycles_.assign(emission.bursts.size(), 0);
}

// ------------------------------------------------------------ play state

template <class F>
void ParticleSystem::ForSelfAndChildren(bool withChildren, F&& fn) {
    fn(*this);
    if (!withChildren) return;
    // Depth first, in child order; no list is built.
    struct Walk {
        static void Visit(Transform& t, F& f) {
            for (std::size_t i = 0; i < t.children().size(); ++i) {
                Transform* c = t.children()[i];
                // Every particle system on the child, then its own children.
                const auto& comps = c->gameObject().components();
                for (std::size_t k = 0; k < comps.size(); ++k)
                    if (auto* ps = dynamic_cast<ParticleSystem*>(comps[k].get()); ps && ps->IsAlive()) f(*ps);
                Visit(*c, f);
            }
        }
    };
    // The walk starts at the children, so a second particle system on this same object is not
    // reached.
    Walk::Visit(transform(), fn);
}

void ParticleSystem::PlaySelf() {
    EnsureBuffers();
    // Resuming only lifts the pause: time, remaining delay and burst counts stay as they were.
    if (paused_) {
        paused_ = false;
        return;
    }
    // A run without loop still counts as playing until its last particle dies, so Play has no
    // effect during that tail; Stop first to start again at once.
    if (playing_) return;
    playing_ = true;
    emitting_ = true;
    time_ = 0;
    delayLeft_ = std::max(0.0f, main.startDelay);
    emitAccumulator_ = 0;
    std::fill(burstCycles_.begin(), burstCycles_.end(), 0);
}

// Particles already alive keep moving and ageing after a plain stop, because Simulate does not ask
// whether the system is playing. The pause is lifted too, so they do not hang in the air.
void ParticleSystem::StopSelf(ParticleStopBehavior behavior) {
    playing_ = false;
    emitting_ = false;
    paused_ = false;
    if (behavior == ParticleStopBehavior::StopEmittingAndClear) count_ = 0;
}

void ParticleSystem::Play(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& s) { s.PlaySelf(); });
}

void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
    ForSelfAndChildren(withChildren, [behavior](ParticleSystem& s) { s.StopSelf(behavior); });
}

void ParticleSystem::Pause(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& s) {
        // An idle, empty system is not marked as paused: the next PlaySelf would merely lift the
        // mark and return without starting a run.
        if (s.playing_ || s.count_ > 0) s.paused_ = true;
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& s) { s.count_ = 0; });
}

// ------------------------------------------------------------ emission

void ParticleSystem::SampleShape(Vec3& pos, Vec3& dir) const {
    // Both results are in the system's own space; EmitOne turns them into world space when needed.
    // With the shape disabled the result is the origin and straight ahead, and the shape's own
    // pose is not applied.
    pos = Vec3{0};
    dir = kForward;
    if (!shape.enabled) return;
    switch (shape.shapeType) {
        case ParticleShapeType::Point:
            break;
        case ParticleShapeType::Sphere:
        case ParticleShapeType::Hemisphere: {
            pos = Random::insideUnitSphere() * shape.radius;
            // Folding the negative half over fills the hemisphere evenly without drawing again.
            if (shape.shapeType == ParticleShapeType::Hemisphere) pos.z = std::fabs(pos.z);
            const float len = glm::length(pos);
            // A point at the very centre has no outward direction, and dividing by its length
            // would give NaN.
            dir = len > 1e-6f ? pos / len : kForward;
            break;
        }
        case ParticleShapeType::Cone: {
            const Vec2 c = Random::insideUnitCircle();
            pos = Vec3{c.x * shape.radius, c.y * shape.radius, 0};
            // Particles leave the rim at the cone's angle and the centre straight ahead.
            const float a = math::Clamp(shape.angle, 0.0f, 90.0f) * math::kDeg2Rad;
            // The tilt grows with the distance from the axis. With an angle of 25, a rim point (1,
            // 0) gives (0.42, 0, 0.91), which leans 25 degrees; halfway out, (0.21, 0, 0.91) leans
            // about 13.
            dir = math::Normalized(Vec3{c.x * std::sin(a), c.y * std::sin(a), std::cos(a)});
            // At 90 degrees the forward part vanishes, so a point near the centre leaves almost
            // nothing to normalise.
            if (glm::length(dir) < 0.5f) dir = kForward;
            break;
        }
        case ParticleShapeType::Box:
            // A unit cube around the origin; shape.scale stretches it below. Box particles keep
            // the forward direction.
            pos = Vec3{Random::Range(-0.5f, 0.5f), Random::Range(-0.5f, 0.5f), Random::Range(-0.5f, 0.5f)};
            break;
        case ParticleShapeType::Circle: {
            const float arc = math::Clamp(shape.arc, 0.0f, 360.0f) * math::kDeg2Rad;
            const float theta = Random::Range(0.0f, arc);
            // The square root spreads points evenly over the disc. A draw of 0.25 lands at half
            // the radius, so a quarter of the points fall in the inner half, which is a quarter of
            // the area. Without it they would crowd at the centre.
            const float r = std::sqrt(Random::value()) * shape.radius;
            pos = Vec3{std::cos(theta) * r, std::sin(theta) * r, 0};
            dir = Vec3{std::cos(theta), std::sin(theta), 0};
            break;
        }
    }
    if (shape.randomDirectionAmount > 0) {
        const float k = math::Clamp01(shape.randomDirectionAmount);
        const Vec3 mixed = dir * (1 - k) + Random::onUnitSphere() * k;
        // Near an even blend, a random direction opposite to dir can cancel it out; then the
        // shape's direction is kept.
        if (glm::length(mixed) > 1e-6f) dir = glm::normalize(mixed);
    }
    const Quat r = math::Euler(shape.rotation);
    // Scale comes first, along the shape's own axes, then rotation, then offset. The direction is
    // only rotated, so scaling a shape moves its points without bending their paths.
    pos = shape.position + r * (pos * shape.scale);
    dir = r * dir;
}

// Appends one particle, or does nothing when the buffer is full. The slot may hold a dead
// particle's data, so every field must be written. The draws come from a seeded source: changing
// their order or number changes the effect a seed gives.
void ParticleSystem::EmitOne(const EmitParams* params) {
    if (count_ >= static_cast<int>(buffer_.size())) return;
    const float lifetime = params && params->startLifetime ? *params->startLifetime : main.startLifetime.Sample();
    if (!(lifetime > 0)) return;  // would die before it is seen (and NaN stays out)

    Vec3 shapePos, shapeDir;
    // Sampled even when a position is given, since the direction may still be needed for the
    // velocity.
    SampleShape(shapePos, shapeDir);
    const bool world = main.simulationSpace == ParticleSimulationSpace::World;
    const Transform& t = transform();

    Particle& p = buffer_[static_cast<std::size_t>(count_)];
    if (params && params->position) {
        p.position = *params->position;
        // In world space the offset gets the system's rotation and scale but not its position,
        // because the given position takes that place.
        if (params->applyShapeToPosition) p.position += world ? t.rotation() * (shapePos * t.lossyScale()) : shapePos;
    } else {
        p.position = world ? t.TransformPoint(shapePos) : shapePos;
    }
    // Rotated only, so the object's scale does not change the start speed.
    const Vec3 dir = world ? t.rotation() * shapeDir : shapeDir;
    p.velocity = params && params->velocity ? *params->velocity : dir * main.startSpeed.Sample();
    if (params && params->rotation3D) {
        p.rotation3D = *params->rotation3D;
    } else if (main.startRotation3D) {
        p.rotation3D = {main.startRotationX.Sample(), main.startRotationY.Sample(), main.startRotationZ.Sample()};
    } else {
        p.rotation3D = {0, 0, main.startRotationZ.Sample()};
    }
    p.startLifetime = lifetime;
    p.remainingLifetime = lifetime;
    p.startSize = params && params->startSize ? *params->startSize : main.startSize.Sample();
    p.startColor = params && params->startColor ? *params->startColor : main.startColor;
    ++count_;
}

void ParticleSystem::Emit(int count) {
    EnsureBuffers();
    for (int i = 0; i < count && count_ < static_cast<int>(buffer_.size()); ++i) EmitOne(nullptr);
}

void ParticleSystem::Emit(const EmitParams& params, int count) {
    EnsureBuffers();
    for (int i = 0; i < count && count_ < static_cast<int>(buffer_.size()); ++i) EmitOne(&params);
}

// Limits the count while it is still a float, because converting a float beyond the range of int
// is undefined. With a buffer of 1000, 12.7 gives 12 and 5000 gives 1000.
int ParticleSystem::ClampCount(float n) const {
    if (!(n > 0)) return 0;  // negative and NaN counts emit nothing
    return static_cast<int>(std::min(n, static_cast<float>(buffer_.size())));
}

// Works out how many cycles are due in total by upTo and fires those beyond `fired`, so a long
// step catches up and a cycle does not fire twice. With time 1, interval 0.5 and upTo 2.2, the
// estimate is floor(2.4) + 1 = 3, for the cycles at 1, 1.5 and 2; if two have fired, one more
// does.
void ParticleSystem::FireBurst(const ParticleBurst& burst, std::int64_t& fired, float upTo) {
    // A time before the cycle's start fires at its start (a time after its
    // end never comes). Cycle k is due once time + k x interval has passed,
    // counted in whole cycles: far from zero, adding one interval to a float
    // time no longer changes it.
    const float at = std::max(burst.time, 0.0f);
    if (!(at <= upTo)) return;  // not yet, never, or not a number
    // Written so that zero, negative and NaN intervals all become 0.001, which keeps the division
    // below finite.
    const float interval = burst.repeatInterval >= 0.001f ? burst.repeatInterval : 0.001f;
    const auto due = [&](std::int64_t k) { return at + static_cast<float>(k) * interval <= upTo; };
    const double estimate = std::floor((static_cast<double>(upTo) - at) / interval) + 1;
    // Compared as doubles before the cast, as a huge estimate would not fit the integer.
    std::int64_t n = estimate < static_cast<double>(kMaxBurstCycles) ? static_cast<std::int64_t>(estimate) : kMaxBurstCycles;
    // The estimate in doubles may differ by one from the float sum the
    // cycles are timed by; settle on the float's answer near the edge.
    for (int i = 0; i < 2 && n > 1 && !due(n - 1); ++i) --n;
    for (int i = 0; i < 2 && n < kMaxBurstCycles && due(n); ++i) ++n;
    // A cycleCount of 0 or less sets no limit of its own.
    if (burst.cycleCount > 0) n = std::min<std::int64_t>(n, burst.cycleCount);
    // Once a step's cycles have filled the buffer, the rest would make
    // nothing: they count as fired without being drawn.
    const std::int64_t room = static_cast<std::int64_t>(buffer_.size()) + 1;
    // With a buffer of 100, nothing fired and 5000 cycles due, fired jumps to 4899 and 101 cycles
    // are really emitted.
    if (n - fired > room) fired = n - room;
    for (; fired < n; ++fired) Emit(ClampCount(burst.count.Sample()));
}

void ParticleSystem::RunEmission(float dt) {
    if (!playing_ || !emitting_) return;
    if (delayLeft_ > 0) {
        delayLeft_ -= dt;
        if (delayLeft_ > 0) return;
        // The part of the step left after the delay is used for emission: with 0.1 s of delay left
        // and a step of 0.25 s, emission runs for 0.15 s.
        dt = -delayLeft_;
        delayLeft_ = 0;
    }
    // A duration of zero would make the fmod below return NaN.
    const float duration = std::max(main.duration, 0.001f);
    auto fireBursts = [this](float upTo) {
        if (!emission.enabled) return;
        for (std::size_t b = 0; b < emission.bursts.size(); ++b)
            FireBurst(emission.bursts[b], burstCycles_[b], upTo);
    };

    float t1 = time_ + dt;
    // Capped at the cycle's end, so a burst timed after it stays silent. Bursts go before the
    // steady rate and so get the remaining room first.
    fireBursts(std::min(t1, duration));
    if (emission.enabled) {
        // Fractions carry over between steps. At 10 per second and steps of 0.25 s, the first adds
        // 2.5, makes 2 and keeps 0.5; the next reaches 3 and makes 3.
        emitAccumulator_ += std::max(0.0f, emission.rateOverTime.Sample()) * dt;
        // More than the buffer holds would be thrown away anyway (and would
        // overflow the count).
        emitAccumulator_ = std::min(emitAccumulator_, static_cast<float>(buffer_.size()) + 1);
        const int n = static_cast<int>(emitAccumulator_);
        emitAccumulator_ -= static_cast<float>(n);
        Emit(n);
    }
    if (t1 >= duration) {
        if (main.loop) {
            // The overshoot belongs to the new cycle: with a duration of 5, reaching 5.2 restarts
            // at 0.2. The burst counts are cleared before firing again, so that bursts due in
            // those first 0.2 s go off in this same step.
            t1 = std::fmod(t1, duration);
            std::fill(burstCycles_.begin(), burstCycles_.end(), 0);
            fireBursts(t1);
        } else {
            t1 = duration;
            // playing_ stays set here; Simulate clears it when no particle is left.
            emitting_ = false;
        }
    }
    time_ = t1;
}

// ------------------------------------------------------------ simulation

void ParticleSystem::Simulate(float dt) {
    if (paused_) return;
    EnsureBuffers();
    // Cleared before the check on dt, so a step of zero length does not show the previous hits
    // again. A paused system returns earlier and keeps its events.
    events_.clear();
    droppedEvents_ = 0;
    dt *= std::max(0.0f, main.simulationSpeed);
    if (!(dt > 0)) return;
    // Emission runs before the movement, so new particles move and age by the full dt in this
    // step; one whose lifetime is no longer than dt is gone by its end.
    RunEmission(dt);
    StepParticles(dt);
    // A run that has stopped emitting ends once its last particle is gone.
    if (playing_ && !emitting_ && count_ == 0) playing_ = false;
    // Must stay last: a handler may destroy this system, and nothing after the call touches it.
    DeliverCollisions();
}

void ParticleSystem::StepParticles(float dt) {
    const bool world = main.simulationSpace == ParticleSimulationSpace::World;
    const Transform& t = transform();
    Vec3 gravity = particles::Gravity() * main.gravityModifier;
    // Velocities are kept in simulation space, so for a local system gravity is turned into the
    // object's axes and still pulls the right way when the object is tilted.
    if (!world) gravity = t.InverseTransformDirection(gravity);
    const bool collide = collision.enabled;

    // The index advances only past a survivor. A dead particle's slot receives the last one, which
    // has not been stepped yet and must be handled at the same index.
    for (int i = 0; i < count_;) {
        Particle& p = buffer_[static_cast<std::size_t>(i)];
        p.remainingLifetime -= dt;
        bool dead = !(p.remainingLifetime > 0);
        if (!dead) {
            p.velocity += gravity * dt;
            Vec3 next = p.position + p.velocity * dt;
            if (collide) {
                if (world) {
                    Collide(p, p.position, next, dead);
                } else {
                    // Both ends go through the current transform, so the ray covers the particle's
                    // own motion and not that of the object.
                    Vec3 to = t.TransformPoint(next);
                    const Vec3 from = t.TransformPoint(p.position);
                    const Vec3 before = to;
                    Collide(p, from, to, dead);
                    // Converted back only when Collide moved the end point; a round trip for every
                    // particle would add rounding errors to its position.
                    if (to != before) {
                        next = t.InverseTransformPoint(to);
                    }
                }
            }
            p.position = next;
        }
        if (dead) {
            buffer_[static_cast<std::size_t>(i)] = buffer_[static_cast<std::size_t>(count_ - 1)];
            --count_;
        } else {
            ++i;
        }
    }
}

// Takes both ends of the step in world space whatever the simulation space, and may change `to`,
// the velocity, the remaining lifetime and `killed`. A step with no hit leaves them all alone.
void ParticleSystem::Collide(Particle& p, const Vec3& from, Vec3& to, bool& killed) {
    const Vec3 step = to - from;
    const float len = glm::length(step);
    // A step this short has no usable direction for the ray.
    if (!(len > 1e-7f)) return;
    const float radius = std::max(0.0f, p.startSize * 0.5f * collision.radiusScale);
    particles::Hit hit;
    // The ray is longer by the particle's radius, so it stops when its edge would touch rather
    // than its centre.
    if (!particles::Cast(from, step / len, len + radius, collision.collidesWith, hit)) return;

    const bool world = main.simulationSpace == ParticleSimulationSpace::World;
    const Transform& t = transform();
    Vec3 v = world ? p.velocity : t.TransformDirection(p.velocity);
    // Only the record is limited by the room; a particle whose event is dropped still bounces,
    // loses lifetime and can die.
    if (events_.size() < events_.capacity()) {
        ParticleCollisionEvent e;
        e.intersection = hit.point;
        e.normal = hit.normal;
        e.velocity = v;
        e.collider = hit.collider;
        e.other = hit.object;
        events_.push_back(e);
    } else {
        ++droppedEvents_;
    }

    // Rest just off the surface, then bounce: the normal part of the velocity
    // is reflected and scaled by bounce, all of it by what dampen leaves.
    to = hit.point + hit.normal * std::min(radius, 0.05f);
    // With velocity (3, -4, 0), normal (0, 1, 0), bounce 0.5 and dampen 0.1, vn is (0, -4, 0).
    // Taking it out leaves (3, 0, 0), the bounce adds (0, 2, 0), and dampen leaves (2.7, 1.8, 0).
    const Vec3 vn = hit.normal * glm::dot(v, hit.normal);
    v = (v - vn - vn * collision.bounce) * (1 - math::Clamp01(collision.dampen));
    p.velocity = world ? v : t.InverseTransformDirection(v);
    // A share of the start lifetime, not of what is left: 0.25 on a lifetime of 4 s costs 1 s at
    // each hit.
    p.remainingLifetime -= p.startLifetime * math::Clamp01(collision.lifetimeLoss);
    if (!(p.remainingLifetime > 0) || glm::length(v) < collision.minKillSpeed) killed = true;
}

// ------------------------------------------------------------ collision delivery

namespace {

// Calls the handlers on `target`; false once the calling system is gone.
bool CallHandlers(ParticleSystem& system, GameObject& target, GameObject& other) {
    // Handlers may destroy either object, so both are held through Refs that are tested before
    // each call.
    Ref<GameObject> targetRef = &target;
    Ref<GameObject> otherRef = &other;
    const auto& comps = target.components();
    // The size is read again on each turn because a handler can add or remove components.
    for (std::size_t k = 0; k < comps.size(); ++k) {
        if (!targetRef || !target.activeInHierarchy() || !otherRef) break;
        Component* c = comps[k].get();
        if (!c->IsAlive() || !c->isActiveAndEnabled()) continue;
        auto* h = dynamic_cast<IParticleCollisionHandler*>(c);
        if (!h) continue;
        // A standard exception from one handler is logged and the remaining handlers still run.
        try {
            h->OnParticleCollision(system, other);
        } catch (const std::exception& ex) {
            Log::Exception(ex);
        }
        // False tells DeliverCollisions to return at once, without reading its own members again.
        if (!system.IsAlive()) return false;
    }
    return true;
}

}  // namespace

void ParticleSystem::DeliverCollisions() {
    // Without messages the events are still recorded and can be read until the next step.
    if (events_.empty() || !collision.sendCollisionMessages) return;
    GameObject& self = gameObject();
    for (std::size_t i = 0; i < events_.size(); ++i) {
        GameObject* o = events_[i].other.Get();
        if (!o) continue;
        bool seen = false;
        // An earlier event with the same object means its handlers have been called. The search
        // grows with the square of the number of events in the step.
        for (std::size_t j = 0; j < i && !seen; ++j) seen = events_[j].other.Get() == o;
        if (seen) continue;
        if (!CallHandlers(*this, self, *o)) return;
        // When the particles hit the system's own object, the call above has already reached its
        // handlers.
        if (o != &self && events_[i].other)
            if (!CallHandlers(*this, *o, self)) return;
    }
}

// ------------------------------------------------------------ reading particles and events

int ParticleSystem::GetParticles(std::span<Particle> out) const {
    const int n = std::min(count_, static_cast<int>(out.size()));
    std::copy_n(buffer_.begin(), n, out.begin());
    return n;
}

// Replaces the whole live set: passing fewer particles than are alive drops the rest.
void ParticleSystem::SetParticles(std::span<const Particle> in) {
    EnsureBuffers();
    const int n = std::min(static_cast<int>(in.size()), static_cast<int>(buffer_.size()));
    std::copy_n(in.begin(), n, buffer_.begin());
    count_ = n;
}

int ParticleSystem::GetCollisionEvents(const GameObject& other, std::vector<ParticleCollisionEvent>& out) const {
    out.clear();
    for (auto& e : events_)
        if (e.other.Get() == &other) out.push_back(e);
    return static_cast<int>(out.size());
}

// Returns the number written, not the number of matches, so a full span may mean there were more.
int ParticleSystem::GetCollisionEvents(const GameObject& other, std::span<ParticleCollisionEvent> out) const {
    int n = 0;
    for (auto& e : events_)
        if (e.other.Get() == &other && n < static_cast<int>(out.size())) out[static_cast<std::size_t>(n++)] = e;
    return n;
}

}  // namespace engine

// The numbers must match the values of the enum's declaration.
SHAMBLE_ENUM(engine::ParticleSimulationSpace, {{"Local", 0}, {"World", 1}});
SHAMBLE_ENUM(engine::ParticleShapeType,
                     {{"Sphere", 0}, {"Hemisphere", 1}, {"Cone", 2}, {"Box", 3}, {"Circle", 4}, {"Point", 5}});
SHAMBLE_RECORD_AS(engine::MinMaxValue, "MinMaxValue") {
    SHAMBLE_FIELD(constantMin);
    SHAMBLE_FIELD(constantMax);
}
SHAMBLE_RECORD_AS(engine::ParticleMainModule, "ParticleMainModule") {
    using M = engine::ParticleMainModule;
    t.Field("duration", &M::duration);
    t.Field("loop", &M::loop);
    t.Field("startDelay", &M::startDelay);
    t.Field("startLifetime", &M::startLifetime);
    t.Field("startSpeed", &M::startSpeed);
    t.Field("startSize", &M::startSize);
    t.Field("startRotation3D", &M::startRotation3D);
    t.Field("startRotationX", &M::startRotationX);
    t.Field("startRotationY", &M::startRotationY);
    t.Field("startRotationZ", &M::startRotationZ);
    t.Field("startColor", &M::startColor);
    t.Field("gravityModifier", &M::gravityModifier);
    t.Field("simulationSpace", &M::simulationSpace);
    t.Field("simulationSpeed", &M::simulationSpeed);
    t.Field("playOnAwake", &M::playOnAwake);
    t.CountField("maxParticles", &M::maxParticles, M::kMaxParticles);
}
SHAMBLE_RECORD_AS(engine::ParticleBurst, "ParticleBurst") {
    SHAMBLE_FIELD(time);
    SHAMBLE_FIELD(count);
    SHAMBLE_FIELD(cycleCount);
    SHAMBLE_FIELD(repeatInterval);
}
SHAMBLE_RECORD_AS(engine::ParticleEmissionModule, "ParticleEmissionModule") {
    SHAMBLE_FIELD(enabled);
    SHAMBLE_FIELD(rateOverTime);
    SHAMBLE_FIELD(bursts);
}
SHAMBLE_RECORD_AS(engine::ParticleShapeModule, "ParticleShapeModule") {
    using S = engine::ParticleShapeModule;
    t.Field("enabled", &S::enabled);
    t.Field("shapeType", &S::shapeType);
    t.Field("radius", &S::radius);
    t.Field("angle", &S::angle);
    t.Field("arc", &S::arc);
    t.Field("position", &S::position);
    t.Field("rotation", &S::rotation);
    t.Field("scale", &S::scale);
    t.Field("randomDirectionAmount", &S::randomDirectionAmount);
}
SHAMBLE_RECORD_AS(engine::ParticleCollisionModule, "ParticleCollisionModule") {
    using C = engine::ParticleCollisionModule;
    t.Field("enabled", &C::enabled);
    t.Field("collidesWith", &C::collidesWith);
    t.Field("bounce", &C::bounce);
    t.Field("dampen", &C::dampen);
    t.Field("lifetimeLoss", &C::lifetimeLoss);
    t.Field("minKillSpeed", &C::minKillSpeed);
    t.Field("radiusScale", &C::radiusScale);
    t.Field("sendCollisionMessages", &C::sendCollisionMessages);
}
// Only the four groups of settings are registered; live particles, time and play state are not.
SHAMBLE_COMPONENT_AS(engine::ParticleSystem, "ParticleSystem") {
    SHAMBLE_FIELD(main);
    SHAMBLE_FIELD(emission);
    SHAMBLE_FIELD(shape);
    SHAMBLE_FIELD(collision);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineFxParticleSystemTypes(engine::TypeRegistry& types) {
    // Types used as fields come before the records that hold them: MinMaxValue before the main
    // module, ParticleBurst before the emission module, and the system after all its modules.
    types.Register<engine::ParticleSimulationSpace>();
    types.Register<engine::ParticleShapeType>();
    types.Register<engine::MinMaxValue>();
    types.Register<engine::ParticleMainModule>();
    types.Register<engine::ParticleBurst>();
    types.Register<engine::ParticleEmissionModule>();
    types.Register<engine::ParticleShapeModule>();
    types.Register<engine::ParticleCollisionModule>();
    types.Register<engine::ParticleSystem>();
}
// registered types (convert_registration.py): end
