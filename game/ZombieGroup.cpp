/*
 * Works through queued orders in Update, at most one spawn point or zombie per frame, and counts
 * deaths down to announce a cleared group. Activation queues the automatic spawns and SpawnGrp the
 * full set; the orders share the index i and the wait randomWait, so one must end before the next
 * is taken. Spawned zombies come back through Handle into the list that ACTIVATE_GRP walks. The
 * counter rises when spawns are ordered, not when they happen, which is why a dropped spawn has to
 * be subtracted again.
 */
#include "game/ZombieGroup.h"

#include "enemies/BasicHiveMindAi.h"
#include "enemies/Enemy.h"
#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/core/StartupHooks.h"
#include "engine/core/Time.h"
#include "engine/data/Registration.h"
#include "framework/MessageSystem.h"
#include "game/GameManager.h"
#include "game/SpawnZombieOnEnable.h"

using namespace engine;

void ZombieGroup::OnCreate() {
    queue_.reserve(10);
    zombie_instances.reserve(100);
    std::vector<SpawnZombieOnEnable*> found;
    gameObject().GetComponentsInChildren<SpawnZombieOnEnable>(found, false);
    spawnPts.assign(found.begin(), found.end());
    spawnPtsCount = static_cast<int>(spawnPts.size());
}

void ZombieGroup::OnActivate() {
    if (!subscribed_) {
        subscribed_ = true;
        Quorvel::MessageSystem<SpawnNewEnemyCommandData>::AddListener(this);
    }
    Enqueue(INSTRUCTION::SPAWN_GRP_AUTO_ONLY);
    // Counts just the points the order queued above will use: of 5 points with 2 automatic, the
    // counter rises by 2.
    for (auto& p : spawnPts)
        if (SpawnZombieOnEnable* s = p.Get(); s && s->autoSpawn) ++counter;
}

void ZombieGroup::OnDeactivate() {
    // The queue, the current order and the counter stay for the next activation.
    if (!subscribed_) return;
    subscribed_ = false;
    Quorvel::MessageSystem<SpawnNewEnemyCommandData>::RemoveListener(this);
}

void ZombieGroup::SpawnGrp() {
    if (!gameObject().activeSelf()) gameObject().SetActive(true);
    // Automatic points count here again, since this order uses them too: with 5 points, 2
    // automatic, a group woken by this call owes 2 + 5 = 7 kills.
    counter += spawnPtsCount;
    Enqueue(INSTRUCTION::SPAWN_GRP);
}

void ZombieGroup::Handle(SpawnNewEnemyCommandData) {}

void ZombieGroup::Handle(ActivateZombieGroupData) { Enqueue(INSTRUCTION::ACTIVATE_GRP); }

void ZombieGroup::Handle(NewEnemySpawnData data) { zombie_instances.push_back(data.instance); }

void ZombieGroup::Handle(ZombieDeadData data) {
    // Compared by address; a death in another group changes neither the counter nor the kill
    // total.
    if (data.groupTransform.Get() != &transform()) return;
    --counter;
    ++GameManager::Instance()->killed;
    if (counter == 0) {
        static ZombieGroupClearedData cleared;
        cleared.groupTransform = &transform();
        Quorvel::MessageSystem<ZombieGroupClearedData>::SendMessage(cleared);
    }
}

void ZombieGroup::Enqueue(INSTRUCTION order) {
    if (queueHead_ == queue_.size()) {
        queue_.clear();
        queueHead_ = 0;
    }
    queue_.push_back(order);
}

// On an empty queue the order is left untouched, so Update's current_task stays NONE. Reading the
// last entry resets vector and read position together, which keeps the capacity for reuse.
bool ZombieGroup::Dequeue(INSTRUCTION& order) {
    if (queueHead_ == queue_.size()) return false;
    order = queue_[queueHead_++];
    if (queueHead_ == queue_.size()) {
        queue_.clear();
        queueHead_ = 0;
    }
    return true;
}

void ZombieGroup::NewRandomWait() { randomWait = Random::Range(0.0f, 0.1f); }

void ZombieGroup::Update() {
    if (current_task == INSTRUCTION::NONE) {
        if (!Dequeue(current_task)) return;
        i = 0;
        NewRandomWait();
    }
    // Steps that set no new gap leave this at or below zero, so the next frame goes straight on.
    randomWait -= Time::deltaTime();
    if (randomWait > 0) return;

    switch (current_task) {
        case INSTRUCTION::SPAWN_GRP_AUTO_ONLY: {
            if (i >= spawnPtsCount) {
                current_task = INSTRUCTION::NONE;
                return;
            }
            SpawnZombieOnEnable* point = spawnPts[i++].Get();
            // A point that is not automatic costs this frame and no gap.
            if (point && point->autoSpawn) SpawnStep(point);
            return;
        }
        case INSTRUCTION::SPAWN_GRP: {
            if (i >= spawnPtsCount) {
                current_task = INSTRUCTION::NONE;
                return;
            }
            SpawnStep(spawnPts[i++].Get());
            return;
        }
        case INSTRUCTION::ACTIVATE_GRP: {
            // The size is read anew each time, so zombies added while the order runs are reached
            // as well.
            if (i >= static_cast<int>(zombie_instances.size())) {
                current_task = INSTRUCTION::NONE;
                return;
            }
            GameObject* z = zombie_instances[i++].Get();
            // Dead zombies are back in their pool, inactive: passed over with no gap.
            if (!z || !z->activeInHierarchy()) return;
            NewRandomWait();
            BasicHiveMindAi::SurroundPlayerWith(z->GetComponent<Enemy>(), &transform());
            return;
        }
        case INSTRUCTION::NONE: return;
    }
}

void ZombieGroup::SpawnStep(SpawnZombieOnEnable* point) {
    // With 4 alive the spawn goes ahead and makes the fifth; with 5 it is dropped.
    if (GameManager::Instance()->GetZombieActiveCount() > ZOMBIE_CAP - 1) {
        // Dropped for good: the group needs one kill less, and no gap follows.
        --counter;
        return;
    }
    // A spawn point destroyed since the group was made spawns nothing but
    // still takes its step, like any other.
    if (point) point->Spawn();
    NewRandomWait();
}

// Runs the death path once on a throwaway group. Its counter goes from 0 to -1, which misses the
// test for exactly 0, so no cleared message is sent; the kill that Handle adds is taken back at
// the end.
void ZombieGroup::Preload() {
    GameObject* go = GameObject::Create("[ZombieGroup Preload]");
    auto* group = go->AddComponent<ZombieGroup>();
    ZombieDeadData data{};
    data.groupTransform = &go->transform();
    group->Handle(data);
    Engine::Destroy(go);
    --GameManager::Instance()->killed;
}

static StartupHook zombieGroupPreload(StartupGroup::AfterSceneLoad, "ZombieGroup.Preload", &ZombieGroup::Preload);

SHAMBLE_ENUM(ZombieGroup::INSTRUCTION,
                     {{"NONE", 0}, {"SPAWN_GRP_AUTO_ONLY", 1}, {"SPAWN_GRP", 2}, {"ACTIVATE_GRP", 3}});

SHAMBLE_COMPONENT(ZombieGroup) {
    SHAMBLE_FIELD(counter);
    SHAMBLE_METHOD(SpawnGrp);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameZombieGroupTypes(engine::TypeRegistry& types) {
    types.Register<ZombieGroup::INSTRUCTION>();
    types.Register<ZombieGroup>();
}
// registered types (convert_registration.py): end
