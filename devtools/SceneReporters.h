#pragma once
// Log lines for headless test scenes, so that a run shows what its tools did:
// a watcher of registered fields and a listener of the impact channel.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/data/Reflection.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/CombatMessages.h"
#include <string>
#include <vector>

// Logs "<object>.<field>: <value>" for each listed field of `target` when it
// is first seen and whenever its value changes, after every update of the
// frame. Values are compared as their scene-file JSON.
class LogFieldChanges : public engine::Component {
public:
    engine::Ref<engine::Component> target;
    std::vector<std::string> fields;

protected:
    void Start() override;
    void LateUpdate() override;

private:
    struct Watched {
        const engine::FieldInfo* info = nullptr;
        void* owner = nullptr;
        engine::Json last;
        bool seen = false;
    };
    std::vector<Watched> watched_;
    engine::Ref<engine::Component> resolved_;
    engine::Json scratch_;
};

// Logs each impact record sent on the bus: "Impact CONCRETE at (x, y, z)".
class LogBulletImpacts : public engine::Component, public Quorvel::IMessageSystemHandler<BulletImpactData> {
public:
    void Handle(BulletImpactData data) override;
    engine::GameObject* GetGameObject() override { return &gameObject(); }

protected:
    void OnActivate() override;
    void OnDeactivate() override;
};
