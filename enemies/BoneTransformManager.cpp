/*
 * Copies poses from source to target transforms in slices spread over frames. Add appends to three
 * parallel lists that share one index, and counter_ carries the position in them from one Update
 * to the next.
 */
#include "enemies/BoneTransformManager.h"

#include "engine/data/Registration.h"

using namespace engine;

void BoneTransformManager::Init() {
    srcList_.clear();
    targetList_.clear();
    targetObjList_.clear();
    timer_ = 0;
    count_ = 0;
    maxPerFrame_ = 0;
    counter_ = 0;
}

void BoneTransformManager::Add(Transform* src, Transform* target, GameObject* targetObj) {
    srcList_.emplace_back(src);
    targetList_.emplace_back(target);
    targetObjList_.emplace_back(targetObj);
    ++count_;
    // With 3 pairs, 3 / 60 * 30 is 1.5, cut to 1, plus 1 gives 2: one frame copies pairs 0 and 1,
    // the next copies pair 2 and starts over. The added 1 keeps a short list moving.
    maxPerFrame_ = static_cast<int>(static_cast<float>(count_) * multiplyToDivideBy60 * static_cast<float>(targetFPS)) + 1;
}

void BoneTransformManager::Update() {
    for (int n = 0; n < maxPerFrame_ && counter_ < count_; ++n, ++counter_) {
        const auto i = static_cast<std::size_t>(counter_);
        GameObject* obj = targetObjList_[i].Get();
        Transform* s = srcList_[i].Get();
        Transform* t = targetList_[i].Get();
        if (obj && obj->activeInHierarchy() && s && t) t->SetPositionAndRotation(s->position(), s->rotation());
    }
    if (counter_ >= count_) counter_ = 0;
}

void BoneTransformManager::OnDestroy() { ResetInitFlag(); }

SHAMBLE_COMPONENT(BoneTransformManager) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesBoneTransformManagerTypes(engine::TypeRegistry& types) {
    types.Register<BoneTransformManager>();
}
// registered types (convert_registration.py): end
