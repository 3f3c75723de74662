#pragma once
// Small components on a zombie's model: the head and body markers, the blast
// forwarder on each hit collider, and the collider back-link.
#include "enemies/EnemyInterfaces.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/CombatMessages.h"

// On the head bone object of every zombie model.
class ZombieHead final : public engine::Component {};
// On the body bone object of every zombie model.
class ZombieBody final : public engine::Component {};

// Hands a blast that reaches this hit collider to the zombie's root (its
// Enemy). It never subscribes to the bus: the explosion service calls it.
class ZombieExplosiveMessageForwarder : public engine::Component,
                                        public Quorvel::IMessageSystemHandler<ExplosionData> {
public:
    engine::Ref<engine::GameObject> root;

    // The kind controller calls this for each forwarder of a freshly loaded model.
    void Init(engine::GameObject* rootObject);
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(ExplosionData data) override;
    IBoneRigidbodySource* Sbt() const { return sbt_.Get(); }

protected:
    void OnCreate() override;

private:
    engine::Ref<IBoneRigidbodySource> sbt_;
    engine::Ref<Quorvel::IMessageSystemHandler<ExplosionData>> rootExplosionHandler_;
};

// Editor back-link from a hit collider to its zombie; no behaviour.
class ZombieColliderMessageForwarder : public engine::Component {
public:
    engine::Ref<engine::GameObject> root;
    engine::Ref<engine::Component> sbt;
};

class EnemyUtil {
public:
    static void EmptyFunction() {}
};
