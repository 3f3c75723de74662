#pragma once
// The registry of aim-ray sources: the aim controller announces its ray
// source here and withdraws it. It keeps the list across scene loads; it
// casts nothing itself.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/AimMessages.h"
#include <list>

// The settings asset "RaycastSystemSetting".
struct RaycastSystemSetting {
    static constexpr const char* RES = "RaycastSystemSetting";
    int fps = 20;
};

class RaycastSystem : public engine::Component,
                      public Quorvel::IMessageSystemHandler<TrackRaycasterData>,
                      public Quorvel::IMessageSystemHandler<UntrackRaycasterData> {
public:
    // The remembered registry while it lives, else the first one in the
    // loaded scenes, else a new "[RaycastSystem]".
    static RaycastSystem* Instance();
    // Before-load start-up hook: makes sure the registry exists from the start.
    static void OnGameStart();

    engine::GameObject* GetGameObject() override { return &gameObject(); }
    // Appends the source (duplicates too).
    void Handle(TrackRaycasterData data) override;
    // Removes every entry of the source.
    void Handle(UntrackRaycasterData data) override;

    const RaycastSystemSetting* setting = nullptr;
    float interval = 0;
    float timer = 0;
    std::list<TrackRaycasterData> raycasterDataList;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    static engine::Ref<RaycastSystem> instance_;
    bool subscribed_ = false;
};
