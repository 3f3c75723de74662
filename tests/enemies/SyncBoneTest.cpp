// Bone-following hit colliders: registration, the per-frame budget, the
// compaction of removed entries, and the bodies a death push goes to.
#include "EngineFixture.h"
#include "enemies/BoneTransformManager.h"
#include "enemies/EnemyInterfaces.h"
#include "enemies/SyncBoneTransform.h"
#include "enemies/SyncBoneTransformSystem.h"
#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include <vector>

using namespace engine;

namespace {

// Away from the origin, where new followers stand, so a follower that has not been copied yet
// cannot pass for a synced one.
const Vec3 kBonePos{1, 2, 3};

// Builds a model whose followers sit under the root rather than under the bones. A follower
// therefore reaches its bone only when the system copies it there, which lets the tests tell frame
// by frame which entries were served.
class SyncBoneTest : public shamble_test::EngineTest {
protected:
    struct Model {
        GameObject* root;
        Animator* animator;
        GameObject* hips;
        GameObject* head;
        Rigidbody* hipsRb;
        std::vector<SyncBoneTransform*> followers;
    };

    // Call it before MakeModel: followers register when they are activated, and one activated with
    // no system around keeps index -1.
    SyncBoneTransformSystem* MakeSystem() { return Make("SyncBones")->AddComponent<SyncBoneTransformSystem>(); }

    // The object names must spell the paths in humanBones, and the skeleton has to stand before
    // the followers are activated, since they look their bone up through the Animator. The hips
    // body is kinematic so that gravity does not pull the bone off kBonePos. The head gets no
    // body, which the death push test relies on.
    Model MakeModel(int followers, HumanBodyBones bone = HumanBodyBones::Hips) {
        Model m{};
        m.root = Make("Model");
        m.animator = m.root->AddComponent<Animator>();
        m.animator->humanBones = {{HumanBodyBones::Hips, "Armature/Hips"}, {HumanBodyBones::Head, "Armature/Hips/Head"}};
        GameObject* armature = Make("Armature", m.root);
        m.hips = Make("Hips", armature);
        m.hips->transform().SetPosition(kBonePos);
        m.hips->AddComponent<SphereCollider>();
        m.hipsRb = m.hips->AddComponent<Rigidbody>();
        m.hipsRb->SetKinematic(true);
        m.head = Make("Head", m.hips);
        m.head->transform().SetLocalPosition({0, 0.5f, 0});
        for (int i = 0; i < followers; ++i) m.followers.push_back(AddFollower(m, bone));
        return m;
    }

    // The object stays inactive while the component is added, so that src is set before activation
    // looks up the bone and registers the follower. The new follower is not put into m.followers;
    // MakeModel does that for its own, and other callers keep the pointer.
    SyncBoneTransform* AddFollower(Model& m, HumanBodyBones bone, const std::string& name = "HitCollider") {
        GameObject* g = Make(name, m.root);
        g->SetActive(false);
        auto* s = g->AddComponent<SyncBoneTransform>();
        s->src = bone;
        g->SetActive(true);
        return s;
    }

