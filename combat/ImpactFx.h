#pragma once
// The six impact emitters of a level scene, one per kind of effect. Each
// collects its particle systems once when it wakes and then emits bursts into
// them at hit points: an impact makes no object and allocates nothing. The
// emitter of a kind that woke last is the one the impact service uses.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"
#include "engine/fx/ParticleSystem.h"
#include <vector>

// Static registration of the last-woken emitter of each kind.
template <class T>
class ImpactFxKind : public engine::Component {
public:
    // The registered emitter of this kind; null when none has woken (or it is gone).
    static T* Get() { return instance_.Get(); }

    // The particle emit-parameter record reused for every emission.
    engine::EmitParams parameters;

protected:
    inline static engine::Ref<T> instance_;
    engine::Ref<engine::Transform> trans_;

    void Register(T* self) {
        instance_ = self;
        parameters = engine::EmitParams{};
        parameters.applyShapeToPosition = true;
        trans_ = &transform();
    }
};

// Warm-up at wake: the emitter parks itself far from play and fills each
// system once, so their buffers exist before the first impact.
inline constexpr engine::Vec3 kImpactParking{9999, 9999, 9999};

// The count of a system's first burst (its constant, cut to a whole number),
// 0 when it has none.
int FirstBurstCount(const engine::ParticleSystem& ps);
// A system's position relative to the emitter: 0 on the emitter's own object
// (whose local position is only where the level placed it), else its local position.
engine::Vec3 LocalOffset(const engine::GameObject& emitter, const engine::ParticleSystem& ps);
// The Euler angles (degrees) of the rotation that looks along `normal`.
engine::Vec3 ImpactEuler(const engine::Vec3& normal);

// Shared body of the emitters with several systems, each emitting at the hit
// point plus its local position (unless `kAtHitPoint`) with its shape turned
// to the normal.
template <class T, bool kAtHitPoint>
class ImpactMultiFx : public ImpactFxKind<T> {
public:
    std::vector<engine::Ref<engine::ParticleSystem>> pss;
    int pss_count = 0;
    std::vector<int> emitCount;
    std::vector<engine::Vec3> offset;
    // Entry i is the shape of pss[i]; read only while pss[i] is alive.
    std::vector<engine::ParticleShapeModule*> shapeModules;

    void EmitParticles(const engine::Vec3& pos, const engine::Vec3& normal) {
        const engine::Vec3 euler = ImpactEuler(normal);
        for (int i = 0; i < pss_count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            engine::ParticleSystem* ps = pss[k].Get();
            if (!ps) continue;
            this->parameters.position = kAtHitPoint ? pos : pos + offset[k];
            shapeModules[k]->rotation = euler;
            ps->Emit(this->parameters, emitCount[k]);
        }
    }

protected:
    void OnCreate() override {
        this->Register(static_cast<T*>(this));
        std::vector<engine::ParticleSystem*> found;
        this->gameObject().GetComponentsInChildren(found, false);
        pss_count = static_cast<int>(found.size());
        pss.assign(found.begin(), found.end());
        emitCount.assign(found.size(), 0);
        offset.assign(found.size(), engine::Vec3(0));
        shapeModules.assign(found.size(), nullptr);
        for (std::size_t i = 0; i < found.size(); ++i) {
            offset[i] = LocalOffset(this->gameObject(), *found[i]);
            shapeModules[i] = &found[i]->shape;
            emitCount[i] = FirstBurstCount(*found[i]);
        }
        this->transform().SetPosition(kImpactParking);
        for (engine::ParticleSystem* ps : found) ps->Emit(ps->main.maxParticles);
    }
};

class ImpactConcreteFx : public ImpactMultiFx<ImpactConcreteFx, false> {};
class ImpactMetalFx : public ImpactMultiFx<ImpactMetalFx, false> {};
class ImpactWoodFx : public ImpactMultiFx<ImpactWoodFx, false> {};
// Blood shot spurts from the hit point itself; the children's local positions
// are recorded but not applied.
class ImpactBloodShotFx : public ImpactMultiFx<ImpactBloodShotFx, true> {};

// Blood on the ground: one system at the hit point, the normal ignored.
class ImpactBloodGroundFx : public ImpactFxKind<ImpactBloodGroundFx> {
public:
    engine::Ref<engine::ParticleSystem> ps;
    int emitCount = 0;

    void EmitParticles(const engine::Vec3& pos, const engine::Vec3& normal);

protected:
    void OnCreate() override;
};

// The bullet hole: one system, placed `offsetMag` out from the surface along
// the normal and turned to face along it.
class ImpactBulletHoleFx : public ImpactFxKind<ImpactBulletHoleFx> {
public:
    engine::Ref<engine::ParticleSystem> ps;
    int emitCount = 0;
    engine::Vec3 offset{0};
    float offsetMag = 0;
    engine::ParticleMainModule* main = nullptr;  // read only while ps is alive

    void EmitParticles(const engine::Vec3& pos, const engine::Vec3& normal);

protected:
    void OnCreate() override;
};
