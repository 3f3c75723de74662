#pragma once
// The settings of a particle system, grouped as level designers know them:
// main, emission, shape and collision.
#include "engine/core/Types.h"
#include <optional>
#include <vector>

namespace engine {

// A value that is either a constant or drawn uniformly between two bounds.
struct MinMaxValue {
    float constantMin = 0;
    float constantMax = 0;

    MinMaxValue() = default;
    MinMaxValue(float c) : constantMin(c), constantMax(c) {}  // NOLINT: a constant reads naturally as a value
    MinMaxValue(float lo, float hi) : constantMin(lo), constantMax(hi) {}

    // The constant of a constant value (the upper bound of a range).
    float constant() const { return constantMax; }
    void SetConstant(float c) { constantMin = constantMax = c; }
    bool isConstant() const { return constantMin == constantMax; }
    // A draw from the engine's seeded random source (no draw for a constant).
    float Sample() const;
};

enum class ParticleSimulationSpace { Local = 0, World = 1 };
enum class ParticleShapeType { Sphere = 0, Hemisphere = 1, Cone = 2, Box = 3, Circle = 4, Point = 5 };
enum class ParticleStopBehavior { StopEmitting = 0, StopEmittingAndClear = 1 };

struct ParticleMainModule {
    float duration = 5;  // seconds of one emission cycle
    bool loop = true;
    float startDelay = 0;
    MinMaxValue startLifetime{5};
    MinMaxValue startSpeed{5};
    MinMaxValue startSize{1};
    // Start rotation about each axis, in radians; only Z is used unless
    // startRotation3D is set.
    bool startRotation3D = false;
    MinMaxValue startRotationX{0};
    MinMaxValue startRotationY{0};
    MinMaxValue startRotationZ{0};
    Color startColor = Color::White();
    // Multiplies the physics world's gravity.
    float gravityModifier = 0;
    ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::Local;
    float simulationSpeed = 1;
    bool playOnAwake = true;
    // Size of the particle buffer, 0 to kMaxParticles; changing it
    // reallocates once. A larger count is refused (a file's value with an
    // error naming the file and place, a value set in code when the buffer
    // is next sized): it would reserve gigabytes for one effect.
    static constexpr int kMaxParticles = 100'000;
    int maxParticles = 1000;
};

struct ParticleBurst {
    float time = 0;          // seconds into the cycle
    MinMaxValue count{30};  // particles per burst
    int cycleCount = 1;      // 0 repeats for the whole cycle
    float repeatInterval = 0.01f;

    ParticleBurst() = default;
    ParticleBurst(float t, MinMaxValue c, int cycles = 1, float interval = 0.01f)
        : time(t), count(c), cycleCount(cycles), repeatInterval(interval) {}
};

struct ParticleEmissionModule {
    bool enabled = true;
    MinMaxValue rateOverTime{10};  // particles per second while playing
    std::vector<ParticleBurst> bursts;

    int burstCount() const { return static_cast<int>(bursts.size()); }
    // The burst at that index, or a burst of 0 particles when there is none.
    ParticleBurst GetBurst(int index) const;
    void SetBurst(int index, const ParticleBurst& b);
};

struct ParticleShapeModule {
    bool enabled = true;
    ParticleShapeType shapeType = ParticleShapeType::Cone;
    float radius = 1;
    float angle = 25;     // cone half-angle, degrees
    float arc = 360;      // circle arc, degrees
    // The shape's own pose inside the system: offset, Euler angles in degrees
    // (applied Z, then X, then Y) and scale. Box shapes span `scale`.
    Vec3 position{0};
    Vec3 rotation{0};
    Vec3 scale{1};
    // 0 follows the shape; 1 sends particles in random directions.
    float randomDirectionAmount = 0;
};

struct ParticleCollisionModule {
    bool enabled = false;
    LayerMask collidesWith = -1;
    float bounce = 0;        // share of the speed kept along the normal
    float dampen = 0;        // share of the speed lost at each collision
    float lifetimeLoss = 0;  // share of the start lifetime lost at each collision
    float minKillSpeed = 0;  // particles slower than this after a collision die
    float radiusScale = 1;   // particle radius = size / 2 x radiusScale
    bool sendCollisionMessages = false;
};

// Overrides for one call of ParticleSystem::Emit. Unset values come from the
// system's own settings. Positions and velocities are in the system's
// simulation space.
struct EmitParams {
    std::optional<Vec3> position;
    // With a position set: add the shape's own offset (and the system's
    // rotation) around that position, as if the system stood there.
    bool applyShapeToPosition = false;
    std::optional<Vec3> velocity;
    std::optional<float> startLifetime;
    std::optional<float> startSize;
    std::optional<Color> startColor;
    std::optional<Vec3> rotation3D;  // radians

    void ResetPosition() { position.reset(); }
    void ResetVelocity() { velocity.reset(); }
};

struct Particle {
    Vec3 position{0};  // simulation space
    Vec3 velocity{0};
    Vec3 rotation3D{0};  // radians
    float startLifetime = 0;
    float remainingLifetime = 0;
    float startSize = 1;
    Color startColor = Color::White();
};

}  // namespace engine