    // Compares world positions, as follower and bone have different parents. The bone must have
    // been found and still be alive, because srcTrans() is dereferenced unchecked.
    static bool Synced(const SyncBoneTransform* s) {
        return glm::length(s->transform().position() - s->srcTrans()->position()) < 1e-5f;
    }
    static int CountSynced(const Model& m) {
        int n = 0;
        for (auto* s : m.followers) n += Synced(s) ? 1 : 0;
        return n;
    }
};

TEST_F(SyncBoneTest, BudgetIsATenthOfTheFollowersAndACycleNeverWraps) {
    struct Case {
        int followers, perFrame, cycleFrames;
    };
    // The budget is the count divided by ten, rounded down but at least 1, and the cycle length is
    // the count over the budget, rounded up. With 25 followers that is 2 per frame: twelve frames
    // cover 24 entries and the thirteenth copies just the last one.
    const Case cases[] = {{1, 1, 1}, {19, 1, 19}, {20, 2, 10}, {25, 2, 13}, {100, 10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.followers << " followers");
        SyncBoneTransformSystem* sys = MakeSystem();
        Model m = MakeModel(c.followers);
        EXPECT_EQ(sys->arr_count(), c.followers);
        EXPECT_EQ(sys->maxPerFrame(), c.perFrame);
        for (int f = 1; f <= c.cycleFrames; ++f) {
            Tick();
            // The cap matters in a short last frame: for 25 followers, frame 13 gives min(26, 25).
            // The spare budget is not spent on entry 0 again.
            EXPECT_EQ(CountSynced(m), std::min(f * c.perFrame, c.followers)) << "frame " << f;
            EXPECT_EQ(sys->hasCompletedUpdateCycle(), f == c.cycleFrames) << "frame " << f;
        }
        EXPECT_EQ(sys->lastStopIndex(), 0);
        // Both go before the next case, so that its counts start without followers from this one.
        Engine::DestroyImmediate(m.root);
        Engine::DestroyImmediate(&sys->gameObject());
        Tick();
    }
}

TEST_F(SyncBoneTest, HundredFollowersGoTenAtATimeInEntryOrder) {
    SyncBoneTransformSystem* sys = MakeSystem();
    Model m = MakeModel(100);
    // Entries are appended in order of activation, so an index into m.followers is also the entry
    // index in the checks below.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(m.followers[i]->arr_index_in_system(), i);
    Tick();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Synced(m.followers[i]), i < 10) << i;
    Tick();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Synced(m.followers[i]), i < 20) << i;
    Tick(8);
    EXPECT_TRUE(sys->hasCompletedUpdateCycle());
    // The next cycle starts at entry 0.
    m.hips->transform().SetPosition({7, 7, 7});
    // Moving the hips leaves every follower behind at the old position, so the ones that match now
    // were copied in this very frame.
    Tick();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Synced(m.followers[i]), i < 10) << i;
}

// Removal only marks an entry. Indices stay put while a cycle is running, and the gaps are closed
// when it completes, so no entry is skipped or served twice midway.
TEST_F(SyncBoneTest, RemovedFollowerIsCopiedUntilTheCycleEndsThenOthersMoveDown) {
    SyncBoneTransformSystem* sys = MakeSystem();
    Model m = MakeModel(25);  // 2 per frame, 13 frames a cycle
    Tick(3);
    SyncBoneTransform* gone = m.followers[20];
    gone->gameObject().SetActive(false);
    EXPECT_TRUE(sys->isPendingRemoval());
    EXPECT_TRUE(sys->entry(20).isRemoved);
    // At 2 per frame, frame 11 starts at entry 20. The marked follower is still copied although
    // its object is inactive.
    Tick(8);  // frame 11 copies entries 20 and 21
    EXPECT_TRUE(Synced(gone));
    EXPECT_EQ(sys->arr_count(), 25);
    Tick();
    EXPECT_EQ(sys->arr_count(), 25);  // not before the cycle completes
    Tick();
    EXPECT_EQ(sys->arr_count(), 24);
    EXPECT_FALSE(sys->isPendingRemoval());
    // Followers behind the gap have their stored index lowered by one, 21 to 20 and 24 to 23,
    // while those before it keep theirs. A stale index would make a later removal hit the wrong
    // entry.
    EXPECT_EQ(m.followers[21]->arr_index_in_system(), 20);
    EXPECT_EQ(m.followers[24]->arr_index_in_system(), 23);
    EXPECT_EQ(m.followers[19]->arr_index_in_system(), 19);
    EXPECT_EQ(sys->entry(20).syncBoneTransform.Get(), m.followers[21]);
    EXPECT_EQ(gone->arr_index_in_system(), 20);  // kept; the next activation replaces it

    gone->gameObject().SetActive(true);
    // Coming back appends a new entry at the end, here at index 24, the count before the call.
    EXPECT_EQ(gone->arr_index_in_system(), 24);
    EXPECT_EQ(sys->arr_count(), 25);
}

// For a while the follower owns two entries, the marked one at 1 and a new one at 5. The
// compaction has to drop the first without touching the index that belongs to the second, which
// then moves from 5 to 4.
TEST_F(SyncBoneTest, FollowerBackBeforeTheCompactionKeepsOnlyItsNewEntry) {
    SyncBoneTransformSystem* sys = MakeSystem();
    Model m = MakeModel(5);
    SyncBoneTransform* s = m.followers[1];
    s->gameObject().SetActive(false);
    s->gameObject().SetActive(true);
    EXPECT_EQ(s->arr_index_in_system(), 5);
    Tick(6);  // one cycle of 6 entries
    EXPECT_EQ(sys->arr_count(), 5);
    EXPECT_EQ(s->arr_index_in_system(), 4);
    EXPECT_EQ(sys->entry(4).syncBoneTransform.Get(), s);
    EXPECT_FALSE(sys->entry(4).isRemoved);
}

