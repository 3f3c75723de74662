#pragma once
// A zombie group: an object whose direct children are its spawn points. It
// works off the director's orders (spawn, activate) one spawn point or one
// zombie at a time, a short random gap apart, drops spawns for good while the
// level is at its live-zombie cap, and keeps the count of zombies still to be
// killed before the group is cleared.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/IZombieGroup.h"
#include "framework/messages/SpawnMessages.h"
#include <cstddef>
#include <vector>

class SpawnZombieOnEnable;

class ZombieGroup : public engine::Component,
                    public IZombieGroup,
                    public Quorvel::IMessageSystemHandler<SpawnNewEnemyCommandData>,
                    public Quorvel::IMessageSystemHandler<ActivateZombieGroupData>,
                    public Quorvel::IMessageSystemHandler<ZombieDeadData> {
public:
    enum class INSTRUCTION : int { NONE = 0, SPAWN_GRP_AUTO_ONLY = 1, SPAWN_GRP = 2, ACTIVATE_GRP = 3 };

    // 5 or more zombies alive in the level hold spawns back.
    static constexpr int ZOMBIE_CAP = 5;

    // Still to be killed, spawns not yet made included; may go below 0.
    int counter = 0;

    // The spawn order (the director's). Wakes an inactive group object first,
    // which queues its automatic spawns ahead of this one.
    void SpawnGrp();

    engine::GameObject* GetGameObject() override { return &gameObject(); }
    // Subscribed while active; spawn requests are the spawner's business.
    void Handle(SpawnNewEnemyCommandData data) override;
    // The activation order, called directly by the director (never subscribed).
    void Handle(ActivateZombieGroupData data) override;
    // Called directly by the spawner for every zombie it makes for this group.
    void Handle(NewEnemySpawnData data);
    // Called directly by a dying zombie on the group found above it.
    void Handle(ZombieDeadData data) override;

    // Read-only views for tools and tests.
    INSTRUCTION currentTask() const { return current_task; }
    std::size_t pendingOrders() const { return queue_.size() - queueHead_; }
    const std::vector<engine::Ref<engine::GameObject>>& zombieInstances() const { return zombie_instances; }
    int spawnPointCount() const { return spawnPtsCount; }
    float randomWaitLeft() const { return randomWait; }

    static void Preload();

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void Update() override;

private:
    void Enqueue(INSTRUCTION order);
    bool Dequeue(INSTRUCTION& order);
    void SpawnStep(SpawnZombieOnEnable* point);
    void NewRandomWait();

    // First in, first out; a vector with a read position, so that steady
    // use allocates nothing.
    std::vector<INSTRUCTION> queue_;
    std::size_t queueHead_ = 0;
    INSTRUCTION current_task = INSTRUCTION::NONE;
    // Every zombie ever handed to this group, in spawn order; never emptied.
    std::vector<engine::Ref<engine::GameObject>> zombie_instances;
    std::vector<engine::Ref<SpawnZombieOnEnable>> spawnPts;
    int spawnPtsCount = 0;
    int i = 0;
    float randomWait = 0;
    bool subscribed_ = false;
};
