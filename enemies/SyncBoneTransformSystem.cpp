/*
 * Spreads bone-to-follower pose copying over several frames: each Update resumes at the entry
 * where the last one stopped and handles at most maxPerFrame_ entries. Add appends an entry and
 * Remove only marks one, so indices held by followers stay valid until LateUpdate compacts the
 * array. Compaction waits for a frame in which Update reached the end of the entries. The static
 * calls all reach the shared arrays through Instance.
 */
#include "enemies/SyncBoneTransformSystem.h"

#include "enemies/SyncBoneTransform.h"
#include "engine/core/Engine.h"
#include "engine/core/StartupHooks.h"
#include "engine/data/Registration.h"

using namespace engine;

SyncBoneTransformSystem::SyncBoneTransformSystem()
    : arr_active_(std::make_unique<SyncTransformState[]>(MAX_SYNC_TRANSFORM)),
      arr_buffer_(std::make_unique<SyncTransformState[]>(MAX_SYNC_TRANSFORM)) {}

SyncBoneTransformSystem::~SyncBoneTransformSystem() = default;

SyncBoneTransformSystem* SyncBoneTransformSystem::Instance() {
    // The handle reads as empty once the held system is destroyed, so the next call searches the
    // loaded scenes again.
    if (!instance_ && Engine::Exists()) instance_ = Engine::Get().FindFirst<SyncBoneTransformSystem>();
    return instance_.Get();
}

void SyncBoneTransformSystem::OnRuntimeMethodLoad() { Instance(); }

int SyncBoneTransformSystem::Add(SyncBoneTransform* sbt, Transform* master, Transform* target) {
    SyncBoneTransformSystem* s = Instance();
    if (!s) return -1;
    // Index 4999 is the last one. Marked entries still count, so a full array refuses newcomers
    // until a compaction frees room.
    if (s->arr_count_ > MAX_SYNC_TRANSFORM - 1) return -1;
    const int index = s->arr_count_;
    SyncTransformState& e = s->arr_active_[static_cast<std::size_t>(index)];
    e.isRemoved = false;
    e.master = master;
    e.target = target;
    e.syncBoneTransform = sbt;
    ++s->arr_count_;
    // A tenth rounded down, but at least 1: 25 entries give 2 per frame, so a full cycle takes 13
    // frames.
    s->maxPerFrame_ = Budget(s->arr_count_);
    return index;
}

void SyncBoneTransformSystem::Remove(int index) {
    SyncBoneTransformSystem* s = Instance();
    if (!s || index < 0 || index >= s->arr_count_) return;
    s->arr_active_[static_cast<std::size_t>(index)].isRemoved = true;
    s->isPendingRemoval_ = true;
}

void SyncBoneTransformSystem::Remove(int index, const SyncBoneTransform* owner) {
    SyncBoneTransformSystem* s = Instance();
    if (!s || index < 0 || index >= s->arr_count_) return;
    if (s->arr_active_[static_cast<std::size_t>(index)].syncBoneTransform.Get() != owner) return;
    Remove(index);
}

void SyncBoneTransformSystem::Update() {
    hasCompletedUpdateCycle_ = false;
    // Never past the end within a frame: the next cycle starts next frame.
    for (int n = 0; n < maxPerFrame_ && lastStopIndex_ < arr_count_; ++n, ++lastStopIndex_) {
        const SyncTransformState& e = arr_active_[static_cast<std::size_t>(lastStopIndex_)];
        Transform* master = e.master.Get();
        Transform* target = e.target.Get();
        // A bone or follower destroyed before its entry is dropped is skipped.
        if (master && target) target->SetPositionAndRotation(master->position(), master->rotation());
    }
    if (lastStopIndex_ >= arr_count_) {
        hasCompletedUpdateCycle_ = true;
        lastStopIndex_ = 0;
    }
}

void SyncBoneTransformSystem::LateUpdate() {
    // At the end of a cycle the cursor is back at 0, so shifting the entries cannot make it pass
    // over one.
    if (hasCompletedUpdateCycle_ && isPendingRemoval_) Compact();
}

void SyncBoneTransformSystem::Compact() {
    int kept = 0;
    for (int i = 0; i < arr_count_; ++i) {
        SyncTransformState& e = arr_active_[static_cast<std::size_t>(i)];
        if (e.isRemoved) continue;
        // With B marked in A, B, C, the follower C moves from index 2 to 1 and must learn it, or
        // its later Remove would miss. A follower reactivated before compaction has a marked and a
        // live entry; skipping the marked one leaves it the live index.
        if (SyncBoneTransform* sbt = e.syncBoneTransform.Get()) sbt->arr_index_in_system_ = kept;
        arr_buffer_[static_cast<std::size_t>(kept++)] = e;
    }
    for (int i = 0; i < kept; ++i) arr_active_[static_cast<std::size_t>(i)] = arr_buffer_[static_cast<std::size_t>(i)];
    // Cleared so that dropped entries hold no handles.
    for (int i = kept; i < arr_count_; ++i) arr_active_[static_cast<std::size_t>(i)] = SyncTransformState{};
    arr_count_ = kept;
    isPendingRemoval_ = false;
    maxPerFrame_ = Budget(arr_count_);
}

static StartupHook syncBoneTransformSystemLookup(StartupGroup::AfterSceneLoad, "SyncBoneTransformSystem.OnRuntimeMethodLoad",
                                                  &SyncBoneTransformSystem::OnRuntimeMethodLoad);

SHAMBLE_COMPONENT(SyncBoneTransformSystem) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesSyncBoneTransformSystemTypes(engine::TypeRegistry& types) {
    types.Register<SyncBoneTransformSystem>();
}
// registered types (convert_registration.py): end
