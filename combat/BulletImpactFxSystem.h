#pragma once
// The impact-effect service: picks the effects of one bullet hit by the hit
// surface's tag and plays them on the level's impact emitters, which emit into
// particle systems that live for the whole scene. Only the toxic splash is an
// object, and it comes from the ring pool. Lives across scene loads.
#include "combat/BulletImpactFxSetting.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/data/TemplateRef.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/CombatMessages.h"
#include <string>

class BulletImpactFxSystem : public engine::Component, public Quorvel::IMessageSystemHandler<BulletImpactData> {
public:
    // The remembered service, else the first one in the loaded scenes, else a
    // new "[BulletImpactFxSystem]".
    static BulletImpactFxSystem* Instance();

    void Handle(BulletImpactData data) override;
    engine::GameObject* GetGameObject() override { return &gameObject(); }

    const BulletImpactFxSetting* setting = nullptr;
    engine::TemplateRef toxicPrefab;

protected:
    void OnCreate() override;
    void Start() override;
    void OnDestroy() override;

private:
    void SpawnToxic(const BulletImpactData& data);

    static engine::Ref<BulletImpactFxSystem> instance_;
    bool subscribed_ = false;
    bool duplicate_ = false;
};

// The name of a single tag ("DIRT"), or the decimal value of a combination
// that has no name ("65").
std::string FastTagName(FastTag::TAGS tag);
