#pragma once
// One stored checkpoint per level: the waypoint index whose action list
// finished last, under "<level>_checkpoint", and "checkpoint_level" naming the
// level of the last stored checkpoint.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/LevelFlowMessages.h"
#include <string>

class CheckpointSystem : public engine::Component, public Quorvel::IMessageSystemHandler<CurrentLevelData> {
public:
    static constexpr const char* LEVEL_KEY = "checkpoint_level";
    static constexpr const char* SUFFIX = "_checkpoint";

    // The service created last; none while none has been created.
    static CheckpointSystem* Instance() { return instance_.Get(); }

    static bool resumeFromCheckpoint;
    static int checkpointIndexToResumeFrom;

    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(CurrentLevelData data) override;
    // Called by the level director when an action list finishes.
    void Handle(const LevelWaypointReachedData& data);

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;

private:
    static engine::Ref<CheckpointSystem> instance_;
};

class CheckpointUtil {
public:
    static void EraseAllProgress();
    static void EraseProgressAndSetToStartOfLevel();
    static bool GetLevelCheckpoint(std::string& key, std::string& levelName);
};
