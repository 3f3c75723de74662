/*
 * Turns zombie messages into orders: while active it listens for arrivals, spawns and group
 * activations, sending a zombie that reports its destination reached on to attack and a new spawn
 * to idle. Callers can also set one zombie on the player through the SurroundPlayerWith overloads.
 * The player reference and the command structs are static and shared by these paths, so the fields
 * an order depends on are filled just before it is sent.
 */
#include "enemies/BasicHiveMindAi.h"

#include "enemies/ActivateSignal.h"
#include "enemies/Enemy.h"
#include "enemies/Tracker.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/Registration.h"
#include "framework/MessageSystem.h"
#include "framework/PlayerRig.h"

using namespace engine;
using Quorvel::MessageSystem;

Ref<BasicHiveMindAi> BasicHiveMindAi::instance_;
Ref<PlayerRig> BasicHiveMindAi::player_;
MoveCommandData BasicHiveMindAi::moveCommandData_;
AttackCommandData BasicHiveMindAi::attackCommandData_;
TargetCommandData BasicHiveMindAi::targetCommandData_;
ActivateCommandData BasicHiveMindAi::activateCommandData_;

void BasicHiveMindAi::OnCreate() { instance_ = this; }

// A newer instance may already have replaced instance_ in its own OnCreate, so the pointer is
// cleared only when it still names this object or no longer resolves.
void BasicHiveMindAi::OnDestroy() {
    if (instance_.Get() == this || !instance_) instance_.Reset();
}

void BasicHiveMindAi::Start() { player_ = Engine::Get().FindFirst<PlayerRig>(); }

void BasicHiveMindAi::OnActivate() {
    // The flag pairs each AddListener with one RemoveListener, so a repeated activation cannot
    // register the same object twice.
    if (subscribed_) return;
    subscribed_ = true;
    MessageSystem<ZombieHasReachedDestinationData>::AddListener(this);
    MessageSystem<NewEnemySpawnData>::AddListener(this);
    MessageSystem<ActivateZombieGroupData>::AddListener(this);
}

void BasicHiveMindAi::OnDeactivate() {
    if (!subscribed_) return;
    subscribed_ = false;
    MessageSystem<ZombieHasReachedDestinationData>::RemoveListener(this);
    MessageSystem<NewEnemySpawnData>::RemoveListener(this);
    MessageSystem<ActivateZombieGroupData>::RemoveListener(this);
}

PlayerRig* BasicHiveMindAi::KnownPlayer() { return player_.Get(); }

bool BasicHiveMindAi::FindPlayer() {
    // Searches again only while the reference is empty, which picks up a player that did not exist
    // yet at Start.
    if (!player_) player_ = Engine::Get().FindFirst<PlayerRig>();
    return static_cast<bool>(player_);
}

// Uses the player already found and does not search, so without one it logs an error and gives no
// order. The target is set before the signal and the move order, so the zombie has something to
// head for when it handles them. Tracker and ActivateSignal are optional.
void BasicHiveMindAi::SurroundPlayerWith(Enemy* enemy, Transform* zombieGrp) {
    if (!zombieGrp) return;
    PlayerRig* player = player_.Get();
    if (!player) {
        Log::Error("Player is null @BasicHiveMindAi");
        return;
    }
    if (!enemy) return;
    GameObject& z = enemy->gameObject();
    if (auto* t = z.GetComponent<Tracker>()) t->DoTarget(&player->transform());
    activateCommandData_.groupTransform = zombieGrp;
    if (auto* s = z.GetComponent<ActivateSignal>()) s->Signal();
    moveCommandData_.groupTransform = zombieGrp;
    enemy->Handle(moveCommandData_);
}

void BasicHiveMindAi::SurroundPlayerWith(GameObject* minion) {
    if (!FindPlayer()) return;
    targetCommandData_.positionalTarget = Vec3(0);
    targetCommandData_.transformTarget = &player_->transform();
    targetCommandData_.type = TargetCommandData::Type::TRANSFORM;
    // The struct is shared, so a group left from an earlier order has to be cleared.
    targetCommandData_.groupTransform.Reset();
    MessageSystem<TargetCommandData>::SendMessage(minion, targetCommandData_);
    MessageSystem<MoveCommandData>::SendMessage(minion, MoveCommandData{});
}

void BasicHiveMindAi::SurroundPlayerWith(Transform*) {}

void BasicHiveMindAi::AttackPlayerWith(GameObject* minion) {
    if (!minion) return;
    Enemy* e = minion->GetComponent<Enemy>();
    if (!e) return;
    attackCommandData_.type = static_cast<AttackCommandData::Type>(0);
    attackCommandData_.groupTransform.Reset();
    e->Handle(attackCommandData_);
}

void BasicHiveMindAi::IdleZombie(GameObject* minion) {
    MessageSystem<IdleCommandData>::SendMessage(minion, IdleCommandData{});
}

// If the reporting zombie no longer resolves, Get gives null and AttackPlayerWith returns without
// an order.
void BasicHiveMindAi::Handle(ZombieHasReachedDestinationData data) { AttackPlayerWith(data.instance.Get()); }

void BasicHiveMindAi::Handle(NewEnemySpawnData data) { IdleZombie(data.instance.Get()); }

void BasicHiveMindAi::Handle(ActivateZombieGroupData) {}

SHAMBLE_COMPONENT(BasicHiveMindAi) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesBasicHiveMindAiTypes(engine::TypeRegistry& types) {
    types.Register<BasicHiveMindAi>();
}
// registered types (convert_registration.py): end
