#pragma once
// The level warm-up: while the level loads, with the game's sound off, it
// hands out each listed template once from the ring pool far from play, shows
// 20 concrete impacts there and plays one shell sound, so that none of these
// stalls the first time play needs it. Two frames later it switches its
// warm-up camera off and brings the sound back.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Types.h"
#include "engine/data/TemplateRef.h"
#include "engine/routines/Routine.h"
#include <vector>

class ShellEjection;

class Warmup : public engine::Component {
public:
    static constexpr int kImpactCount = 20;
    static constexpr const char* kGameBus = "game";
    inline static engine::Vec3 pointOfNoWhere{-9999, -9999, -9999};

    engine::Ref<engine::GameObject> camera;
    std::vector<engine::TemplateRef> warmupPrefabs;
    engine::Ref<ShellEjection> shellEjectioNWarmup;
    float oldVolume = 1;
    float oldVolumeFAM = 1;

    // The mute lasts for this run only: the stored "game" volume is read,
    // never written, so a crash during the warm-up cannot leave the game
    // muted next time.
    void MuteSoundFx();
    void ResumeSoundFx();
    void WarmupPrefabs();
    void StimulateBulletImpactSystem();
    void StimulateShellEjection();

    bool finished() const { return resumed_; }

protected:
    void OnCreate() override;
    void Start() override;
    void OnDeactivate() override;

private:
    engine::Routine Run();

    bool resumed_ = false;
};
