#include "combat/WeaponSwitchManager.h"

#include "combat/WeaponBehavior.h"
#include "combat/WeaponPickupSystem.h"
#include "combat/WeaponSwitchSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/data/Registration.h"
#include "engine/routines/Routine.h"
#include "framework/GameObjectExtension.h"
#include "framework/GameplaySetting.h"
#include <array>

namespace {

// The order in which one frame's pickups are served: the weapon of the
// last type served ends up in hand.
constexpr std::array<WeaponPickupData::PICKUP_TYPE, 4> kPickupOrder{
    WeaponPickupData::PICKUP_TYPE::HMG, WeaponPickupData::PICKUP_TYPE::PISTOL, WeaponPickupData::PICKUP_TYPE::RIFLE,
    WeaponPickupData::PICKUP_TYPE::SHOTGUN};

// Each model runs its creation and first activation at load time, so that
// only the start weapon stays up and none costs anything when first taken.
engine::Routine StartUp(WeaponSwitchManager* self) {
    for (auto& w : self->weapons)
        if (WeaponTag* t = w.Get()) GameObjectExtension::SetActiveEx(&t->gameObject(), true);
    co_await engine::NextFrame();
    for (auto& w : self->weapons)
        if (WeaponTag* t = w.Get()) GameObjectExtension::SetActiveEx(&t->gameObject(), false);
    co_await engine::NextFrame();
    const int i = self->currentActiveIndex;
    if (i >= 0 && i < self->weapon_count)
        if (WeaponTag* t = self->weapons[static_cast<std::size_t>(i)].Get())
            GameObjectExtension::SetActiveEx(&t->gameObject(), true);
}

}  // namespace

void WeaponSwitchManager::OnCreate() {
    // Models set in the level are kept; the count and the behaviours are
    // still worked out, or a preset list would leave the switcher without weapons.
    if (weapons.empty()) {
        std::vector<WeaponTag*> found;
        gameObject().GetComponentsInChildren(found, true);
        weapons.assign(found.begin(), found.end());
    }
    weapon_count = static_cast<int>(weapons.size());
    // A negative editor index counts from the end (-1 is the last model)
    // instead of landing outside the list.
    currentActiveIndex =
        weapon_count > 0 ? ((currentActiveIndex % weapon_count) + weapon_count) % weapon_count : -1;
    wbs.clear();
    wbs.reserve(weapons.size());
    for (const auto& w : weapons) {
        WeaponTag* t = w.Get();
        WeaponBehavior* wb = t ? t->gameObject().GetComponentInChildren<WeaponBehavior>(true) : nullptr;
        if (!t) {
            engine::Log::Error("WeaponSwitchManager on \"{}\": a weapon model of its list is missing", gameObject().name());
        } else if (!wb) {
            engine::Log::Error("WeaponSwitchManager on \"{}\": the weapon model \"{}\" has no WeaponBehavior",
                               gameObject().name(), t->gameObject().name());
        }
        wbs.emplace_back(wb);
    }
}

void WeaponSwitchManager::Start() {
    if (weapon_count > 0) engine::StartRoutine(this, StartUp(this));
}

int WeaponSwitchManager::IndexOfType(PICKUP_TYPE type) const {
    for (int i = 0; i < weapon_count; ++i)
        if (const WeaponBehavior* wb = wbs[static_cast<std::size_t>(i)].Get())
            if (wb->pickupType == type) return i;
    return -1;
}

void WeaponSwitchManager::SetModelActive(int index, bool active) {
    if (index < 0 || index >= weapon_count) return;
    if (WeaponTag* t = weapons[static_cast<std::size_t>(index)].Get()) t->gameObject().SetActive(active);
}

void WeaponSwitchManager::SwitchTo(int index) {
    SetModelActive(currentActiveIndex, false);
    currentActiveIndex = index;
    SetModelActive(currentActiveIndex, true);
}

void WeaponSwitchManager::Update() {
    if (WeaponSwitchSystem::switchNextWeaponTriggered) {
        WeaponSwitchSystem::switchNextWeaponTriggered = false;
        if (currentActiveIndex != -1) SwitchTo((currentActiveIndex + 1) % weapon_count);
    }
    if (WeaponSwitchSystem::switchToSpecificWeaponTriggered) {
        WeaponSwitchSystem::switchToSpecificWeaponTriggered = false;
        if (weapon_count > 0) {
            const int i = IndexOfType(WeaponSwitchSystem::switchToSpecificWeaponType);
            if (i != -1 && currentActiveIndex != -1 && i != currentActiveIndex) SwitchTo(i);
        }
    }
    if (GameplaySetting::weaponPickupMechanism == WEAPON_PICKUP_MECHANISM::PICKUP_REPLACES_CURRENT)
        for (PICKUP_TYPE t : kPickupOrder) SwitchToWeaponIfNeeded(t);
}

void WeaponSwitchManager::SwitchToWeaponIfNeeded(PICKUP_TYPE type) {
    WeaponPickupSystem* pickups = WeaponPickupSystem::Instance();
    if (!pickups || pickups->PollEventCount(type) <= 0) return;
    const int i = IndexOfType(type);
    if (i == -1) return;
    WeaponBehavior* wb = wbs[static_cast<std::size_t>(i)].Get();
    // One fill per type and frame, however many events the frame reports.
    if (i == currentActiveIndex)
        wb->FillClipWithAmmoOverClip();
    else
        wb->FillClipWithAmmo();
    if (currentActiveIndex == -1 || i == currentActiveIndex) return;
    SwitchTo(i);
    WeaponBehavior::justSwitchNeedToWaitForFiringOff = true;
}

SHAMBLE_COMPONENT(WeaponTag) {}

SHAMBLE_COMPONENT(WeaponSwitchManager) {
    SHAMBLE_FIELD(weapons);
    SHAMBLE_FIELD(currentActiveIndex);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatWeaponSwitchManagerTypes(engine::TypeRegistry& types) {
    types.Register<WeaponTag>();
    types.Register<WeaponSwitchManager>();
}
// registered types (convert_registration.py): end