TEST_F(SyncBoneTest, BudgetFollowsTheCompaction) {
    SyncBoneTransformSystem* sys = MakeSystem();
    Model m = MakeModel(29);
    EXPECT_EQ(sys->maxPerFrame(), 2);
    for (int i = 9; i < 29; ++i) m.followers[i]->gameObject().SetActive(false);
    EXPECT_EQ(sys->maxPerFrame(), 2);  // a removal does not change it
    // 29 entries at 2 per frame take 15 frames. The 9 that remain would give a budget of 0 by
    // division, so the minimum of 1 applies.
    Tick(15);
    EXPECT_EQ(sys->arr_count(), 9);
    EXPECT_EQ(sys->maxPerFrame(), 1);
}

TEST_F(SyncBoneTest, CapacityIsFiveThousandEntries) {
    SyncBoneTransformSystem* sys = MakeSystem();
    Transform* t = &Make("Target")->transform();
    // Starts at a value that is neither an index nor the -1 of a refused Add.
    int last = -2;
    // Entries may come without a follower; source and target are the same transform here, so
    // copying changes nothing.
    for (int i = 0; i < SyncBoneTransformSystem::MAX_SYNC_TRANSFORM; ++i) last = SyncBoneTransformSystem::Add(nullptr, t, t);
    EXPECT_EQ(last, 4999);
    // A full system refuses the entry with -1 and leaves the count alone.
    EXPECT_EQ(SyncBoneTransformSystem::Add(nullptr, t, t), -1);
    EXPECT_EQ(sys->arr_count(), 5000);
    EXPECT_EQ(sys->maxPerFrame(), 500);
    Tick(10);
    EXPECT_TRUE(sys->hasCompletedUpdateCycle());
}

TEST_F(SyncBoneTest, WithoutASystemFollowersStayUnregistered) {
    Model m = MakeModel(2);
    EXPECT_EQ(m.followers[0]->arr_index_in_system(), -1);
    // With no system present, Remove has to do nothing, and so does deactivating a follower that
    // never registered.
    SyncBoneTransformSystem::Remove(0);
    SyncBoneTransformSystem::Remove(-1);
    m.followers[0]->gameObject().SetActive(false);
    Tick(3);
    EXPECT_FALSE(Synced(m.followers[1]));

    // A system placed later: followers join at their next activation.
    SyncBoneTransformSystem* sys = MakeSystem();
    m.followers[0]->gameObject().SetActive(true);
    EXPECT_EQ(m.followers[0]->arr_index_in_system(), 0);
    // Only entry 0 is in use, so index 57 lies within the capacity but past the count. It must not
    // set the pending flag.
    SyncBoneTransformSystem::Remove(57);  // outside the entries in use
    EXPECT_FALSE(sys->isPendingRemoval());
    Tick();
    EXPECT_TRUE(Synced(m.followers[0]));
}

// A follower keeps its index after its system is destroyed. Here that old index 0 is also a valid
// one in the second system, so removal by index alone would mark the entry of b's follower.
TEST_F(SyncBoneTest, IndexFromAnEarlierSystemDoesNotStrikeAnotherFollower) {
    SyncBoneTransformSystem* first = MakeSystem();
    Model a = MakeModel(1);
    ASSERT_EQ(a.followers[0]->arr_index_in_system(), 0);
    Engine::DestroyImmediate(&first->gameObject());

    SyncBoneTransformSystem* second = MakeSystem();
    Model b = MakeModel(1);
    ASSERT_EQ(b.followers[0]->arr_index_in_system(), 0);
    a.followers[0]->gameObject().SetActive(false);  // still holds index 0 of the old system
    EXPECT_FALSE(second->entry(0).isRemoved);
    EXPECT_FALSE(second->isPendingRemoval());
}

