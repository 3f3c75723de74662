#pragma once
// Copies bone poses onto their followers, about a tenth of the registered
// followers per frame in turn, so the per-frame cost stays flat however many
// zombies stand in the level. Placed in a scene and only found, never made.
// The entry arrays are made once with the component and never grow.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include <memory>

class SyncBoneTransform;

class SyncBoneTransformSystem : public engine::Component {
public:
    static constexpr int MAX_SYNC_TRANSFORM = 5000;

    struct SyncTransformState {
        bool isRemoved = false;
        engine::Ref<engine::Transform> master;  // the bone
        engine::Ref<engine::Transform> target;  // the follower
        engine::Ref<SyncBoneTransform> syncBoneTransform;
    };

    SyncBoneTransformSystem();
    ~SyncBoneTransformSystem() override;

    // Registers a follower; its entry index, or -1 when no system is in the
    // loaded scenes or every entry is in use.
    static int Add(SyncBoneTransform* sbt, engine::Transform* master, engine::Transform* target);
    // Marks the entry removed; it is dropped at the next compaction. Ignored
    // without a system and for an index outside the entries in use.
    static void Remove(int index);
    // The same, only when the entry still belongs to `owner`: an index kept
    // from an earlier system must not strike another follower's entry.
    static void Remove(int index, const SyncBoneTransform* owner);

    // Start-up lookup of the scene's system.
    static void OnRuntimeMethodLoad();
    // The system in the loaded scenes, looked up when none is held.
    static SyncBoneTransformSystem* Instance();

    int arr_count() const { return arr_count_; }
    int maxPerFrame() const { return maxPerFrame_; }
    int lastStopIndex() const { return lastStopIndex_; }
    bool hasCompletedUpdateCycle() const { return hasCompletedUpdateCycle_; }
    bool isPendingRemoval() const { return isPendingRemoval_; }
    const SyncTransformState& entry(int index) const { return arr_active_[static_cast<std::size_t>(index)]; }

protected:
    void Update() override;
    void LateUpdate() override;

private:
    static int Budget(int count) { return count / 10 > 1 ? count / 10 : 1; }
    void Compact();

    std::unique_ptr<SyncTransformState[]> arr_active_;
    std::unique_ptr<SyncTransformState[]> arr_buffer_;
    int arr_count_ = 0;
    bool isPendingRemoval_ = false;
    int maxPerFrame_ = 1;
    int lastStopIndex_ = 0;
    bool hasCompletedUpdateCycle_ = false;

    inline static engine::Ref<SyncBoneTransformSystem> instance_;
};
