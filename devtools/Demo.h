#pragma once
// Test-scene driver of one zombie by keyboard and mouse: makes zombies, sends
// them orders, hurts and kills them, and logs the direct damage that reaches
// its own object.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Types.h"
#include "engine/data/TemplateRef.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/CombatMessages.h"

class GameObjectFactory;

class Demo : public engine::Component, public Quorvel::IMessageSystemHandler<DirectDamageData> {
public:
    static constexpr float kKillDamage = 999999.0f;
    static constexpr float kImpactForce = 5000.0f;

    engine::Ref<GameObjectFactory> factory;
    engine::TemplateRef zombiePrefab;
    engine::Ref<engine::GameObject> zombieInstance;
    engine::LayerMask shootableLayer = 0;
    engine::LayerMask sceneStaticLayer = 0;

    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(DirectDamageData data) override;

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void Update() override;

private:
    void MakeZombie();
    void Click();
};
