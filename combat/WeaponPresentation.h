#pragma once
// Small components of a weapon's presentation: the muzzle-flash player, the
// shared bullet tracer, and the two markers that bring the tracer and the
// aim's firing point to the muzzle of the weapon in hand.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class ParticleSystem;
class Transform;
}  // namespace engine

// Plays its particle system with the child systems (the muzzle flash of a shot).
class ParticleSystemPlayer : public engine::Component {
public:
    engine::Ref<engine::ParticleSystem> ps;
    void Play();
};

// The one tracer object shared by all weapons; its particle system sits on it
// or below it.
class BulletTracer : public engine::Component {
public:
    // The tracer that registered itself when it woke, or null.
    static BulletTracer* Get() { return instance_.Get(); }

protected:
    void OnCreate() override;

private:
    static inline engine::Ref<BulletTracer> instance_;
};

// Moves a shared transform to this object (the muzzle of a weapon model)
// whenever the model becomes active, so it follows the weapon in hand.
class MapBulletTracePt : public engine::Component {
public:
    static inline engine::Ref<engine::Transform> controllerFiringPt;  // the shared tracer

protected:
    void OnCreate() override;
    void OnActivate() override;
};

class MapFiringPt : public engine::Component {
public:
    static inline engine::Ref<engine::Transform> controllerFiringPt;  // the aim's firing point

protected:
    void OnCreate() override;
    void OnActivate() override;
};