TEST_F(SyncBoneTest, DestroyedBoneOrFollowerIsSkippedAndTheCycleGoesOn) {
    SyncBoneTransformSystem* sys = MakeSystem();
    Model m = MakeModel(3);
    SyncBoneTransform* onHead = AddFollower(m, HumanBodyBones::Head, "HeadCollider");
    Engine::DestroyImmediate(m.head);
    Engine::DestroyImmediate(&m.followers[0]->gameObject());
    // Four entries at 1 per frame. Those with a destroyed bone or follower still use up their
    // turn, so the cycle takes the full four frames.
    Tick(4);
    EXPECT_TRUE(sys->hasCompletedUpdateCycle());
    EXPECT_TRUE(Synced(m.followers[1]));
    EXPECT_TRUE(Synced(m.followers[2]));
    // The entry whose bone was destroyed stays, since its follower is still alive: two hip
    // followers and the head follower make 3.
    EXPECT_EQ(sys->arr_count(), 3);  // the destroyed follower's entry is gone
    (void)onHead;
}

TEST_F(SyncBoneTest, FollowersNameTheBodiesThatDeathPushesGoTo) {
    MakeSystem();
    Model m = MakeModel(1);
    SyncBoneTransform* head = AddFollower(m, HumanBodyBones::Head, "HeadCollider");
    EXPECT_EQ(m.followers[0]->srcRigidBody.Get(), m.hipsRb);
    EXPECT_EQ(head->srcRigidBody.Get(), nullptr);  // the head bone has no body
    EXPECT_EQ(head->srcTrans(), &m.head->transform());
    EXPECT_EQ(head->animator(), m.animator);

    // What the enemy core reads through its interfaces.
    auto* source = m.followers[0]->gameObject().GetComponent<IBoneRigidbodySource>();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->BoneRigidbody(), m.hipsRb);
    GameObject* marker = Make("Root", m.root);
    marker->SetActive(false);
    marker->AddComponent<SimpleRootBoneTransform>()->bodyArea = m.followers[0];
    // The marker is inactive, so the search has to include inactive children to find it.
    auto* area = m.root->GetComponentInChildren<IRootBodyArea>(true);
    ASSERT_NE(area, nullptr);
    ASSERT_NE(area->BodyArea(), nullptr);
    EXPECT_EQ(area->BodyArea()->BoneRigidbody(), m.hipsRb);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);

    // LeftHand has no path in humanBones, so the bone lookup fails and the error names the object.
    // This comes after the check for zero errors, which it would break.
    AddFollower(m, HumanBodyBones::LeftHand, "HandCollider");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "SyncBoneTransform on \"HandCollider\""));
    GameObject* loose = Make("Loose");
    loose->AddComponent<SyncBoneTransform>();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no Animator"));
    // Frames must still run with followers around that found no bone.
    Tick(3);
}

// ------------------------------------------------------------ older manager

TEST_F(SyncBoneTest, OlderManagerCopiesAboutHalfPerFrameToActiveTargets) {
    BoneTransformManager* mgr = BoneTransformManager::Instance();
    ASSERT_NE(mgr, nullptr);
    Transform* src = &Make("Src")->transform();
    src->SetPosition(kBonePos);
    std::vector<GameObject*> targets;
    for (int i = 0; i < 3; ++i) {
        targets.push_back(Make("T" + std::to_string(i)));
        mgr->Add(src, &targets.back()->transform(), targets.back());
    }
    // Three entries give 2 per frame, so a full pass takes two frames.
    EXPECT_EQ(mgr->maxPerFrame(), 2);
    targets[1]->SetActive(false);
    Tick();
    EXPECT_EQ(targets[0]->transform().position(), kBonePos);
    // The inactive target is not copied but still counts against the budget: the first frame
    // handles entries 0 and 1, which leaves entry 2 for the second.
    EXPECT_NE(targets[1]->transform().position(), kBonePos);
    EXPECT_NE(targets[2]->transform().position(), kBonePos);
    Tick();
    EXPECT_EQ(targets[2]->transform().position(), kBonePos);
    EXPECT_EQ(mgr->counter(), 0);

    // Destroyed, it lets the next one run its set-up again.
    Engine::DestroyImmediate(&mgr->gameObject());
    BoneTransformManager* next = BoneTransformManager::Instance();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, mgr);
    // Entries do not carry over; targets would have to be added again to the new manager.
    EXPECT_EQ(next->count(), 0);
}

}  // namespace
