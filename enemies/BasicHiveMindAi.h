#pragma once
// The scene's group glue: an activated group's zombies are set on the player
// and ordered to move; a freshly spawned zombie is ordered to stand idle.
// One per level; it finds the player before its first frame.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/SpawnMessages.h"
#include "framework/messages/ZombieOrderMessages.h"

class Enemy;
class PlayerRig;

class BasicHiveMindAi : public engine::Component,
                        public Quorvel::IMessageSystemHandler<ZombieHasReachedDestinationData>,
                        public Quorvel::IMessageSystemHandler<NewEnemySpawnData>,
                        public Quorvel::IMessageSystemHandler<ActivateZombieGroupData> {
public:
    static BasicHiveMindAi* Get() { return instance_.Get(); }

    // Activates one zombie of the group against the player.
    static void SurroundPlayerWith(Enemy* enemy, engine::Transform* zombieGrp);
    void SurroundPlayerWith(engine::GameObject* minion);
    void SurroundPlayerWith(engine::Transform* groupTransform);
    static void AttackPlayerWith(engine::GameObject* minion);
    static void IdleZombie(engine::GameObject* minion);

    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(ZombieHasReachedDestinationData data) override;
    void Handle(NewEnemySpawnData data) override;
    void Handle(ActivateZombieGroupData data) override;

    static PlayerRig* KnownPlayer();

protected:
    void OnCreate() override;
    void Start() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;

private:
    static bool FindPlayer();

    static engine::Ref<BasicHiveMindAi> instance_;
    static engine::Ref<PlayerRig> player_;
    static MoveCommandData moveCommandData_;
    static AttackCommandData attackCommandData_;
    static TargetCommandData targetCommandData_;
    static ActivateCommandData activateCommandData_;
    bool subscribed_ = false;
};
