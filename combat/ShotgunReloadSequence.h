#pragma once
// The shotgun's own reload: a start clip, then one loop clip per shell with a
// shell added near the start of each, then an end clip; the reloading bar
// runs over the whole of it.
#include "combat/WeaponBehavior.h"
#include "engine/core/Object.h"
#include "framework/messages/WeaponMessages.h"

namespace engine {
class Animation;
}

class ShotgunReloadSequence : public BCustomReloadSequence {
public:
    static constexpr const char* reloadSnd = "Shotgun_reload_one_bullet";
    static constexpr const char* shotgunReadySnd = "Shotgun_ready";
    static constexpr int A = 1000;  // first step of the per-shell loop
    static constexpr int B = 2000;  // first step of the ending

    engine::Ref<engine::Animation> weaponAnimation;  // the weapon's, taken at Init when empty
    float reloadLoopSndPitch = 1;
    float reloadingTimeMark = 0;
    float totalReloadDuration = 0;
    int sequence_index = 0;
    int i = 0;               // shells loaded so far
    int bulletToReload = 0;  // shells to load in this reload

    static inline ReloadingProgressData reloadingProgressData_{};

    void CancelWeaponAnimateReload(WeaponBehavior& wb) override;
    void Init(WeaponBehavior& wb) override;
    void Progress(WeaponBehavior& wb) override;
    void StartSequence() override;
    void End() override {}
    bool IsDone() const override { return isDone_; }

protected:
    void Start() override { StartSequence(); }  // only resets it

private:
    void SendProgress();
    bool AnyClipPlays();

    bool isDone_ = false;
};
