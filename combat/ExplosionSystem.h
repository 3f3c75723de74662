#pragma once
// The explosion service: sources queue blasts here, and each frame the oldest
// pending blast is delivered to the explosion handler of every collider of the
// explosion layers inside its sphere. One blast a frame spreads the cost of a
// chain reaction over frames. All storage is made with the service, so a blast
// allocates nothing.
#include "combat/ExplosionSetting.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/CombatMessages.h"
#include <array>

namespace engine {
class Collider;
}

class ExplosionSystem : public engine::Component, public Quorvel::IMessageSystemHandler<ExplosionData> {
public:
    static constexpr int MAX_QUEUE = 100;
    static constexpr int MAX_RESULTS = 200;

    // The remembered service, else the first one in the loaded scenes, else a
    // new "[ExplosionSystem]".
    static ExplosionSystem* Instance();
    // Before-load start-up hook: makes sure the service exists from the start.
    static void OnGameStart();

    // Queues one blast; the 101st pending one is dropped with an error.
    void Handle(ExplosionData data) override;
    engine::GameObject* GetGameObject() override { return &gameObject(); }

    int pendingCount() const { return dirtyCount; }

    std::array<engine::Collider*, MAX_RESULTS> results{};
    const ExplosionSetting* setting = nullptr;

protected:
    void OnCreate() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Deliver(const ExplosionData& data);

    static engine::Ref<ExplosionSystem> instance_;

    std::array<ExplosionData, MAX_QUEUE> queue{};
    std::array<bool, MAX_QUEUE> isDirty{};
    int qIndex = 0;
    bool isArrDirty = false;
    int qIndexStart = 0;
    int dirtyCount = 0;
    bool subscribed_ = false;
};
