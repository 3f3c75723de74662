#pragma once
// Decides which of the gun's weapon models is up: the start weapon when the
// level begins, the next or a given weapon on request (WeaponSwitchSystem),
// and, under the pickup rule set, the weapon of a pickup that was shot.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "framework/messages/WeaponMessages.h"
#include <vector>

class WeaponBehavior;

// Marks the root of each weapon model; the switcher finds the models by it.
class WeaponTag : public engine::Component {};

class WeaponSwitchManager : public engine::Component {
public:
    using PICKUP_TYPE = WeaponPickupData::PICKUP_TYPE;

    // Every WeaponTag on this object and below, inactive ones included, in
    // hierarchy order; wbs[i] is the first WeaponBehavior at or below weapons[i]
    // (null for a model that has none, which no type request ever picks).
    std::vector<engine::Ref<WeaponTag>> weapons;
    std::vector<engine::Ref<WeaponBehavior>> wbs;
    int weapon_count = 0;
    // Editor: the start weapon. Then the weapon in hand; -1 with no weapons.
    int currentActiveIndex = 0;

    // Serves one frame's pickups of a type: fills the weapon's clip and, when
    // it is not in hand, switches to it.
    void SwitchToWeaponIfNeeded(PICKUP_TYPE type);

protected:
    void OnCreate() override;
    void Start() override;
    void Update() override;

private:
    int IndexOfType(PICKUP_TYPE type) const;
    void SwitchTo(int index);
    void SetModelActive(int index, bool active);
};
