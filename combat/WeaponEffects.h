#pragma once
// The scene's surface table for camera-ray hits: picks the impact template and
// sound by the hit object's tag, and leaves bullet marks that follow the hit
// object and last 30 s.
#include "engine/audio/SoundGroup.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Types.h"
#include "engine/data/TemplateRef.h"
#include <vector>

namespace engine {
struct RaycastHit;
}

class WeaponEffects : public engine::Component {
public:
    static constexpr float kMarkLifetime = 30;  // seconds of game time
    static constexpr int kNeverMarkedLayer = 9;

    engine::TemplateRef dirtImpact, metalImpact, woodImpact, waterImpact, glassImpact, fleshImpact, stoneImpact;
    engine::TemplateRef impactObj;  // chosen last
    std::vector<engine::TemplateRef> dirtMarks, metalMarks, woodMarks, glassMarks, stoneMarks;
    engine::TemplateRef markObj;  // chosen last
    std::vector<engine::AudioClip> defaultImpactSounds, metalImpactSounds, woodImpactSounds, waterImpactSounds,
        glassImpactSounds, fleshImpactSounds, stoneImpactSounds;
    const engine::AudioClip* hitSound = nullptr;  // chosen last; points into one of the arrays above
    float hitVolumeAmt = 1;

    // Chooses the impact template and sound for the hit's surface; shows and plays nothing.
    void ImpactEffects(const engine::RaycastHit& hit, bool unused);
    // Leaves a mark at the hit, unless its surface takes none.
    void BulletMarks(const engine::RaycastHit& hit);

    // The last WeaponEffects that woke, or null.
    static WeaponEffects* Instance();

protected:
    void OnCreate() override;
};
