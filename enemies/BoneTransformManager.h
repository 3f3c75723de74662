#pragma once
// An older bone follower manager, kept for scenes that still carry it:
// copies source poses onto targets, about half of them per frame. Nothing in
// the game registers with it; SyncBoneTransformSystem does this work.
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "framework/SingletonCorvane.h"
#include <vector>

class BoneTransformManager : public Quorvel::SingletonCorvane<BoneTransformManager> {
public:
    static constexpr int targetFPS = 30;
    static constexpr float multiplyToDivideBy60 = 0.016666668f;

    void Init() override;
    void Add(engine::Transform* src, engine::Transform* target, engine::GameObject* targetObj);

    int count() const { return count_; }
    int maxPerFrame() const { return maxPerFrame_; }
    int counter() const { return counter_; }

protected:
    void Update() override;
    void OnDestroy() override;

private:
    std::vector<engine::Ref<engine::Transform>> srcList_;
    std::vector<engine::Ref<engine::Transform>> targetList_;
    std::vector<engine::Ref<engine::GameObject>> targetObjList_;
    float timer_ = 0;
    int count_ = 0;
    int maxPerFrame_ = 0;
    int counter_ = 0;
};
