#pragma once
// Test scene of the blood effects: a burst in each listed system when it
// wakes, blood where "Fire1" points, and key F to start (another) loop that
// bleeds on every listed cube each half second.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"
#include "engine/fx/ParticleModules.h"
#include "engine/routines/Routine.h"
#include <cstdint>
#include <vector>

namespace engine {
class ParticleSystem;
}

class TestParticleSystem : public engine::Component {
public:
    static constexpr int kWakeBurst = 20;
    static constexpr float kLoopPeriod = 0.5f;
    static constexpr float inaccuracy = 0.05f;  // kept from the old scene set-up; unused

    std::vector<engine::Ref<engine::ParticleSystem>> pss;
    std::vector<std::int32_t> emitCount;
    std::vector<engine::Ref<engine::Transform>> cubes;
    // Left from the scene's earlier set-up; nothing below reads them.
    engine::Ref<engine::Transform> cube;
    engine::Ref<engine::Transform> ps_trans;
    engine::Ref<engine::Transform> trans;
    engine::Color color = engine::Color::White();
    engine::EmitParams parameters;
    bool doEmitParticle = false;
    engine::Vec3 master_pos{0, 0, 0};
    engine::Vec3 master_normal{0, 0, 0};

protected:
    void OnCreate() override;
    void Update() override;

private:
    engine::Routine RunSimulation();
};
